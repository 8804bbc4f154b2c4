#include "Tarnwick/Communication/CallTextRules.hpp"

#include <array>
#include <unordered_set>

#include "Foundation/Regex.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/UnicodeScalars.hpp"

namespace tarnwick::calltext {

namespace {

const std::unordered_set<std::string_view>& notACallerWordSet() {
    static const std::unordered_set<std::string_view> words {
        "accept", "add call", "answer", "audio", "call", "contact photo", "contacts", "decline", "end",
        "facetime", "facetime audio", "facetime call", "facetime notification", "facetime video",
        "incoming call", "call ended", "declined call", "favorites", "hold", "home", "keypad",
        "live voicemail", "message", "messages", "microphone", "missed call", "mobile", "mute",
        "new voicemail", "now", "notification center", "phone", "phone call", "phone notification",
        "profile image", "recents", "remind me", "speaker", "unknown caller", "unmute", "video",
        "voicemail", "window", "work", "your video",
    };
    return words;
}

bool callTextEndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool callTextContains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string joinedLowercaseCallTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += ' ';
        joined += texts[i];
    }
    return text::lowercased(joined);
}

const Regex& callElapsedTimePattern() {
    static const Regex pattern =
        Regex::make("\\s*[\u2014\u2013-]?\\s*\\d{1,2}:\\d{2}(?::\\d{2})?\\s*$").value();
    return pattern;
}

}

bool containsLetterOrDigit(std::string_view text) {
    return scalars::any(text, [](UChar32 c) { return scalars::isLetter(c) || scalars::isDecimalDigit(c); });
}

bool containsLetter(std::string_view text) { return scalars::any(text, scalars::isLetter); }

bool isPlausibleCallerName(std::string_view text) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(text);
    const std::size_t length = text::graphemeCount(trimmed);
    if (length < 2 || length > 80) return false;
    const std::string lower = text::lowercased(trimmed);
    if (notACallerWordSet().contains(lower)) return false;
    if (callTextEndsWith(lower, " notification") || callTextEndsWith(lower, " image") || callTextEndsWith(lower, " photo")) return false;
    return containsLetterOrDigit(trimmed);
}

bool isGenericCallLabel(std::string_view text) {
    const std::string t = text::lowercased(text::trimmingWhitespaceAndNewlines(text));
    return t.empty() || t == "facetime" || t == "phone" || t == "incoming call" || t == "facetime call" ||
           t == "phone call";
}

std::string defaultSubtitle(CallSource source) {
    switch (source) {
    case CallSource::faceTime: return "FaceTime call";
    case CallSource::phone: return "Phone call";
    case CallSource::unknown: break;
    }
    return "Incoming call";
}

CallSource callSourceFromTexts(const std::vector<std::string>& texts) {
    const std::string joined = joinedLowercaseCallTexts(texts);
    if (callTextContains(joined, "phone call") || callTextContains(joined, "iphone")) return CallSource::phone;
    if (callTextContains(joined, "facetime")) return CallSource::faceTime;
    return CallSource::unknown;
}

bool isCallKindText(std::string_view text) {
    const std::string t = text::lowercased(text::trimmingWhitespaceAndNewlines(text));
    for (std::string_view word : { "facetime", "phone call", "incoming call", "your iphone", "audio call", "video call" })
        if (callTextContains(t, word)) return true;
    return t == "iphone" || t == "audio" || t == "video";
}

std::string strippingTrailingDuration(std::string_view input) {
    std::string text(input);
    constexpr std::string_view emDash = "\u2014";
    if (const auto at = text.find(emDash); at != std::string::npos) {
        const std::string before = text.substr(0, at);
        text = containsLetter(before) ? before : text.substr(at + emDash.size());
    }
    text = callElapsedTimePattern().replacingMatches(text, "").valueOr(text);
    return text::trimmingWhitespaceAndNewlines(text);
}

bool isEndedCallBanner(const std::vector<std::string>& texts) {
    const std::string joined = joinedLowercaseCallTexts(texts);
    return callTextContains(joined, "missed call") || callTextContains(joined, "declined call") || callTextContains(joined, "call ended") ||
           callTextContains(joined, "voicemail");
}

CallPartyInfo interpretBannerTexts(const std::vector<std::string>& texts, CallSource sourceHint) {
    std::vector<std::string> lines;
    for (const std::string& t : texts) {
        std::string line = text::trimmingWhitespaceAndNewlines(t);
        if (!line.empty() && text::graphemeCount(line) < 80) lines.push_back(std::move(line));
    }
    const CallSource source = sourceHint == CallSource::unknown ? callSourceFromTexts(lines) : sourceHint;

    for (const std::string& line : lines) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (start <= line.size()) {
            const std::size_t comma = std::min(line.find(',', start), line.size());
            if (comma > start) pieces.push_back(text::trimmingWhitespaceAndNewlines(line.substr(start, comma - start)));
            start = comma + 1;
        }
        if (pieces.size() < 2 || !isPlausibleCallerName(pieces[0])) continue;
        std::string rest;
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (i > 1) rest += ' ';
            rest += pieces[i];
        }
        if (!isCallKindText(rest)) continue;
        std::string subtitle = strippingTrailingDuration(pieces[1]);
        if (subtitle.empty()) subtitle = defaultSubtitle(source);
        return { pieces[0], std::move(subtitle), source };
    }

    std::string caller;
    for (const std::string& line : lines) {
        if (line.find(',') == std::string::npos && isPlausibleCallerName(line) && !isCallKindText(line)) {
            caller = line;
            break;
        }
    }
    std::string subtitle;
    for (const std::string& line : lines) {
        if ((!caller.empty() && line == caller) || !isCallKindText(line)) continue;
        subtitle = strippingTrailingDuration(line);
        if (!subtitle.empty()) break;
    }
    if (subtitle.empty()) subtitle = defaultSubtitle(source);
    return { std::move(caller), std::move(subtitle), source };
}

}
