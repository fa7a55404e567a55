// Faults armed in the platform's services, so that every failure branch of the program can be
// reached: "fail the Nth call from now".
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/host/fault_count.h"

namespace host {

enum class FaultPoint {
    EventCreate,
    ThreadCreate,
    HeapAlloc,
    FileOpen,
    FileRead,
    FileWrite,
    FileSeek,
    DeviceOpen,
    DeviceRequest,
    Escape,
    // DirectDraw steps: the failed call answers E_FAIL (0x80004005).
    DdrawCreate,
    DdrawQueryInterface,
    DdrawCooperativeLevel,
    DdrawCreateSurface,
    DdrawGetCaps,
    DdrawUpdateOverlay,
    DdrawLock,
    DdrawUnlock,
    DdrawFlip,
    DdrawRestore,
    // Waveform-audio calls: a failed open answers MMSYSERR_ALLOCATED (4), a failed prepare
    // MMSYSERR_NOMEM (7), every other call MMSYSERR_ERROR (1); the service does not see the call.
    WaveInOpen,
    WaveInPrepare,
    WaveInAddBuffer,
    WaveInStart,
    WaveInReset,
    WaveInUnprepare,
    WaveInClose,
    WaveOutOpen,
    WaveOutPrepare,
    WaveOutWrite,
    WaveOutReset,
    WaveOutUnprepare,
    WaveOutClose,
    kCount
};

class Faults {
public:
    static Faults& Instance();

    // The `nth` call from now (1 = the next one) fails, once. 0 disarms.
    void Arm(FaultPoint point, std::uint32_t nth);
    void Clear();
    // Counts the call; true when this one must fail (and then writes a trace record).
    bool ShouldFail(FaultPoint point);

    static std::string_view Name(FaultPoint point);
    static std::optional<FaultPoint> FromName(std::string_view name);

    // What the bench panel shows of each service: the calls to go until its armed fault fires
    // (0: none armed), and how many of its faults have fired so far.
    struct Standing {
        std::uint32_t callsToGo = 0;
        std::uint64_t fired = 0;
    };
    std::array<Standing, static_cast<std::size_t>(FaultPoint::kCount)> Standings();

private:
    Faults() = default;
    std::mutex lock_;
    std::array<FaultCount<FaultRule::NthCallOnce>, static_cast<std::size_t>(FaultPoint::kCount)>
        armed_{};
    std::array<std::uint64_t, static_cast<std::size_t>(FaultPoint::kCount)> fired_{};
    // How many points are armed; changed under the lock, read without it.
    std::atomic<std::uint32_t> armedPoints_{0};
};

} // namespace host
