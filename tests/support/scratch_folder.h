// A scratch folder, removed with everything in it when it goes: the working folder of the
// programs a test runs. ScratchFolder makes one for each test; a fixture that derives from
// another (SimulatedPlatform, say) keeps a ScratchDirectory instead.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace test {

class ScratchDirectory {
public:
    ScratchDirectory() {
        char pattern[] = "/tmp/quorvix-scenario-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        } else {
            ADD_FAILURE() << "no scratch folder could be made";
        }
    }
    ~ScratchDirectory() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` in the folder.
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace();
        scratch_ = folder_->Path();
        ASSERT_FALSE(scratch_.empty());
    }
    void TearDown() override { folder_.reset(); }

    // The path of `name` in the scratch folder.
    std::string Path(const std::string& name) const { return scratch_ + "/" + name; }

    std::string scratch_;

private:
    std::optional<ScratchDirectory> folder_;
};

} // namespace test
