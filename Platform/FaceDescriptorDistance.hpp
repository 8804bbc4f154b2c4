#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick::platform {

// Face descriptors of the desktop's recognition network are compared by Euclidean distance; the face-print
// code compares similarities. The one table below maps between the two, so that every threshold the
// strictness rule can give (0.30 to 0.995 for model prints) accepts only distances inside the network's
// published same-person boundary of 0.6, and a higher threshold always means a smaller distance.
//
//   distance  similarity
//   0.00      1.000
//   0.30      0.995   the highest threshold the rule gives
//   0.45      0.750   the model family's cap
//   0.55      0.450   the model family's anchor
//   0.60      0.300   the model family's floor: the network's own boundary, never passed
//   1.20     -1.000   and beyond
//
// Between rows the mapping is linear.
struct FaceDescriptorDistance {
    // The similarity a distance stands for (1 at 0, -1 from 1.2 on; -1 for a distance that is not a number).
    static double similarityOf(double distance);
    // The largest distance a threshold accepts (0 above 1, 1.2 below -1).
    static double distanceAccepted(double threshold);
    // Whether a distance reaches a similarity threshold (exactly when it is at most distanceAccepted).
    static bool accepts(double threshold, double distance) { return similarityOf(distance) >= threshold; }

    // Face-print kinds whose values carry a descriptor: they start with this text.
    static constexpr std::string_view kindPrefix = "coreml.FaceEmbedding.dlib-resnet-v1.";
    // The values a descriptor travels in: the descriptor followed by 1, so that the face-print code's scaling
    // to unit length keeps it recoverable.
    static std::vector<float> encoded(const std::vector<float>& descriptor);
    // The descriptor in those values, however they were scaled; none when the last value is not positive.
    static std::optional<std::vector<double>> decoded(const std::vector<float>& values);
    // The Euclidean distance of two descriptors; none when their lengths differ or either is empty.
    static std::optional<double> distance(const std::vector<double>& a, const std::vector<double>& b);
};

}
