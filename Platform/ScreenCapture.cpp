#include "Platform/ScreenCapture.hpp"

namespace tarnwick::platform {

Task<Result<Bitmap>> ScreenCapture::captureWindow(std::uint32_t, int, int) {
    co_return Result<Bitmap>(Error(screenCaptureErrorDomain, 2, "This platform cannot capture a single window."));
}

}
