#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/TextRecognition.hpp"
#include "Tarnwick/Communication/CallRecords.hpp"

namespace tarnwick {

// What recognised banner text says of a ringing call.
struct CallBannerOCRResult {
    std::optional<std::string> caller;
    std::optional<std::string> subtitle;
    bool isVideo { false };
    std::optional<CallSource> source;
    bool operator==(const CallBannerOCRResult&) const = default;
};

// Reads a ringing call banner from the screen when its accessibility texts name nobody: one capture of
// the banner's rectangle at twice its size in points, recognised on its own serial queue.
namespace CallBannerOCR {

struct Environment {
    // The screen-capture preflight; no prompt is raised.
    std::function<bool()> captureAllowed;
    platform::ScreenCapture* screenCapture { nullptr };
    // None where the platform has no recognition engine.
    std::shared_ptr<platform::TextRecognizer> recognizer;
};

// The banner's frame in global coordinates (top-left origin); nothing when no usable text was found.
Task<std::optional<CallBannerOCRResult>> recognize(Environment env, Rect rect);
// The display-local rectangle that is captured, or none when it is smaller than 40 × 24 points.
std::optional<Rect> sourceRect(const std::vector<platform::ShareableDisplay>& displays, const Rect& rect,
                               platform::ShareableDisplay* chosen = nullptr);
// The line rules over recognised observations.
std::optional<CallBannerOCRResult> parse(std::vector<platform::TextObservation> observations);
bool looksLikeName(std::string_view text);
bool looksLikePhoneOrEmail(std::string_view text);
std::optional<std::string> cleanRecognizedText(std::string_view text);
// "tarnwick.call.banner-ocr", made on first use.
SerialQueue& workQueue();

}

}
