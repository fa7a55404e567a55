// Where the bench finds the program's calls that no menu reaches: the table the simulator hands
// over before the program starts (the program's own, shell/bench_entry_points.h), until the
// platform is reset.
#pragma once

#include <mutex>
#include <optional>

namespace host {

// The hook-switch client's initialisation (true: it gave its operations table) and its sending
// of a code (what the table's SendCode returned).
struct BenchCalls {
    bool (*hookInit)();
    int (*hookSend)(int code);
};

class BenchEntryPoints {
public:
    static BenchEntryPoints& Instance();

    BenchEntryPoints(const BenchEntryPoints&) = delete;
    BenchEntryPoints& operator=(const BenchEntryPoints&) = delete;

    void Register(const BenchCalls& table);
    // The table handed over; nothing when none was (yet) or the platform was reset since.
    std::optional<BenchCalls> Table() const;
    void Reset();

private:
    BenchEntryPoints() = default;
    ~BenchEntryPoints() = delete; // lives as long as the process

    mutable std::mutex lock_;
    std::optional<BenchCalls> table_; // guarded by lock_
};

} // namespace host
