#include "Tarnwick/Communication/CallBannerOCR.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/CallTextRules.hpp"
#include "Tarnwick/Communication/UnicodeScalars.hpp"

namespace tarnwick::CallBannerOCR {

namespace {

constexpr std::array<std::string_view, 9> kOCRGenericLines { "audio", "facetime", "facetime audio", "facetime video",
                                                             "incoming call", "phone", "phone call", "video", "now" };
constexpr std::array<std::string_view, 6> kOCRGenericSubtitles { "audio", "facetime", "incoming call",
                                                                 "phone", "video", "now" };
constexpr std::array<std::string_view, 4> kOCRSubtitleKeywords { "facetime", "audio", "video", "phone" };
constexpr std::array<std::string_view, 8> kOCRCallerExclusions { "decline", "answer", "voicemail", "message",
                                                                 "remind", "accept", "facetime", "audio" };

template <std::size_t N> bool ocrIsOneOf(std::string_view text, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), text) != set.end();
}

template <std::size_t N> bool ocrContainsAny(std::string_view text, const std::array<std::string_view, N>& set) {
    return std::any_of(set.begin(), set.end(), [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

std::size_t ocrLetterCount(std::string_view text) {
    std::size_t letters = 0;
    for (std::size_t i = 0; i < text.size();)
        if (scalars::isLetter(scalars::next(text, i))) ++letters;
    return letters;
}

bool ocrIsWhitespace(UChar32 c) { return u_isUWhiteSpace(c); }

}

SerialQueue& workQueue() {
    static SerialQueue queue("tarnwick.call.banner-ocr");
    return queue;
}

bool looksLikeName(std::string_view text) {
    if (!calltext::isPlausibleCallerName(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const UChar32 c = scalars::next(text, i);
        if (scalars::isLetter(c) || scalars::isBlank(c) || c == '\'' || c == 0x2019 || c == '-' || c == '.') continue;
        return false;
    }
    return ocrLetterCount(text::trimmingWhitespaceAndNewlines(text)) >= 3;
}

bool looksLikePhoneOrEmail(std::string_view text) {
    const std::string t = text::trimmingWhitespaceAndNewlines(text);
    if (t.find('@') != std::string::npos && t.find(' ') == std::string::npos) {
        int pieces = 0;
        std::size_t start = 0;
        while (start <= t.size()) {
            const std::size_t at = t.find('@', start);
            const std::size_t end = at == std::string::npos ? t.size() : at;
            if (end > start) ++pieces;
            if (at == std::string::npos) break;
            start = at + 1;
        }
        return pieces == 2;
    }
    int digits = 0;
    for (std::size_t i = 0; i < t.size();)
        if (scalars::isDecimalDigit(scalars::next(t, i))) ++digits;
    if (digits < 10) return false;
    for (std::size_t i = 0; i < t.size();) {
        const UChar32 c = scalars::next(t, i);
        if (scalars::isDecimalDigit(c)) continue;
        if (c == '+' || c == '(' || c == ')' || c == '-' || c == '.' || c == ' ' || c == 0x00A0 || c == 0x202F) continue;
        return false;
    }
    return true;
}

std::optional<std::string> cleanRecognizedText(std::string_view input) {
    const std::string stripped = calltext::strippingTrailingDuration(input);
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < stripped.size();) {
        const std::size_t start = i;
        const UChar32 c = scalars::next(stripped, i);
        if (ocrIsWhitespace(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(stripped, start, i - start);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    while (!words.empty() && ocrLetterCount(words.front()) <= 1) words.erase(words.begin());
    while (!words.empty() && ocrLetterCount(words.back()) <= 1) words.pop_back();
    if (words.empty()) return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) joined += ' ';
        joined += words[i];
    }
    std::size_t nonBlank = 0;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < joined.size();) {
        const UChar32 c = scalars::next(joined, i);
        if (!ocrIsWhitespace(c)) ++nonBlank;
        if (scalars::isLetter(c)) ++letters;
    }
    if (letters < 3 || letters * 10 < nonBlank * 7) return std::nullopt;
    return joined;
}

std::optional<CallBannerOCRResult> parse(std::vector<platform::TextObservation> observations) {
    std::stable_sort(observations.begin(), observations.end(), [](const auto& a, const auto& b) {
        return a.boundingBox.midY() > b.boundingBox.midY();
    });
    std::vector<std::string> lines;
    for (const auto& o : observations) {
        if (!o.topCandidate || o.topCandidate->confidence < 0.5) continue;
        std::string line = text::trimmingWhitespaceAndNewlines(o.topCandidate->text);
        if (!line.empty()) lines.push_back(std::move(line));
    }
    if (lines.empty()) return std::nullopt;
    CallBannerOCRResult result;
    if (const auto source = calltext::callSourceFromTexts(lines); source != CallSource::unknown) result.source = source;
    for (const auto& line : lines) {
        const std::string lower = text::lowercased(line);
        if (lower.find("video") != std::string::npos) result.isVideo = true;
        if (!result.subtitle) {
            if (auto cleaned = cleanRecognizedText(line)) {
                const std::string cleanedLower = text::lowercased(*cleaned);
                if (ocrContainsAny(cleanedLower, kOCRSubtitleKeywords) && !ocrIsOneOf(cleanedLower, kOCRGenericSubtitles))
                    result.subtitle = std::move(*cleaned);
            }
        }
        if (!result.caller) {
            const std::size_t length = text::graphemeCount(line);
            if (!ocrIsOneOf(lower, kOCRGenericLines) && !ocrContainsAny(lower, kOCRCallerExclusions) && length > 1
                && length < 41 && (looksLikeName(line) || looksLikePhoneOrEmail(line)))
                result.caller = line;
        }
    }
    if (!result.caller && !result.subtitle && !result.isVideo) return std::nullopt;
    return result;
}

std::optional<Rect> sourceRect(const std::vector<platform::ShareableDisplay>& displays, const Rect& rect,
                               platform::ShareableDisplay* chosen) {
    if (displays.empty()) return std::nullopt;
    const Point middle = rect.center();
    auto display = std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.frame.contains(middle); });
    if (display == displays.end()) display = displays.begin();
    const Rect local(rect.minX() - display->frame.minX(), rect.minY() - display->frame.minY(), rect.width(), rect.height());
    const Rect clipped = local.intersection(Rect(0, 0, display->frame.width(), display->frame.height()));
    if (clipped.isEmpty() || clipped.width() < 40 || clipped.height() < 24) return std::nullopt;
    if (chosen) *chosen = *display;
    return clipped;
}

