// A fresh phone in a scratch folder for each test: the platform reset (platform_fixture.h), a
// new working folder (the phone's file root), and every handle the test opened closed again by
// its end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/kernel.h"
#include "tests/support/platform_fixture.h"

namespace test {

class ScratchPlatform : public SimulatedPlatform {
protected:
    // The simulated clock that runs ahead whenever every thread waits, unless a test asks for
    // another.
    explicit ScratchPlatform(PhoneStart start = {}) : SimulatedPlatform(start) {}

    void SetUp() override {
        SimulatedPlatform::SetUp();
        char pattern[] = "/tmp/quorvix-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        previous_ = std::filesystem::current_path();
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        handles_ = OpenHandles();
    }
    void TearDown() override {
        EXPECT_EQ(OpenHandles(), handles_) << "a handle was left open";
        SimulatedPlatform::TearDown();
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        // A test may have taken the folder's permissions away.
        std::error_code ignored;
        std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }

    static std::size_t OpenHandles() { return host::Scheduler::Instance().Handles().Count(); }
    static DWORD Now() { return GetTickCount(); }

    std::string directory_;
    std::filesystem::path previous_;
    std::size_t handles_ = 0;
};

} // namespace test
