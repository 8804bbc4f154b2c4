#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tarnwick/Communication/CallRecords.hpp"

// Pure text rules of call detection: which texts may stand for a caller, which are stock labels, and how a
// banner's loose texts become a party. Usable from any thread.
namespace tarnwick::calltext {

// Whether the text may be shown as the caller: 2 to 80 characters once trimmed, not one of the call
// applications' own words, no "… notification"/"… image"/"… photo" label, at least one letter or digit.
bool isPlausibleCallerName(std::string_view text);
// Whether the text is empty or only a stock call label ("Phone call", …); containment does not count.
bool isGenericCallLabel(std::string_view text);
// Whether any scalar is a letter (categories L) or a decimal digit (Nd).
bool containsLetterOrDigit(std::string_view text);
bool containsLetter(std::string_view text);

// "FaceTime call", "Phone call" or "Incoming call".
std::string defaultSubtitle(CallSource source);
CallSource callSourceFromTexts(const std::vector<std::string>& texts);
bool isCallKindText(std::string_view text);
// The text without an elapsed time at its end ("FaceTime Audio — 1:05" → "FaceTime Audio").
std::string strippingTrailingDuration(std::string_view text);
// Whether the texts speak of a call that is over (missed, declined, ended, voicemail).
bool isEndedCallBanner(const std::vector<std::string>& texts);
// The caller, subtitle and source a banner's texts describe; the hint wins unless it is unknown.
CallPartyInfo interpretBannerTexts(const std::vector<std::string>& texts, CallSource sourceHint);

}
