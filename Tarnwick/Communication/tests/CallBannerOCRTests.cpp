/*
 * Checks how recognised text lines of a call banner become a caller, subtitle, video flag and
 * source, and how the banner's picture is obtained. The first tests call the static rules directly
 * with made-up observations. The capture fixture then drives the whole path against simulated
 * services: permission, display content, screen capture, recogniser, parsed result. Its steps
 * build on one another, since the permission, the recogniser's script and the recorded captures
 * carry over from one run to the next within the test.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/SimTextRecognition.hpp"
#include "Tarnwick/Communication/CallBannerOCR.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using platform::TextObservation;

// Lines given top to bottom, each a box a tenth high, all confident unless said.
std::vector<TextObservation> ocrLines(std::vector<std::string> lines, double confidence = 0.9) {
    std::vector<TextObservation> observations;
    for (std::size_t i = 0; i < lines.size(); ++i)
        observations.push_back({ Rect(0.1, 0.8 - 0.1 * double(i), 0.8, 0.1), TextObservation::Candidate { lines[i], confidence } });
    return observations;
}

TEST(CallBannerOCR, CallerTestsAcceptNamesNumbersAndAddressesOnly) {
    struct Case {
        std::string text;
        bool name;
        bool phoneOrEmail;
    };
    // "Al" is too short here, though the banner text rules accept two characters. Seven digits are
    // not enough for a number, and ten digits next to a word are neither a name nor a number. An
    // address needs something before the at sign; "a@b@c", which has no dot, fails too.
    const std::vector<Case> cases {
        { "Ada Lovelace", true, false },
        { "O'Brien-Smith", true, false },
        { "Al", false, false },
        { "Mobile", false, false },
        { "+1 (555) 010-0199", false, true },
        { "555-0199", false, false },
        { "call 5550100199", false, false },
        { "ada@example.org", false, true },
        { "ada@@example.org", false, true },
        { "a@b@c", false, false },
        { "@example.org", false, false },
        { "Ada 2", false, false },
    };
    // Both tests run on every text, so a row also shows that a number is not taken for a name, or
    // the reverse.
    for (const auto& c : cases) {
        EXPECT_EQ(CallBannerOCR::looksLikeName(c.text), c.name) << c.text;
        EXPECT_EQ(CallBannerOCR::looksLikePhoneOrEmail(c.text), c.phoneOrEmail) << c.text;
    }
}

TEST(CallBannerOCR, SubtitleCleanupDropsStrayWordsDurationsAndNoise) {
    // Stray single characters and symbols go and double spaces close up, so "x FaceTime  Video |"
    // becomes "FaceTime Video". If what remains is too little to be a subtitle, the result is
    // nullopt rather than a scrap of text.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        { "FaceTime Audio \u2014 1:05", "FaceTime Audio" },
        { "x FaceTime  Video |", "FaceTime Video" },
        { "Phone call 12:34:56", "Phone call" },
        { "a b", std::nullopt },
        { "A1B2C3 D4", std::nullopt },
        { "ok", std::nullopt },
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(CallBannerOCR::cleanRecognizedText(input), expected) << input;
}

TEST(CallBannerOCR, TheLineRulesPickCallerSubtitleVideoAndSource) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<CallBannerOCRResult> expected;
    };
    // Button labels and stock texts give no result at all. A field that could not be read stays
    // nullopt, and so does the source, which is not set to unknown. One line may fill two fields,
    // as "Call from your iPhone" does, and its phone wording wins over the FaceTime line. "video"
    // alone still gives a result because the flag is set, whereas "FaceTime" alone does not.
    const std::vector<Case> cases {
        { { "Ada Lovelace", "FaceTime Video" }, CallBannerOCRResult { "Ada Lovelace", "FaceTime Video", true, CallSource::faceTime } },
        { { "Decline", "Accept", "Message", "Remind Me", "Incoming call", "now" }, std::nullopt },
        { { "FaceTime" }, std::nullopt },
        { { "FaceTime Audio" }, CallBannerOCRResult { std::nullopt, "FaceTime Audio", false, CallSource::faceTime } },
        { { "Grace Hopper", "Ada Lovelace" }, CallBannerOCRResult { "Grace Hopper", std::nullopt, false, std::nullopt } },
        { { "Call from your iPhone", "FaceTime" }, CallBannerOCRResult { "Call from your iPhone", "Call from your iPhone", false, CallSource::phone } },
        { { std::string(41, 'a') }, std::nullopt },
        { { "video" }, CallBannerOCRResult { std::nullopt, std::nullopt, true, std::nullopt } },
    };
    for (const auto& c : cases) EXPECT_EQ(CallBannerOCR::parse(ocrLines(c.lines)), c.expected) << c.lines.front();

    // Order is by the boxes' middles, top first; low confidence counts as absent.
    auto shuffled = ocrLines({ "Grace Hopper", "Ada Lovelace" });
    // Swaps the places in the list but leaves the boxes as they were, so a parser that trusted the
    // list order would name Ada.
    std::swap(shuffled[0], shuffled[1]);
    EXPECT_EQ(CallBannerOCR::parse(shuffled)->caller, "Grace Hopper");
    auto unsure = ocrLines({ "Grace Hopper", "Ada Lovelace" });
    // Just under one half, against the 0.9 the helper gives by default; the next line down then
    // becomes the caller.
    unsure[0].topCandidate->confidence = 0.49;
    EXPECT_EQ(CallBannerOCR::parse(unsure)->caller, "Ada Lovelace");
    // Now one line is too unsure and the other has no candidate, which leaves nothing to parse.
    unsure[1].topCandidate.reset();
    EXPECT_EQ(CallBannerOCR::parse(unsure), std::nullopt);
}

TEST(CallBannerOCR, TheSourceRectangleIsDisplayLocalAndAtLeast40By24) {
    // Two displays side by side, the second starting at x = 1440, so global and display-local
    // coordinates differ there.
    const std::vector<platform::ShareableDisplay> displays { { 1, Rect(0, 0, 1440, 900) }, { 2, Rect(1440, 0, 1920, 1080) } };
    platform::ShareableDisplay chosen;
    // 1500 - 1440 = 60 is the local x; y and size stay, as the rectangle lies wholly inside the
    // second display.
    EXPECT_EQ(CallBannerOCR::sourceRect(displays, Rect(1500, 20, 300, 80), &chosen), Rect(60, 20, 300, 80));
    EXPECT_EQ(chosen.displayID, 2u);
    // The middle is at 1300 + 200 / 2 = 1400, left of 1440. The right edge is cut from 1500 to
    // 1440, which leaves a width of 140.
    EXPECT_EQ(CallBannerOCR::sourceRect(displays, Rect(1300, 20, 200, 80), &chosen), Rect(1300, 20, 140, 80))
        << "the first display holds the middle; the rectangle is clipped to it";
    // One point under the minimum in one direction is enough to refuse, here the width and next
    // the height.
    EXPECT_EQ(CallBannerOCR::sourceRect(displays, Rect(100, 100, 39, 60)), std::nullopt);
    EXPECT_EQ(CallBannerOCR::sourceRect(displays, Rect(100, 100, 200, 23)), std::nullopt);
    EXPECT_EQ(CallBannerOCR::sourceRect({}, Rect(100, 100, 200, 80)), std::nullopt);
}

// A recognition that finished with nothing.
const std::optional<std::optional<CallBannerOCRResult>> kNoRecognition { std::in_place, std::nullopt };

// Keeps two kinds of nothing apart: the outer optional says whether the recognition finished, the
// inner one whether it found a call. The recogniser is declared before the environment because
// members are initialised in that order and the environment takes a copy of the pointer.
class CallBannerOCRCapture : public platform::test::SimFixture {
protected:
    std::shared_ptr<platform::sim::SimTextRecognizer> recognizer = std::make_shared<platform::sim::SimTextRecognizer>();
    // The permission is passed as a function, not a value, so a grant made in the middle of a test
    // is seen by the next run.
    CallBannerOCR::Environment env { [this] { return sim.permissions.preflightScreenCaptureAccess(); }, &sim.screenCapture, recognizer };

    std::optional<std::optional<CallBannerOCRResult>> run(Rect rect) {
        std::optional<std::optional<CallBannerOCRResult>> answer;
        auto task = CallBannerOCR::recognize(env, rect);
        task.onCompletion([&](const std::optional<CallBannerOCRResult>& r) { answer = r; });
        // Waits on the outer optional alone; waiting for a result inside it would not end when the
        // recognition finds nothing.
        loop.runUntil([&] { return answer.has_value(); });
        return answer;
    }
};

TEST_F(CallBannerOCRCapture, TheBannerIsCapturedAtTwiceItsSizeAndRecognisedOnItsQueue) {
    sim.screenCapture.setContent(platform::ShareableContent { { { 1, Rect(0, 0, 1440, 900) } }, {} });
    // The pixels do not matter: the recogniser answers with its scripted lines whatever image it
    // is given.
    sim.screenCapture.setEveryCapture(platform::Bitmap::filled(10, 10, platform::Color {}));
    recognizer->script(ocrLines({ "Ada Lovelace", "FaceTime Audio" }));

    // Without the screen-capture grant nothing is asked.
    EXPECT_EQ(run(Rect(1000, 40, 360.7, 80.2)), kNoRecognition);
    EXPECT_EQ(sim.screenCapture.contentRequests(), 0);

    sim.permissions.setScreenCapture(true);
    const auto found = run(Rect(1000, 40, 360.7, 80.2));
    // Stops the test here if either optional is empty, since the next line dereferences both.
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->caller, "Ada Lovelace");
    ASSERT_EQ(sim.screenCapture.captures().size(), 1u);
    // 360.7 loses its fraction first and is then doubled: 360 * 2 = 720. Doubling first would give
    // 721.
    EXPECT_EQ(sim.screenCapture.captures()[0].width, 720);
    EXPECT_EQ(sim.screenCapture.captures()[0].height, 160);
    EXPECT_FALSE(sim.screenCapture.captures()[0].showsCursor);
    EXPECT_TRUE(sim.screenCapture.captureFilters()[0].excludedApplications.empty());

    // A failed recognition or a capture error gives nothing.
    recognizer->fail();
    EXPECT_EQ(run(Rect(1000, 40, 360, 80)), kNoRecognition);
    // The queued error takes the place of the standing picture for the next capture.
    sim.screenCapture.queueCapture(Error("test", 1, "capture failed"));
    EXPECT_EQ(run(Rect(1000, 40, 360, 80)), kNoRecognition);
    // Two images for four runs: the successful one and the failed recognition. The run without
    // permission and the one with the capture error ended before the recogniser.
    EXPECT_EQ(recognizer->images().size(), 2u);
}

}
}
