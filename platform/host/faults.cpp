/*
 * Keeps one countdown per fault point and tells a service, on each ShouldFail call, whether that
 * call has to fail. Arm sets a countdown, ShouldFail runs it down, and Standings reads back what
 * is left beside the tally of fired faults. The arrays share one lock, while an atomic count of
 * armed points lets ShouldFail skip that lock when nothing is armed.
 */
#include "platform/host/faults.h"

#include <string>

#include "platform/host/trace.h"

namespace host {

namespace {
// Indexed by the FaultPoint value, so the order must match the enum. An extra name does not
// compile, but a forgotten one does: it leaves an empty name at the end and shifts those after the
// gap.
constexpr std::array<std::string_view, static_cast<std::size_t>(FaultPoint::kCount)> kNames = {
    "event_create",
    "thread_create",
    "heap_alloc",
    "file_open",
    "file_read",
    "file_write",
    "file_seek",
    "device_open",
    "device_request",
    "escape",
    "ddraw_create",
    "ddraw_query_interface",
    "ddraw_cooperative_level",
    "ddraw_create_surface",
    "ddraw_get_caps",
    "ddraw_update_overlay",
    "ddraw_lock",
    "ddraw_unlock",
    "ddraw_flip",
    "ddraw_restore",
    "wave_in_open",
    "wave_in_prepare",
    "wave_in_add_buffer",
    "wave_in_start",
    "wave_in_reset",
    "wave_in_unprepare",
    "wave_in_close",
    "wave_out_open",
    "wave_out_prepare",
    "wave_out_write",
    "wave_out_reset",
    "wave_out_unprepare",
    "wave_out_close",
};
} // namespace

// Allocated once and not deleted, so services may still ask during process exit.
Faults& Faults::Instance() {
    static Faults* instance = new Faults();
    return *instance;
}

void Faults::Arm(FaultPoint point, std::uint32_t nth) {
    std::lock_guard guard(lock_);
    auto& armed = armed_[static_cast<std::size_t>(point)];
    // Only a change between armed and disarmed moves armedPoints_. Re-arming a point from 3 to 5
    // leaves it alone; counting it twice would keep the count above zero after the fault fired.
    const bool was = armed.Armed() != 0;
    armed.Arm(nth);
    const bool is = armed.Armed() != 0;
    if (is && !was) {
        armedPoints_.fetch_add(1, std::memory_order_release);
    } else if (was && !is) {
        armedPoints_.fetch_sub(1, std::memory_order_release);
    }
}

void Faults::Clear() {
    std::lock_guard guard(lock_);
    for (auto& armed : armed_) {
        armed.Disarm();
    }
    fired_.fill(0);
    armedPoints_.store(0, std::memory_order_release);
}

bool Faults::ShouldFail(FaultPoint point) {
    // Nearly every call finds nothing armed at all (every driver request of a run asks): then
    // there is nothing to count and no lock to take.
    if (armedPoints_.load(std::memory_order_acquire) == 0) {
        return false;
    }
    {
        std::lock_guard guard(lock_);
        // Armed with 3, the point lets two calls pass (3 to 2, 2 to 1) and fires on the third (1
        // to 0).
        if (!armed_[static_cast<std::size_t>(point)].Fires()) {
            return false;
        }
        ++fired_[static_cast<std::size_t>(point)];
        // The call that fires is the armed one, and the point is disarmed by it.
        armedPoints_.fetch_sub(1, std::memory_order_relaxed);
    }
    // Recorded after lock_ is released, so the two locks are not nested here.
    Trace::Instance().Record("fault " + std::string(Name(point)));
    return true;
}

std::array<Faults::Standing, static_cast<std::size_t>(FaultPoint::kCount)> Faults::Standings() {
    std::array<Standing, static_cast<std::size_t>(FaultPoint::kCount)> standings{};
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < standings.size(); ++i) {
        standings[i] = {armed_[i].Armed(), fired_[i]};
    }
    return standings;
}

std::string_view Faults::Name(FaultPoint point) {
    return kNames[static_cast<std::size_t>(point)];
}

std::optional<FaultPoint> Faults::FromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) {
            return static_cast<FaultPoint>(i);
        }
    }
    return std::nullopt;
}

} // namespace host
