// The update archive's entry of the module beside the executable: the symbol unpackUpdateOnFirstUse looks up.
#include "Platform/UpdateArchive.hpp"

extern "C" __attribute__((visibility("default"))) void
tarnwickUnpackUpdate(const char* archive, const char* into, tarnwick::Status* result) {
    *result = tarnwick::platform::unpackUpdateArchive(archive, into);
}
