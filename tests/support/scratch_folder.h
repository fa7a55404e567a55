// A scratch folder for each test, removed with everything in it when the test ends: the
// working folder of the programs a test runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test {

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvix-scenario-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // The path of `name` in the scratch folder.
    std::string Path(const std::string& name) const { return scratch_ + "/" + name; }

    std::string scratch_;
};

} // namespace test
