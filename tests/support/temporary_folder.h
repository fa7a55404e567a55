// The folder a test's temporary files go to: $TMPDIR set for the life of the object, and put
// back as it was (or unset) at its end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace test {

class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* folder) {
        if (const char* was = std::getenv("TMPDIR")) {
            was_ = was;
        }
        setenv("TMPDIR", folder, 1);
    }
    ~TemporaryFolder() {
        if (was_) {
            setenv("TMPDIR", was_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::optional<std::string> was_;
};

} // namespace test
