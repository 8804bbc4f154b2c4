/*
 * Scores a print against an enrolled profile, works out the score a match needs, and reads and
 * writes profiles as JSON. Prints are compared only when kind and length agree. An enrolment
 * records how alike its own prints are, and similarityThreshold later combines that figure with
 * the strictness setting, on the same scale that similarity returns.
 */
#include "Tarnwick/LockScreen/FacePrint.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Platform/FaceDescriptorDistance.hpp"

namespace tarnwick {

// Scales to unit length, so that a plain dot product of two results is their cosine: {3, 4}
// becomes {0.6, 0.8}.
std::vector<float> normalisedValues(const std::vector<float>& values) {
    double sum = 0;
    for (float v : values) sum += double(v) * double(v);
    // A vector of zeros or one holding a NaN comes back unchanged, since dividing by its length
    // would be meaningless.
    if (!(sum > 0)) return values;
    const double n = std::sqrt(sum);
    std::vector<float> out;
    out.reserve(values.size());
    for (float v : values) out.push_back(float(double(v) / n));
    return out;
}

namespace {

// Unit vectors may round a little past ±1.
double printClampedDot(const std::vector<float>& a, const std::vector<float>& b) {
    // The loop runs over a's length, so b must be at least as long. Both callers compare sizes
    // first.
    double dot = 0;
    for (std::size_t i = 0; i < a.size(); ++i) dot += double(a[i]) * double(b[i]);
    return std::clamp(dot, -1.0, 1.0);
}

// Descriptor prints compare by their distance through the one table that maps it to a similarity; the
// cosine of the rest.
double printSimilarity(const std::string& kind, const std::vector<float>& a, const std::vector<float>& b) {
    using platform::FaceDescriptorDistance;
    if (!kind.starts_with(FaceDescriptorDistance::kindPrefix)) return printClampedDot(a, b);
    const auto da = FaceDescriptorDistance::decoded(a);
    const auto db = FaceDescriptorDistance::decoded(b);
    const auto d = da && db ? FaceDescriptorDistance::distance(*da, *db) : std::nullopt;
    // Descriptors that cannot be decoded or measured get the lowest score, so they never look like
    // a match.
    return d ? FaceDescriptorDistance::similarityOf(*d) : -1.0;
}

double printMedianOfSorted(const std::vector<double>& sorted) {
    const std::size_t n = sorted.size();
    if (n == 0) return 0;
    if (n % 2 == 1) return sorted[n / 2];
    return (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// A 32-bit value written as its shortest decimal, so 0.6f stores as 0.6 and reads back to the same float.
double shortestDecimalOfFloat(float v) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    // to_chars writes no terminating zero, which strtod needs to find the end of the text.
    if (ec != std::errc {}) return double(v);
    *end = 0;
    return std::strtod(text, nullptr);
}

}

void toJson(JsonWriter& w, const FacePrint& print) {
    w.beginObject();
    w.member("kind", print.kind);
    w.key("values").beginArray();
    // Widening directly would store 0.6f as 0.6000000238418579.
    for (float v : print.values) w.number(shortestDecimalOfFloat(v));
    w.endArray();
    w.endObject();
}

void fromJson(const JsonReader& r, FacePrint& print) {
    r.requireObject();
    print.kind = r.get<std::string>("kind");
    print.values = r.get<std::vector<float>>("values");
}

void toJson(JsonWriter& w, const FaceUnlockProfile& profile) {
    w.beginObject();
    w.member("version", profile.version);
    w.member("kind", profile.kind);
    w.member("prints", profile.prints);
    w.member("createdAt", profile.createdAt);
    w.member("selfSimilarity", profile.selfSimilarity);
    w.endObject();
}

void fromJson(const JsonReader& r, FaceUnlockProfile& profile) {
    r.requireObject();
    profile.version = r.get<std::int64_t>("version");
    profile.kind = r.get<std::string>("kind");
    profile.prints = r.get<std::vector<FacePrint>>("prints");
    profile.createdAt = r.get<Date>("createdAt");
    profile.selfSimilarity = r.get<double>("selfSimilarity");
}

FaceUnlockProfile FaceUnlockProfile::fromEnrollment(std::vector<FacePrint> prints, Date now) {
    FaceUnlockProfile p;
    p.version = 1;
    p.kind = prints.empty() ? std::string() : prints.front().kind;
    // The kind and the self-similarity must be taken before the prints are moved away on the next
    // line.
    p.selfSimilarity = selfSimilarityOf(prints);
    p.prints = std::move(prints);
    p.createdAt = now;
    return p;
}

std::optional<double> FaceUnlockProfile::similarity(const FacePrint& print) const {
    // Stays empty when no stored print is comparable, which callers can tell apart from a low
    // score.
    std::optional<double> best;
    for (const FacePrint& p : prints) {
        if (p.kind != print.kind || p.values.empty() || p.values.size() != print.values.size()) continue;
        const double s = printSimilarity(print.kind, p.values, print.values);
        if (!best || s > *best) best = s;
    }
    return best;
}

double FaceUnlockProfile::selfSimilarityOf(const std::vector<FacePrint>& prints) {
    // A single print has nothing to be compared with and counts as perfectly consistent.
    if (prints.size() < 2) return 1.0;
    std::vector<double> bests;
    bests.reserve(prints.size());
    for (std::size_t i = 0; i < prints.size(); ++i) {
        // A print without a comparable partner keeps -1 and pulls the median down.
        double best = -1;
        for (std::size_t j = 0; j < prints.size(); ++j) {
            // Compared with itself, a print would score about 1 and hide how much the enrolment
            // varies.
            if (j == i) continue;
            const FacePrint& a = prints[i];
            const FacePrint& b = prints[j];
            if (b.kind != a.kind || b.values.size() != a.values.size() || a.values.empty()) continue;
            const double s = printSimilarity(a.kind, a.values, b.values);
            if (s >= best) best = s;
        }
        bests.push_back(best);
    }
    // The median needs sorted input. Bests of 0.9, 0.7 and 0.8 give 0.8, so one odd print has
    // little effect.
    std::sort(bests.begin(), bests.end());
    return printMedianOfSorted(bests);
}

double FaceUnlockProfile::similarityThreshold(double strictness) const {
    const double s = strictness <= 0 ? 0 : (strictness > 1 ? 1 : strictness);
    const double q = selfSimilarity <= 0.5 ? 0.5 : (selfSimilarity > 0.995 ? 0.995 : selfSimilarity);
    struct Family {
        double anchor, floor, cap;
    };
    std::optional<Family> family;
    // Each family has its own score range. Other kinds, including the empty kind of an empty
    // enrolment, use the general formula below.
    if (kind.starts_with("vision.featureprint")) family = Family { 0.80, 0.55, 0.95 };
    else if (kind.starts_with("coreml.")) family = Family { 0.45, 0.30, 0.75 };
    double t;
    if (family) {
        // The threshold runs from the lower of the anchor and the enrolment's own target to the higher one,
        // so a stricter setting never lets more faces in (a weak enrolment's target lies below the anchor).
        const double target = std::min(family->cap, q - 0.02);
        // For feature prints with q 0.90 the target is 0.88, so strictness 0.5 gives 0.80 + 0.5 ×
        // 0.08 = 0.84. With q 0.70 the target is 0.68, the ends swap, and the result is 0.74.
        const double low = std::min(family->anchor, target);
        const double high = std::max(family->anchor, target);
        t = low + s * (high - low);
        // At q 0.5 and strictness 0 the sum is 0.48, which the feature print floor lifts to 0.55.
        if (t <= family->floor) t = family->floor;
    } else {
        // Full strictness asks for q itself, and none allows twice its distance from 1: q 0.9
        // gives 0.9 down to 0.7.
        t = q - (1 - s) * ((1 - q) * 2);
        t = std::max(0.55, t);
    }
    if (t > 0.995) t = 0.995;
    return t;
}

}
