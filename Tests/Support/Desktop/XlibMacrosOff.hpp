// No include guard: put before each source of a desktop test program's unity compile. Xlib comes first,
// before any source's using-directives can make its types ambiguous, and its macros that would rewrite
// the names of Qt and ours in the sources are taken away; Xlib.hpp brings them back where a source uses them.
#include "Tests/Support/Desktop/XlibSaved.hpp"

#undef Above
#undef Absolute
#undef Always
#undef BadAccess
#undef Below
#undef Bool
#undef Complex
#undef CursorShape
#undef Expose
#undef False
#undef FocusIn
#undef FocusOut
#undef FontChange
#undef GrayScale
#undef KeyPress
#undef KeyRelease
#undef None
#undef ProtocolVersion
#undef Relative
#undef Status
#undef Success
#undef True
#undef Unsorted
