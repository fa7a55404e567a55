/*
 * Holds at most one table of calls for the whole process, copied in and out under a mutex, so a
 * reader gets a complete table or none.
 */
#include "platform/host/bench_entry_points.h"

namespace host {

BenchEntryPoints& BenchEntryPoints::Instance() {
    static BenchEntryPoints* instance = new BenchEntryPoints();
    return *instance;
}

void BenchEntryPoints::Register(const BenchCalls& table) {
    std::lock_guard guard(lock_);
    table_ = table;
}

std::optional<BenchCalls> BenchEntryPoints::Table() const {
    std::lock_guard guard(lock_);
    return table_;
}

void BenchEntryPoints::Reset() {
    std::lock_guard guard(lock_);
    table_.reset();
}

} // namespace host
