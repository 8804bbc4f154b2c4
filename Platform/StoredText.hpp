#pragma once
#include <string>
#include <string_view>

namespace tarnwick::platform {

// Paths and names are bytes; JSON text must be UTF-8. Stored text keeps valid UTF-8 as it is, so older
// readers see the same names; a byte that is not part of valid UTF-8 becomes U+F780 + (byte - 0x80), and a
// real U+F700…U+F7FF in the name is kept behind the marker U+F700. `restoreStoredText` undoes it exactly.
std::string storableText(std::string_view bytes);
std::string restoreStoredText(std::string_view text);

}
