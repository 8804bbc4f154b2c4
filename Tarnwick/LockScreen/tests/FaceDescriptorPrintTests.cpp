// Prints that carry a recognition network's descriptor: profiles match them by the descriptors' distance.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/FaceDescriptorDistance.hpp"
#include "Tarnwick/LockScreen/FacePrint.hpp"

namespace tarnwick {
namespace {

using platform::FaceDescriptorDistance;

const std::string descriptorKind = std::string(FaceDescriptorDistance::kindPrefix) + "22466066.ab12";

// A 128-value descriptor at `distance` from the base one along its first axis, as an embedder stores it.
FacePrint descriptorPrint(double distance, float base = 0.1f) {
    std::vector<float> d(128, base);
    d[0] += float(distance);
    return { descriptorKind, normalisedValues(FaceDescriptorDistance::encoded(d)) };
}

TEST(FaceDescriptorPrints, ProfilesMatchByDistanceThroughTheTable) {
    FaceUnlockProfile profile = FaceUnlockProfile::fromEnrollment(
        { descriptorPrint(0), descriptorPrint(0.2), descriptorPrint(0.4) }, Date());
    // Each print's nearest other is 0.2 away.
    EXPECT_NEAR(profile.selfSimilarity, FaceDescriptorDistance::similarityOf(0.2), 1e-5);

    struct Case {
        double liveDistance;  // from the nearest enrolled print
        double strictness;
        bool matches;
    };
    // A strong enrolment: thresholds from the anchor (distance 0.55) to the cap (0.45).
    for (const Case& c : { Case { 0.40, 1, true }, Case { 0.50, 1, false }, Case { 0.50, 0, true },
                           Case { 0.58, 0, false }, Case { 0.61, 0, false }, Case { 0.0, 1, true } }) {
        const auto s = profile.similarity(descriptorPrint(0.4 + c.liveDistance));
        ASSERT_TRUE(s);
        EXPECT_EQ(*s >= profile.similarityThreshold(c.strictness), c.matches)
            << c.liveDistance << " at " << c.strictness;
    }
}

TEST(FaceDescriptorPrints, AStricterSettingNeverAcceptsAFartherFaceAndNoneGoesPastTheNetworksBoundary) {
    for (int qi = 0; qi <= 20; ++qi) {
        FaceUnlockProfile profile;
        profile.kind = descriptorKind;
        profile.selfSimilarity = qi * 0.05;
        double previous = 2;
        for (int si = 0; si <= 10; ++si) {
            const double accepted = FaceDescriptorDistance::distanceAccepted(profile.similarityThreshold(si * 0.1));
            EXPECT_LE(accepted, previous) << profile.selfSimilarity << " at " << si * 0.1;
            EXPECT_LE(accepted, 0.6) << profile.selfSimilarity << " at " << si * 0.1;
            previous = accepted;
        }
        EXPECT_LT(FaceDescriptorDistance::distanceAccepted(profile.similarityThreshold(1)), 0.6) << profile.selfSimilarity;
    }
}

TEST(FaceDescriptorPrints, ScaleDoesNotChangeTheDistanceAndOtherKindsNeverCompare) {
    FaceUnlockProfile profile = FaceUnlockProfile::fromEnrollment({ descriptorPrint(0, 0.1f) }, Date());
    // The same direction at another length is another face to the network.
    const auto far = profile.similarity(descriptorPrint(0, 0.2f));
    ASSERT_TRUE(far);
    EXPECT_LT(*far, profile.similarityThreshold(0));
    EXPECT_NEAR(*far, FaceDescriptorDistance::similarityOf(std::sqrt(128 * 0.01)), 1e-5);
    FacePrint other = descriptorPrint(0);
    other.kind = std::string(FaceDescriptorDistance::kindPrefix) + "1.ff";
    EXPECT_FALSE(profile.similarity(other));
    // Values whose scale entry was lost compare as nothing alike.
    FacePrint broken = descriptorPrint(0);
    broken.values.back() = 0;
    EXPECT_EQ(profile.similarity(broken), -1.0);
}

}
}
