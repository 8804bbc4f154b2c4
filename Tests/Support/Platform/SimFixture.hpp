#pragma once
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"

namespace tarnwick::platform::test {

// The usual start of a test that touches the platform: the virtual loop first (it goes last), then a
// simulated machine in its plain state, installed as Services::current().
class SimFixture : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    sim::SimMachine sim { loop };
};

}
