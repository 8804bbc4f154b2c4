#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Result.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick::platform {

// One piece of text found in a picture: its box in the picture's unit square (origin at the bottom left,
// y up) and its best candidate, when it has one.
struct TextObservation {
    struct Candidate {
        std::string text;
        double confidence { 0 };
        bool operator==(const Candidate&) const = default;
    };
    Rect boundingBox;
    std::optional<Candidate> topCandidate;
    bool operator==(const TextObservation&) const = default;
};

// On-device text recognition at its accurate level, without language correction. Blocking: called on a
// work queue, never on the main thread. Linux has no engine; the Sim's answers what a test scripts.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual Result<std::vector<TextObservation>> recognize(const Bitmap& image) = 0;
};

}