Task<std::optional<CallBannerOCRResult>> recognize(Environment env, Rect rect) {
    if (!env.captureAllowed || !env.captureAllowed() || !env.screenCapture || !env.recognizer) co_return std::nullopt;
    auto asking = env.screenCapture->shareableContent(true, true);
    const auto content = co_await asking;
    if (!content) co_return std::nullopt;
    platform::ShareableDisplay display;
    const auto source = sourceRect(content.value().displays, rect, &display);
    if (!source) co_return std::nullopt;
    platform::CaptureConfiguration configuration;
    configuration.sourceRect = *source;
    configuration.width = int(std::floor(source->width())) * 2;
    configuration.height = int(std::floor(source->height())) * 2;
    configuration.showsCursor = false;
    auto filter = env.screenCapture->makeFilter(display, {});
    if (!filter) co_return std::nullopt;
    auto capturing = env.screenCapture->captureImage(filter.value(), configuration);
    const auto image = co_await capturing;
    if (!image) co_return std::nullopt;
    auto parsing = onQueue(workQueue(), [recognizer = env.recognizer, picture = image.value()] {
        auto observations = recognizer->recognize(picture);
        return observations ? parse(std::move(observations.value())) : std::nullopt;
    });
    auto result = co_await parsing;
    co_return result;
}

}
