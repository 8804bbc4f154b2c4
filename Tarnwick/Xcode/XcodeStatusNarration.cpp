/*
 * Turns a recorded build state into English text to be spoken. The summary is built left to right:
 * title, time, status phrase, detail, and then at most one caution about a launch or an outdated
 * state. Title and detail pass through firstSpeakableLine, which makes multi-line text fit for one
 * sentence, while statusPhrase picks the words for the status variant. Nothing is stored, and the
 * caller supplies the current time, so equal arguments with an explicit locale and time zone
 * describe the same moment.
 */
#include "Tarnwick/Xcode/XcodeStatusNarration.hpp"

#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"

namespace tarnwick {

namespace {
std::string_view narrationActionWord(XcodeSchemeAction action) {
    switch (action) {
    case XcodeSchemeAction::build: return "build";
    case XcodeSchemeAction::run: return "run";
    case XcodeSchemeAction::test: return "test";
    case XcodeSchemeAction::stop: return "stop";
    }
    return "build";
}

// Lines split at every newline character: LF, VT, FF, CR, NEL, LS and PS.
std::vector<std::string> narrationLines(std::string_view text) {
    // Starts with one empty line, so the result is never empty and lines.back() below is always
    // valid.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        // The range 0x0A to 0x0D covers LF, VT, FF and CR. CR followed by LF therefore gives an
        // extra empty line, which firstSpeakableLine skips.
        if (c >= 0x0A && c <= 0x0D) breakLength = 1;
        else if (text.substr(i, 2) == "\xC2\x85") breakLength = 2;
        else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") breakLength = 3;
        if (breakLength) {
            lines.emplace_back();
            i += breakLength;
        } else {
            lines.back().push_back(text[i++]);
        }
    }
    return lines;
}
}

std::optional<std::string> firstSpeakableLine(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    for (const auto& line : narrationLines(*text)) {
        std::string joined;
        // Joining the words with one space also drops white space at both ends, so a line of
        // blanks stays empty and is skipped.
        for (const auto& word : text::splitOnWhitespaceAndNewlines(line)) {
            if (!joined.empty()) joined += ' ';
            joined += word;
        }
        if (joined.empty()) continue;
        if (text::graphemeCount(joined) <= limit) return joined;
        // The mark takes one place of the limit: with a limit of 100, a line of 101 characters
        // becomes 99 characters and "…". The test for 0 keeps the unsigned subtraction from
        // wrapping around.
        return text::graphemePrefix(joined, limit > 0 ? limit - 1 : 0) + "…";
    }
    return std::nullopt;
}

std::string statusPhrase(const BuildStatus& status) {
    using S = BuildStatus;
    // The branch is chosen at compile time for each alternative of the variant. A new status type
    // without a branch still compiles and gives an empty phrase, so it has to be added here by
    // hand.
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, S::Dispatched>) {
                return "a " + std::string(narrationActionWord(c.action)) + " request was sent to Xcode";
            } else if constexpr (std::is_same_v<T, S::Running>) {
                switch (c.action) {
                case XcodeSchemeAction::build: return "building";
                // For a run action the phrases speak of the build alone, since these states do not
                // show that the app started.
                case XcodeSchemeAction::run: return "building before Run";
                case XcodeSchemeAction::test: return "testing";
                case XcodeSchemeAction::stop: return "a stop request was pending";
                }
            } else if constexpr (std::is_same_v<T, S::Succeeded>) {
                switch (c.action) {
                case XcodeSchemeAction::build: return "the build succeeded";
                case XcodeSchemeAction::run: return "the build for Run succeeded";
                case XcodeSchemeAction::test: return "the tests passed";
                case XcodeSchemeAction::stop: return "the stop request completed";
                }
            } else if constexpr (std::is_same_v<T, S::Failed>) {
                switch (c.action) {
                case XcodeSchemeAction::build: return "the build failed";
                case XcodeSchemeAction::run: return "the build for Run failed";
                case XcodeSchemeAction::test: return "the tests failed";
                case XcodeSchemeAction::stop: return "the stop request failed";
                }
            } else if constexpr (std::is_same_v<T, S::Cancelled>) {
                return "the " + std::string(narrationActionWord(c.action)) + " request was cancelled";
            } else if constexpr (std::is_same_v<T, S::DispatchError>) {
                return "the request couldn't be sent to Xcode";
            } else if constexpr (std::is_same_v<T, S::UploadFailed>) {
                return "the upload to App Store Connect failed";
            } else if constexpr (std::is_same_v<T, S::Archiving>) {
                return "archiving";
            } else if constexpr (std::is_same_v<T, S::Uploading>) {
                return "uploading to App Store Connect";
            } else if constexpr (std::is_same_v<T, S::Uploaded>) {
                return "the upload to App Store Connect completed";
            } else if constexpr (std::is_same_v<T, S::Processing>) {
                return "App Store Connect is processing the uploaded build";
            } else if constexpr (std::is_same_v<T, S::ReadyToTest>) {
                return "the build is ready to test on TestFlight";
            }
            // Reached by a type without a branch above, or by an action value outside the four
            // cases.
            return {};
        },
        status.value);
}

std::string xcodeStatusSpokenSummary(const std::optional<BuildActivityState>& state, std::optional<Date> observedAt,
                                     Date now, std::string_view locale, std::string_view timeZone) {
    // Both the state and its time are needed; with either missing, the fixed answer is given and
    // no part of the sentence is built.
    if (!state || !observedAt) return "I don't have an observed Xcode status yet.";
    std::string sentence = "Last observed Xcode status";
    if (auto title = firstSpeakableLine(state->title, 100)) sentence += " for " + *title;
    // An observation from the same calendar day in the given time zone is spoken with the time
    // alone; for another day the date is added, so an old state is not taken for today's.
    const bool sameDay = Calendar::gregorian(timeZone, locale).isDateInSameDay(*observedAt, now);
    sentence += " at " + formatDate(*observedAt, sameDay ? DateStyle::none : DateStyle::mediumStyle, DateStyle::shortStyle, locale, timeZone);
    sentence += ": " + statusPhrase(state->status) + ".";
    if (auto detail = firstSpeakableLine(state->status.detail(), 160)) {
        sentence += " Detail: " + *detail;
        // A detail that was cut already ends in "…" and gets no period, just like one with its own
        // closing mark.
        const bool ended = detail->ends_with(".") || detail->ends_with("!") || detail->ends_with("?") || detail->ends_with("…");
        if (!ended) sentence += ".";
    }
    // A successful run action proves only the build, so the launch is left open in words.
    // Returning here also means that this status gets no staleness note.
    if (const auto* succeeded = state->status.as<BuildStatus::Succeeded>(); succeeded && succeeded->action == XcodeSchemeAction::run) {
        sentence += " I haven't confirmed that the app launched.";
        return sentence;
    }
    // Only a status in progress can go out of date; a finished one stays true however old it is.
    if (!state->status.isInProgress()) return sentence;
    // A recorded stale time takes precedence over the one computed from the observation. The
    // comparison below includes equality, so a state is out of date from that very moment.
    const Date stale = state->staleAtEpoch ? Date::fromTimeIntervalSince1970(*state->staleAtEpoch) : state->staleDate(*observedAt);
    if (stale <= now) sentence += " That update is out of date, so I can't confirm the current status.";
    return sentence;
}

}
