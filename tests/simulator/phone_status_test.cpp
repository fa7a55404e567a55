// The phone's status as the debug output tells it: the frame rate shown settles, so that a rate
// between two figures does not flap in the window's title or on the console; the bench panel's
// graph keeps a minute of frame rates and its tails the newest log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/kernel/debug_output.h"
#include "platform/kernel.h"
#include "simulator/phone_status.h"
#include "tests/support/platform_fixture.h"

namespace {

TEST(PhoneStatus, TheFrameRateShownChangesOnlyWhenTwoWindowsInARowHaveAnotherFigure) {
    const struct {
        const char* what;
        std::vector<int> figures; // one a window of 30 frames
        std::vector<int> shown;   // the figure shown after each
    } kCases[] = {
        {"the first figure shows at once", {30}, {30}},
        {"flickering between two figures stays",
         {31, 30, 31, 30, 31, 30},
         {31, 31, 31, 31, 31, 31}},
        {"two windows of another figure change it", {31, 30, 30, 30}, {31, 31, 30, 30}},
        {"two in a row that differ show the latest", {30, 29, 28}, {30, 30, 28}},
        {"one back at the figure starts the count again",
         {30, 31, 30, 29, 29},
         {30, 30, 30, 30, 29}},
    };
    for (const auto& c : kCases) {
        host::DebugLog& log = host::DebugLog::Instance();
        sim::PhoneStatus status;
        status.Follow();
        log.Write("MainVideo successful\r\n");
        status.Update();
        ASSERT_EQ(status.Summary(), "video starting") << c.what;
        std::vector<int> shown;
        for (int figure : c.figures) {
            log.Write("FrameRate:" + std::to_string(figure) + "\r\n");
            status.Update();
            const std::string summary = status.Summary();
            shown.push_back(std::stoi(summary.substr(summary.find(' ') + 1)));
        }
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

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
