// Every test starts with HOME and the XDG folders in a fresh temporary directory of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Tests/Support/TemporaryHome.hpp"

namespace {

class FreshHomeForEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { m_home = std::make_unique<tarnwick::test::TemporaryHome>(); }
    void OnTestEnd(const testing::TestInfo&) override { m_home.reset(); }
    std::unique_ptr<tarnwick::test::TemporaryHome> m_home;
};

}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeForEachTest);
    return RUN_ALL_TESTS();
}
