// Alarms on the shared clock: how the simulated devices act in time, like interrupts.
//
// In simulated time the scheduler fires due alarms while every platform thread is blocked; in
// real time a thread of the alarm clock fires them at their time. A callback must not block
// in a platform call; it may signal events and schedule further alarms.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace host {

class AlarmClock {
public:
    using AlarmId = std::uint64_t;
    using Callback = std::function<void()>;

    AlarmClock() = default;
    ~AlarmClock();
    AlarmClock(const AlarmClock&) = delete;
    AlarmClock& operator=(const AlarmClock&) = delete;

    // Alarms due at the same time fire in the order they were scheduled.
    AlarmId Schedule(std::uint64_t when, Callback callback);
    // Does not wait for a callback that is running now; a driver guards against that itself.
    void Cancel(AlarmId id);
    void CancelAll();

    // Simulated time.
    std::optional<std::uint64_t> Earliest() const;
    // Fires, one at a time and in order, every alarm due at or before `now`, including the
    // ones that firing schedules for times up to `now`.
    void FireDue(std::uint64_t now);

    // Real time: a thread fires alarms when `now()` reaches them.
    void StartRealTime(std::function<std::uint64_t()> now);
    void Stop();

private:
    struct Key {
        std::uint64_t when;
        AlarmId id;
        bool operator<(const Key& other) const {
            return when != other.when ? when < other.when : id < other.id;
        }
    };
    void RealTimeLoop();

    mutable std::mutex lock_;
    std::map<Key, Callback> alarms_;
    AlarmId nextId_ = 1;
    std::function<std::uint64_t()> now_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace host
