/*
 * Compares the value types of a notification capture: a message or reason counts towards equality
 * only in the cases that use it, so a ready state with text left in it still equals a plain ready
 * state.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Communication/NotificationCaptureValues.hpp"

namespace tarnwick {
namespace {

TEST(NotificationCaptureValues, PayloadsCountOnlyForTheCasesThatCarryThem) {
    using R = NotificationSourceReadiness;
    EXPECT_EQ(R::failed("Disk"), R::failed("Disk"));
    EXPECT_NE(R::failed("Disk"), R::failed("Other"));
    EXPECT_NE(R::ready(), R::checking());
    R ready = R::ready();
    ready.message = "left over";
    EXPECT_EQ(ready, R::ready());
    EXPECT_TRUE(ready.isReady());

    using O = NotificationCaptureOutcome;
    using H = NotificationHistoryOnlyReason;
    EXPECT_EQ(O::historyOnly(H::tooOld), O::historyOnly(H::tooOld));
    EXPECT_NE(O::historyOnly(H::tooOld), O::historyOnly(H::afterSleep));
    // The revision reason inside a history-only outcome does not turn it into the revision
    // outcome.
    EXPECT_NE(O::historyOnly(H::revision), O::revision());
    O eligible = O::bannerEligible();
    eligible.reason = H::macOSSuppressed;
    EXPECT_EQ(eligible, O::bannerEligible());
}

}
}
