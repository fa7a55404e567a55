// The phone's status as the debug output tells it: the frame rate shown settles, so that a rate
// between two figures does not flap in the window's title or on the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/kernel/debug_output.h"
#include "simulator/phone_status.h"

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

} // namespace
