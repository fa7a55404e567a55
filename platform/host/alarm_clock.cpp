#include "platform/host/alarm_clock.h"

#include <chrono>

namespace host {

AlarmClock::~AlarmClock() {
    Stop();
}

AlarmClock::AlarmId AlarmClock::Schedule(std::uint64_t when, Callback callback) {
    std::lock_guard guard(lock_);
    const AlarmId id = nextId_++;
    alarms_.emplace(Key{when, id}, std::move(callback));
    changed_.notify_all();
    return id;
}

void AlarmClock::Cancel(AlarmId id) {
    std::lock_guard guard(lock_);
    // The map is ordered by time, so finding an id takes a walk. An id that has fired already is
    // simply not found.
    for (auto it = alarms_.begin(); it != alarms_.end(); ++it) {
        if (it->first.id == id) {
            alarms_.erase(it);
            return;
        }
    }
}

void AlarmClock::CancelAll() {
    std::lock_guard guard(lock_);
    alarms_.clear();
}

std::optional<std::uint64_t> AlarmClock::Earliest() const {
    std::lock_guard guard(lock_);
    if (alarms_.empty()) {
        return std::nullopt;
    }
    return alarms_.begin()->first.when;
}

void AlarmClock::FireDue(std::uint64_t now) {
    for (;;) {
        Callback callback;
        {
            std::lock_guard guard(lock_);
            if (alarms_.empty() || alarms_.begin()->first.when > now) {
                return;
            }
            callback = std::move(alarms_.begin()->second);
            alarms_.erase(alarms_.begin());
        }
        callback();
    }
}

void AlarmClock::StartRealTime(std::function<std::uint64_t()> now) {
    // Assigning to a thread that is still joinable would terminate the program, so an earlier loop
    // ends first.
    Stop();
    std::lock_guard guard(lock_);
    now_ = std::move(now);
    stopping_ = false;
    thread_ = std::thread([this] { RealTimeLoop(); });
}

void AlarmClock::Stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    // An alarm's own callback cannot wait for its thread: the loop ends when it returns.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void AlarmClock::RealTimeLoop() {
    std::unique_lock lock(lock_);
    while (!stopping_) {
        if (alarms_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const std::uint64_t when = alarms_.begin()->first.when;
        const std::uint64_t now = now_();
        // Schedule's notify cuts this wait short, so an earlier alarm added meanwhile is seen on
        // the next pass.
        if (when > now) {
            changed_.wait_for(lock, std::chrono::milliseconds(when - now));
            continue;
        }
        Callback callback = std::move(alarms_.begin()->second);
        alarms_.erase(alarms_.begin());
        lock.unlock();
        callback();
        lock.lock();
    }
}

} // namespace host
