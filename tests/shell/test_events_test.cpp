// The g_hSamEvent test helpers: one event, created by the first successful SetOneEvent.
#include <gtest/gtest.h>

#include "platform/host/faults.h"
#include "shell/command_table.h"
#include "tests/support/platform_fixture.h"

namespace {

class TestEvents : public test::SimulatedPlatform {};

// The helpers' state is the process's; the whole sequence runs in one test, in order.
TEST_F(TestEvents, GetBeforeSetThenOneSignalPerGetAndAFailedCreateIsRetried) {
    GetOneEvent();
    host::Faults::Instance().Arm(host::FaultPoint::EventCreate, 1);
    SetOneEvent(); // the event cannot be created: the count stays 0
    GetOneEvent();
    SetOneEvent();
    GetOneEvent();
    GetOneEvent();
    SetOneEvent();
    SetOneEvent(); // two signals before one get still leave only one to consume
    GetOneEvent();
    GetOneEvent();
    EXPECT_EQ(Log(), "hSamEvent have not been created!\r\n"
                     "appInit : Create hSamEvent failed!\r\n"
                     "hSamEvent have not been created!\r\n"
                     "appInit : SetOneEvent 1!\r\n"
                     "GetOneEvent 1!\r\n"
                     "GetOneEvent failed!\r\n"
                     "appInit : SetOneEvent 2!\r\n"
                     "appInit : SetOneEvent 3!\r\n"
                     "GetOneEvent 2!\r\n"
                     "GetOneEvent failed!\r\n");
}

} // namespace
