#include <gtest/gtest.h>

#include "platform/host/runtime.h"
#include "platform/kernel.h"

TEST(Smoke, EventWaits) {
    host::ResetPlatform(host::ClockMode::Simulated, host::IdlePolicy::AdvanceClock);
    host::Scheduler::Instance().AdoptCurrentThread("test");
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e, 100), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 100u);
    host::Scheduler::Instance().EndCurrentThread(0);
}
