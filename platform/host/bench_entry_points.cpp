#include "platform/host/bench_entry_points.h"

namespace host {

BenchEntryPoints& BenchEntryPoints::Instance() {
    static BenchEntryPoints* instance = new BenchEntryPoints();
    return *instance;
}

void BenchEntryPoints::Register(const BENCH_ENTRY_POINTS& table) {
    std::lock_guard guard(lock_);
    table_ = table;
}

std::optional<BENCH_ENTRY_POINTS> BenchEntryPoints::Table() const {
    std::lock_guard guard(lock_);
    return table_;
}

void BenchEntryPoints::Reset() {
    std::lock_guard guard(lock_);
    table_.reset();
}

} // namespace host

void RegisterBenchEntryPoints(const BENCH_ENTRY_POINTS* entryPoints) {
    if (entryPoints == nullptr) {
        host::BenchEntryPoints::Instance().Reset();
        return;
    }
    host::BenchEntryPoints::Instance().Register(*entryPoints);
}
