#pragma once
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"

namespace tarnwick {

// The vector scaled to unit Euclidean length, or the input unchanged when it has no length (empty, all
// zeros, or not a number).
std::vector<float> normalisedValues(const std::vector<float>& values);

// One face embedding; prints compare only when their kinds are equal character for character.
struct FacePrint {
    std::string kind;
    std::vector<float> values;

    bool operator==(const FacePrint&) const = default;
};

void toJson(JsonWriter& w, const FacePrint& print);
void fromJson(const JsonReader& r, FacePrint& print);

// The enrolled face: its prints in the order they were collected and how alike they are to each other.
struct FaceUnlockProfile {
    std::int64_t version { 1 };
    std::string kind;
    std::vector<FacePrint> prints;
    Date createdAt;
    double selfSimilarity { 1 };

    // Version 1, the first print's kind, the prints in order and their self-similarity.
    static FaceUnlockProfile fromEnrollment(std::vector<FacePrint> prints, Date now);

    // The best clamped cosine against a comparable print (same kind, same non-zero length); absent when none is.
    std::optional<double> similarity(const FacePrint& print) const;
    // The median over the prints of each one's best match among the others; 1 with fewer than 2 prints.
    // (Named apart from the field, which C++ does not let a member function share.)
    static double selfSimilarityOf(const std::vector<FacePrint>& prints);
    // The similarity a scan must reach. A higher strictness never gives a lower threshold.
    double similarityThreshold(double strictness) const;

    bool operator==(const FaceUnlockProfile&) const = default;
};

void toJson(JsonWriter& w, const FaceUnlockProfile& profile);
void fromJson(const JsonReader& r, FaceUnlockProfile& profile);

}

template <> struct std::hash<tarnwick::FacePrint> {
    std::size_t operator()(const tarnwick::FacePrint& p) const noexcept {
        std::size_t h = std::hash<std::string>()(p.kind);
        for (float v : p.values) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            h = h * 1099511628211u ^ bits;
        }
        return h;
    }
};
