// What the phone's status keeps for the bench panel: the log's newest lines, bounded, and the
// video's frame rates of the last minute of the phone's clock.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "simulator/phone_status.h"
#include "tests/support/platform_fixture.h"

namespace {

class PhoneStatusKept : public test::SimulatedPlatform {};

TEST_F(PhoneStatusKept, FrameRatesOfTheLastMinuteOnly) {
    sim::PhoneStatus status;
    status.Follow();
    NKDbgPrintfW(L"MainVideo successful\r\n");
    // One frame-rate line a second for 90 s, looked at every ten, as the window looks often.
    for (int second = 1; second <= 90; ++second) {
        Sleep(1000);
        // The loopback's marks run into the line, as the log has them.
        NKDbgPrintfW(second % 2 == 0 ? L"$FrameRate:%d\r\n" : L"FrameRate:%d\r\n", second);
        if (second % 10 == 0) {
            status.Update();
        }
    }
    ASSERT_TRUE(status.VideoRuns());
    const auto& rates = status.FrameRates();
    ASSERT_EQ(rates.size(), 61u); // from second 30 to 90: a minute, both ends counted
    EXPECT_EQ(rates.front().fps, 30);
    EXPECT_EQ(rates.front().at, 30000u);
    EXPECT_EQ(rates.back().fps, 90);
    EXPECT_EQ(rates.back().at, 90000u);
}

TEST_F(PhoneStatusKept, TheNewestLinesOfTheLogAtMost) {
    sim::PhoneStatus status;
    status.Follow();
    const std::size_t written = sim::PhoneStatus::kRecentLines + 100;
    for (std::size_t line = 0; line < written; ++line) {
        NKDbgPrintfW(L"line %u\r\n", static_cast<unsigned>(line));
    }
    status.Update();
    EXPECT_EQ(status.LinesTaken(), written);
    ASSERT_EQ(status.RecentLines().size(), sim::PhoneStatus::kRecentLines);
    EXPECT_EQ(status.RecentLines().front(), "line 100");
    EXPECT_EQ(status.RecentLines().back(), "line " + std::to_string(written - 1));
}

} // namespace
