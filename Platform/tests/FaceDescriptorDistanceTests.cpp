/*
 * Checks the table that turns a similarity threshold into the largest descriptor distance it
 * accepts, and the vector form that carries a descriptor. The two scales run against each other: a
 * higher threshold means a smaller accepted distance. A grid of pairs tests that order, fixed
 * points pin the values, and the last test takes a descriptor through encoding, scaling and
 * decoding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/FaceDescriptorDistance.hpp"

namespace tarnwick::platform {
namespace {

using DistanceTable = FaceDescriptorDistance;

TEST(FaceDescriptorDistance, AStricterThresholdNeverAcceptsADistanceALooserOneRefuses) {
    for (int ti = 0; ti <= 200; ++ti) {
        const double looser = -1.0 + ti * 0.01;
        // Starting tj at ti keeps stricter at or above looser, equal pairs included, so the
        // accepted distance may only stay or fall.
        for (int tj = ti; tj <= 200; ++tj) {
            const double stricter = -1.0 + tj * 0.01;
            ASSERT_LE(DistanceTable::distanceAccepted(stricter), DistanceTable::distanceAccepted(looser)) << looser << " " << stricter;
            for (int di = 0; di <= 150; ++di) {
                const double d = di * 0.01;
                if (DistanceTable::accepts(stricter, d)) ASSERT_TRUE(DistanceTable::accepts(looser, d)) << looser << " " << stricter << " " << d;
            }
        }
    }
}

TEST(FaceDescriptorDistance, EveryThresholdOfTheModelRuleStaysInsideTheNetworksBoundary) {
    // The model family's floor, anchor, cap and the rule's highest threshold.
    struct Case {
        double threshold;
        double distance;
    };
    for (const Case& c : { Case { 0.30, 0.60 }, Case { 0.45, 0.55 }, Case { 0.75, 0.45 }, Case { 0.995, 0.30 } }) {
        EXPECT_NEAR(DistanceTable::distanceAccepted(c.threshold), c.distance, 1e-12) << c.threshold;
        // The small steps to either side of the limit show that accepts() and distanceAccepted()
        // agree: 0.45 takes 0.549999999 and refuses 0.550001.
        EXPECT_TRUE(DistanceTable::accepts(c.threshold, c.distance - 1e-9)) << c.threshold;
        EXPECT_FALSE(DistanceTable::accepts(c.threshold, c.distance + 1e-6)) << c.threshold;
    }
    for (double t = 0.30; t <= 0.995; t += 0.005) EXPECT_LE(DistanceTable::distanceAccepted(t), 0.6) << t;
    // The strictest setting is stricter than the boundary itself.
    EXPECT_FALSE(DistanceTable::accepts(0.45, 0.58));
}

TEST(FaceDescriptorDistance, SimilarityRunsFromOneToMinusOneAndRoundTrips) {
    EXPECT_EQ(DistanceTable::similarityOf(0), 1.0);
    EXPECT_EQ(DistanceTable::similarityOf(1.2), -1.0);
    EXPECT_EQ(DistanceTable::similarityOf(9), -1.0);
    // Comparisons with NaN are false, so it needs care to end as the worst similarity and not as a
    // match.
    EXPECT_EQ(DistanceTable::similarityOf(std::nan("")), -1.0);
    for (double d = 0.01; d < 1.2; d += 0.01) EXPECT_NEAR(DistanceTable::distanceAccepted(DistanceTable::similarityOf(d)), d, 1e-9) << d;
}

TEST(FaceDescriptorDistance, DescriptorsSurviveScalingToUnitLength) {
    const std::vector<float> descriptor { 0.25f, -0.5f, 0.125f };
    std::vector<float> values = DistanceTable::encoded(descriptor);
    ASSERT_EQ(values.size(), 4u);
    // One factor on the whole vector, as scaling to unit length applies, must cancel out; the
    // fourth value that encoded() adds carries the scale.
    for (float& v : values) v *= 0.37f;
    const auto back = DistanceTable::decoded(values);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR((*back)[i], descriptor[i], 1e-6);
    // A last value of zero or below gives no usable scale, and a lone value leaves no descriptor.
    EXPECT_FALSE(DistanceTable::decoded({ 0.5f, 0.0f }));
    EXPECT_FALSE(DistanceTable::decoded({ 0.5f, -1.0f }));
    EXPECT_FALSE(DistanceTable::decoded({ 1.0f }));
    EXPECT_FALSE(DistanceTable::distance({ 1, 2 }, { 1 }));
    EXPECT_FALSE(DistanceTable::distance({}, {}));
    EXPECT_DOUBLE_EQ(*DistanceTable::distance({ 0, 3 }, { 4, 0 }), 5.0);
}

}
}
