#include "Platform/FaceDescriptorDistance.hpp"

#include <array>
#include <cmath>

namespace tarnwick::platform {

namespace {

struct DistanceRow {
    double distance;
    double similarity;
};

// The table of the header, by growing distance.
constexpr std::array<DistanceRow, 6> descriptorDistanceTable { {
    { 0.00, 1.000 },
    { 0.30, 0.995 },
    { 0.45, 0.750 },
    { 0.55, 0.450 },
    { 0.60, 0.300 },
    { 1.20, -1.000 },
} };

}

double FaceDescriptorDistance::similarityOf(double distance) {
    if (std::isnan(distance)) return -1;
    const auto& t = descriptorDistanceTable;
    if (distance <= t.front().distance) return t.front().similarity;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (distance <= t[i].distance) {
            const double f = (distance - t[i - 1].distance) / (t[i].distance - t[i - 1].distance);
            return t[i - 1].similarity + f * (t[i].similarity - t[i - 1].similarity);
        }
    return t.back().similarity;
}

double FaceDescriptorDistance::distanceAccepted(double threshold) {
    const auto& t = descriptorDistanceTable;
    if (threshold > t.front().similarity) return 0;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (threshold >= t[i].similarity) {
            const double f = (t[i - 1].similarity - threshold) / (t[i - 1].similarity - t[i].similarity);
            return t[i - 1].distance + f * (t[i].distance - t[i - 1].distance);
        }
    return t.back().distance;
}

std::vector<float> FaceDescriptorDistance::encoded(const std::vector<float>& descriptor) {
    std::vector<float> out = descriptor;
    out.push_back(1.0f);
    return out;
}

std::optional<std::vector<double>> FaceDescriptorDistance::decoded(const std::vector<float>& values) {
    if (values.size() < 2 || !(values.back() > 0) || !std::isfinite(values.back())) return std::nullopt;
    const double scale = values.back();
    std::vector<double> out;
    out.reserve(values.size() - 1);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) out.push_back(double(values[i]) / scale);
    return out;
}

std::optional<double> FaceDescriptorDistance::distance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || a.size() != b.size()) return std::nullopt;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

}
