// Where the bench finds the program's calls that no menu reaches (platform/bench_entry_points.h):
// the table the program registered at its start, until the platform is reset.
#pragma once

#include <mutex>
#include <optional>

#include "platform/bench_entry_points.h"

namespace host {

class BenchEntryPoints {
public:
    static BenchEntryPoints& Instance();

    BenchEntryPoints(const BenchEntryPoints&) = delete;
    BenchEntryPoints& operator=(const BenchEntryPoints&) = delete;

    void Register(const BENCH_ENTRY_POINTS& table);
    // The table the program handed over; nothing when it has not (yet) or the platform was
    // reset since.
    std::optional<BENCH_ENTRY_POINTS> Table() const;
    void Reset();

private:
    BenchEntryPoints() = default;
    ~BenchEntryPoints() = delete; // lives as long as the process

    mutable std::mutex lock_;
    std::optional<BENCH_ENTRY_POINTS> table_; // guarded by lock_
};

} // namespace host
