#pragma once
// The picture tests' check: a PNG a test wrote to the build folder against the reference kept in the repository
// under Tests/Pictures/<test suite>/<file name>, with room for antialiasing. On a difference the region that
// differs is written beside the picture as <name>.diff.png. With TARNWICK_UPDATE_PICTURES=1 (scripts/update-pictures)
// a missing or differing reference is written from the picture instead, to be looked at before it is committed.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class QImage;

namespace tarnwick::platform::desktop {
class QPainterCanvas;
}

namespace tarnwick::test {

struct PictureDifference {
    bool sameSize { true };
    long differing { 0 };  // pixels with a channel further than the threshold from the reference's
    long allowed { 0 };    // as many as antialiasing may account for
    int largest { 0 };     // the largest channel difference, of 255
    int left { 0 }, top { 0 }, right { -1 }, bottom { -1 };  // the differing pixels' bounds, inclusive
    bool matches() const { return sameSize && differing <= allowed; }
};

// A channel counts as different beyond this (of 255); up to 1 pixel in 20,000 (and at least 8) may.
inline constexpr int pictureChannelThreshold = 24;
PictureDifference comparePictures(const QImage& reference, const QImage& written);

std::filesystem::path referencePicturesFolder();
// The written PNG against Tests/Pictures/<the running test's suite>/<its file name>.
::testing::AssertionResult matchesReference(const std::filesystem::path& written);
::testing::AssertionResult matchesReference(const std::filesystem::path& written, const std::filesystem::path& reference);
// Writes the canvas to the build folder as `file` and checks it.
::testing::AssertionResult matchesReference(platform::desktop::QPainterCanvas& canvas, const std::string& file);

} // namespace tarnwick::test
