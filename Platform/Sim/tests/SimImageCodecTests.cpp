#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"

namespace tarnwick::platform::sim {
namespace {

// GoogleTest builds a new fixture for each test, so registered pictures, scripted answers and a
// forced encoding failure do not carry over to the next one. The loop is declared first because
// the machine refers to it.
class SimImageCodecTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    SimMachine sim { loop };
};

TEST_F(SimImageCodecTest, ThePlainFormReadsBackPixelForPixel) {
    // Four bytes a pixel, red, green, blue, alpha: a red pixel with alpha 128, then an opaque blue
    // one. The partial alpha shows that transparency survives the round trip.
    const Bitmap image(2, 1, { 255, 0, 0, 128, 0, 0, 255, 255 });
    const auto decoded = Services::current().imageCodec->decode(SimImageCodec::plainEncoding(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 2);
    EXPECT_EQ(decoded->height(), 1);
    EXPECT_EQ(decoded->pixel(0, 0), image.pixel(0, 0));
    EXPECT_EQ(decoded->pixel(1, 0), image.pixel(1, 0));
}

TEST_F(SimImageCodecTest, TheOpaqueFormDropsAlphaAndTheAlphaTestReadsThePixels) {
    const Bitmap image(2, 1, { 255, 0, 0, 128, 0, 0, 255, 255 });
    const auto jpeg = sim.imageCodec.encodeJpeg(image, 0.9);
    ASSERT_TRUE(jpeg);
    EXPECT_LT(jpeg->size(), SimImageCodec::plainEncoding(image).size());
    const auto decoded = sim.imageCodec.decode(*jpeg);
    ASSERT_TRUE(decoded);
    // The source pixel was red with alpha 128. It comes back as full red, so alpha is discarded
    // rather than blended into the colour.
    EXPECT_EQ(decoded->pixel(0, 0), Color::rgb(1, 0, 0));
    EXPECT_EQ(sim.imageCodec.hasAlphaChannel(*jpeg), false);
    EXPECT_EQ(sim.imageCodec.hasAlphaChannel(SimImageCodec::plainEncoding(image)), true);
    EXPECT_FALSE(sim.imageCodec.hasAlphaChannel(bytesOf("no picture")));
    // Switched on last, because the checks above need an encoding that succeeds.
    sim.imageCodec.failEncoding(true);
    EXPECT_FALSE(sim.imageCodec.encodeJpeg(image, 0.9));
}

TEST_F(SimImageCodecTest, RegisteredBytesDecodeToTheirPicture) {
    const Bitmap image = Bitmap::filled(3, 3, Color::rgb(0, 1, 0));
    sim.imageCodec.registerImage(bytesOf("icon of Morning"), image);
    // The bytes are built afresh here, so the match is by content and not by identity.
    EXPECT_EQ(sim.imageCodec.decode(bytesOf("icon of Morning")), image);
    EXPECT_FALSE(sim.imageCodec.decode(bytesOf("icon of Evening")));
}

TEST_F(SimImageCodecTest, AnythingElseHoldsNoImage) {
    Bytes plain = SimImageCodec::plainEncoding(Bitmap::filled(2, 2, Color::rgb(1, 1, 1)));
    // A 2 by 2 picture needs 16 bytes of pixels. This one carries 15 and the next 17, so the
    // length has to agree exactly with the stated size in both directions.
    Bytes truncated(plain.begin(), plain.end() - 1);
    Bytes longer = plain;
    longer.push_back(0);
    Bytes huge = SimImageCodec::plainEncoding(Bitmap::filled(1, 1, Color::rgb(1, 1, 1)));
    // With all four bytes at 0xFF the width reads the same in either byte order.
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;  // a width of 2^32 - 1 over four bytes of pixels
    Bytes empty = SimImageCodec::plainEncoding(Bitmap());
    // The byte count in the message tells which case failed. The second entry is a bare PNG
    // signature with no picture behind it, and the last is a well-formed header for a picture
    // without pixels.
    for (const Bytes& bytes : { Bytes {}, bytesOf("\x89PNG\r\n\x1a\n"), truncated, longer, huge, empty })
        EXPECT_FALSE(sim.imageCodec.decode(bytes)) << bytes.size() << " bytes";
}

TEST_F(SimImageCodecTest, TheScriptRunnerAnswersOnlyWhatWasScripted) {
    auto& scripts = *Services::current().scriptRunner;
    EXPECT_FALSE(scripts.compile("return 1"));
    EXPECT_EQ(scripts.checkConsent("com.example.Agent", true), ScriptRunner::targetNotRunning);
    const ScriptOutcome answer { ScriptValue { std::vector<ScriptValue> { ScriptValue { std::string("a") }, ScriptValue { Bytes { 1, 2 } } } },
                                 std::nullopt };
    // The source text is the key: scripting an answer for it is also what makes the same text
    // compile, which it refused to do above.
    sim.scriptRunner.respond("return 1", answer);
    sim.scriptRunner.setConsent("com.example.Agent", ScriptRunner::consentDenied);
    const auto compiled = scripts.compile("return 1");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(scripts.execute(*compiled), answer);
    EXPECT_EQ(*scripts.execute(*compiled).answer->list()->at(1).data(), (Bytes { 1, 2 }));
    EXPECT_EQ(scripts.checkConsent("com.example.Agent", false), ScriptRunner::consentDenied);
    // Two entries, one for each execute call above; the compile calls leave no trace here.
    EXPECT_EQ(sim.scriptRunner.executed(), (std::vector<std::string> { "return 1", "return 1" }));
}

TEST_F(SimImageCodecTest, ACanvasSnapshotsAtItsPixelSize) {
    auto canvas = sim.imageCodec.makeCanvas({ 128, 64 }, 2);
    // The fill covers just a corner, so the size checked below comes from the canvas and its
    // scale, 128 x 2 by 64 x 2, and not from what was drawn.
    canvas->fill(Path::rect({ 0, 0, 10, 10 }), Color::rgb(1, 0, 0));
    const Bitmap picture = canvas->snapshot();
    EXPECT_EQ(picture.width(), 256);
    EXPECT_EQ(picture.height(), 128);
}

}
}
