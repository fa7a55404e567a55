// A FIFO for tests of programs that must refuse one without opening it for reading.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace test {

// A FIFO with a writer waiting for a reader: whether anything opened it for reading shows, and a
// reader that would block for ever is let go at once (the writer opens, and closes again).
class WatchedFifo {
public:
    explicit WatchedFifo(std::string path) : path_(std::move(path)) {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (made_) {
            writer_ = std::thread([this] {
                const int fd = open(path_.c_str(), O_WRONLY);
                if (!releasing_) {
                    opened_ = true;
                }
                if (fd >= 0) {
                    close(fd);
                }
            });
        }
    }
    ~WatchedFifo() {
        if (writer_.joinable()) {
            releasing_ = true;
            // A reader that does not block lets the waiting writer through, if it still waits.
            const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            writer_.join();
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    bool Made() const { return made_; }
    bool OpenedForReading() const { return opened_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> opened_{false};
    std::atomic<bool> releasing_{false};
    std::thread writer_;
};

} // namespace test
