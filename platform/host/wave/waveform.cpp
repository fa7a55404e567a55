// The waveform-audio calls of platform/waveform.h: each converts its arguments, gives an armed
// fault its turn, lets the service behave and writes one trace record with the result.
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/faults.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/trace.h"
#include "platform/host/wave/wave_buffer_numbers.h"
#include "platform/host/wave/wave_service.h"
#include "platform/waveform.h"

namespace host {

namespace {

// The platform's numbers for buffer addresses (see WAVEHDR). A number is an index plus one;
// entries are never removed, so a stale number can only name the address it was given for.
class BufferNumbers {
public:
    // The object is allocated once and never deleted, so numbers can still be looked up while
    // other statics are being destroyed at exit. The language makes the first call safe to race
    // from several threads.
    static BufferNumbers& Instance() {
        static BufferNumbers* instance = new BufferNumbers();
        return *instance;
    }
    // Gives an address the same number each time it is asked for: the first new address gets 1,
    // the next gets 2, and asking again for the first gives 1 without adding an entry. Memory that
    // is freed and handed out again at the same address therefore keeps its old number. The result
    // is 0 for null.
    DWORD NumberOf(void* address) {
        if (address == nullptr) {
            return 0;
        }
        std::lock_guard guard(lock_);
        const auto found = numbers_.find(address);
        if (found != numbers_.end()) {
            return found->second;
        }
        // Keeps the count within a DWORD: the highest number given out is 0xFFFFFFFE. Once the
        // table is full, a new address gets 0, the same answer as null, while addresses already
        // known still get their numbers.
        if (addresses_.size() >= 0xFFFFFFFEu) {
            return 0;
        }
        // The address goes in first, so the size after the push is its index plus one, which is
        // what AddressOf undoes.
        addresses_.push_back(address);
        const auto number = static_cast<DWORD>(addresses_.size());
        numbers_.emplace(address, number);
        return number;
    }
    // The inverse of NumberOf. Zero and numbers not yet given out yield null. The lock is needed
    // for reading too, because a push from another thread can move the vector's storage.
    LPSTR AddressOf(DWORD number) {
        if (number == 0) {
            return nullptr;
        }
        std::lock_guard guard(lock_);
        return number <= addresses_.size() ? static_cast<LPSTR>(addresses_[number - 1]) : nullptr;
    }

private:
    BufferNumbers() = default;
    std::mutex lock_;
    std::unordered_map<void*, DWORD> numbers_;
    std::vector<void*> addresses_;
};

// What a faulted call answers: a busy device for an open, no memory for a prepare, a plain
// error for the rest.
constexpr MMRESULT kFaultedOpen = MMSYSERR_ALLOCATED;
constexpr MMRESULT kFaultedPrepare = MMSYSERR_NOMEM;
constexpr MMRESULT kFaultedCall = MMSYSERR_ERROR;

// WAVE_MAPPER is an unsigned value, so std::to_string would print it as 4294967295 rather than -1.
std::string DeviceText(UINT deviceId) {
    return deviceId == WAVE_MAPPER ? "-1" : std::to_string(deviceId);
}

// Only the callback type bits are shown; other open flags, such as WAVE_FORMAT_QUERY, leave no
// mark in the trace. A type other than event or null is written in hex, which takes at most 11
// characters with its terminator and so fits the buffer.
std::string CallbackText(DWORD flags) {
    switch (flags & CALLBACK_TYPEMASK) {
    case CALLBACK_EVENT:
        return "event";
    case CALLBACK_NULL:
        return "null";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(flags & CALLBACK_TYPEMASK));
        return text;
    }
    }
}

// `arguments` brings its own leading space or is empty, so a successful start reads "wave
// waveInStart -> 0".
void Record(const std::string& call, const std::string& arguments, MMRESULT result) {
    Trace::Instance().Record("wave " + call + arguments + " -> " + std::to_string(result));
}

// The service knows devices by 32-bit values, not pointers. The const_cast is only for ToValue's
// parameter; nothing is written through the handle here.
std::uint32_t HandleValue(const void* handle) {
    return ToValue(const_cast<void*>(handle));
}

// `handle` receives the open device's handle value, or 0.
MMRESULT OpenCall(WaveDirection direction, const char* call, FaultPoint fault, bool wantsHandle,
                  std::uint32_t& handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                  DWORD flags) {
    // Built before the fault is considered, so a faulted open is traced with the same arguments as
    // a real one.
    const std::string arguments = " dev=" + DeviceText(deviceId) +
                                  " fmt=" + HexBytes(format, sizeof(WAVEFORMATEX)) +
                                  " cb=" + CallbackText(flags);
    // The service is reached only when no fault fires, so a faulted open leaves the device as it
    // was. A caller that gave no place for the handle is passed on as null, leaving the service to
    // decide what that means.
    handle = 0;
    MMRESULT result = kFaultedOpen;
    if (!Faults::Instance().ShouldFail(fault)) {
        result = WaveService::Instance().Open(direction, deviceId, format, callback, flags,
                                              wantsHandle ? &handle : nullptr);
    }
    // Whatever the service may have stored, a failure reports handle 0, and the callers copy that
    // value out.
    if (result != MMSYSERR_NOERROR) {
        handle = 0;
    }
    Record(call, arguments, result);
    return result;
}

enum class HeaderCall { Prepare, Submit, Unprepare };

// The shared path of the six header calls. `kind` picks the service method and whether the trace
// shows a length; `faulted` is the answer if the fault fires.
MMRESULT HeaderCallOn(WaveDirection direction, HeaderCall kind, const char* call, FaultPoint fault,
                      MMRESULT faulted, const void* device, LPWAVEHDR header, UINT headerSize) {
    auto& service = WaveService::Instance();
    const std::uint32_t handle = HandleValue(device);
    WaveService::Outcome outcome{faulted, std::nullopt};
    // The fault is asked about before the size is checked, so it can fire even on a call that
    // would have been refused anyway. The header is then only looked up for the trace, not
    // prepared, queued or unprepared.
    if (Faults::Instance().ShouldFail(fault)) {
        outcome.header = service.HeaderNumber(direction, handle, header);
    } else if (header != nullptr && headerSize != sizeof(WAVEHDR)) {
        // A wrong structure size is refused without reaching the service's own call. A null header
        // skips this check whatever its size, and the service gives the result.
        outcome = {MMSYSERR_INVALPARAM, service.HeaderNumber(direction, handle, header)};
    } else if (kind == HeaderCall::Prepare) {
        outcome = service.Prepare(direction, handle, header);
    } else if (kind == HeaderCall::Submit) {
        outcome = service.Submit(direction, handle, header);
    } else {
        outcome = service.Unprepare(direction, handle, header);
    }
    // A null header is traced as "-" and one the device has no number for as "?". A submit of
    // header 3 with 8,820 bytes gives " hdr=3 len=8820"; an unprepare leaves the length out.
    std::string arguments = " hdr=";
    arguments += header == nullptr ? "-" : outcome.header ? std::to_string(*outcome.header) : "?";
    if (kind != HeaderCall::Unprepare) {
        arguments += " len=";
        arguments += header == nullptr ? "-" : std::to_string(header->dwBufferLength);
    }
    Record(call, arguments, outcome.result);
    return outcome.result;
}

template <class Action>
MMRESULT PlainCall(const char* call, FaultPoint fault, Action action) {
    // `action` runs at most once and only without a fault, so a faulted start, reset or close
    // changes nothing on the device. It runs before this function returns, which is why the
    // callers' lambdas may capture by reference.
    const MMRESULT result = Faults::Instance().ShouldFail(fault) ? kFaultedCall : action();
    Record(call, "", result);
    return result;
}

} // namespace

} // namespace host

using host::FaultPoint;
using host::WaveDirection;
using host::WaveService;

// The address serves only as a key and is not read through, so dropping const is harmless.
DWORD WaveBufferNumber(const void* address) {
    return host::BufferNumbers::Instance().NumberOf(const_cast<void*>(address));
}

LPSTR WaveBufferAddress(DWORD number) {
    return host::BufferNumbers::Instance().AddressOf(number);
}

WAVEHDR::DataPointer& WAVEHDR::DataPointer::operator=(LPSTR address) {
    number = WaveBufferNumber(address);
    return *this;
}

WAVEHDR::DataPointer::operator LPSTR() const {
    return WaveBufferAddress(number);
}

MMRESULT waveInOpen(LPHWAVEIN waveIn, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR, DWORD flags) {
    std::uint32_t handle = 0;
    // The handle goes to a local first, so the program's variable is written once, after the
    // outcome is known. The unnamed callback instance argument is ignored.
    const MMRESULT result =
        host::OpenCall(WaveDirection::In, "waveInOpen", FaultPoint::WaveInOpen, waveIn != nullptr,
                       handle, deviceId, format, callback, flags);
    // A failed open leaves no stale value behind for the program to use.
    if (waveIn != nullptr && (flags & WAVE_FORMAT_QUERY) == 0) {
        *waveIn = reinterpret_cast<HWAVEIN>(host::ToHandle(handle));
    }
    return result;
}

MMRESULT waveInPrepareHeader(HWAVEIN waveIn, LPWAVEHDR header, UINT headerSize) {
    return host::HeaderCallOn(WaveDirection::In, host::HeaderCall::Prepare, "waveInPrepareHeader",
                              FaultPoint::WaveInPrepare, host::kFaultedPrepare, waveIn, header,
                              headerSize);
}

MMRESULT waveInAddBuffer(HWAVEIN waveIn, LPWAVEHDR header, UINT headerSize) {
    return host::HeaderCallOn(WaveDirection::In, host::HeaderCall::Submit, "waveInAddBuffer",
                              FaultPoint::WaveInAddBuffer, host::kFaultedCall, waveIn, header,
                              headerSize);
}

// Takes no direction because only wave-in has a start; wave-out plays as soon as it is fed.
MMRESULT waveInStart(HWAVEIN waveIn) {
    return host::PlainCall("waveInStart", FaultPoint::WaveInStart, [&] {
        return WaveService::Instance().Start(host::HandleValue(waveIn));
    });
}

// When the fault fires, the queued headers stay with the device, since Stop is not called.
MMRESULT waveInReset(HWAVEIN waveIn) {
    return host::PlainCall("waveInReset", FaultPoint::WaveInReset, [&] {
        return WaveService::Instance().Stop(WaveDirection::In, host::HandleValue(waveIn));
    });
}

// After a faulted unprepare the service still counts the header as prepared, so the program can
// call again.
MMRESULT waveInUnprepareHeader(HWAVEIN waveIn, LPWAVEHDR header, UINT headerSize) {
    return host::HeaderCallOn(WaveDirection::In, host::HeaderCall::Unprepare,
                              "waveInUnprepareHeader", FaultPoint::WaveInUnprepare,
                              host::kFaultedCall, waveIn, header, headerSize);
}

MMRESULT waveInClose(HWAVEIN waveIn) {
    return host::PlainCall("waveInClose", FaultPoint::WaveInClose, [&] {
        return WaveService::Instance().Close(WaveDirection::In, host::HandleValue(waveIn));
    });
}

MMRESULT waveOutOpen(LPHWAVEOUT waveOut, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR, DWORD flags) {
    std::uint32_t handle = 0;
    const MMRESULT result =
        host::OpenCall(WaveDirection::Out, "waveOutOpen", FaultPoint::WaveOutOpen,
                       waveOut != nullptr, handle, deviceId, format, callback, flags);
    // As for wave-in, a failed open stores the handle made from 0, while a format query leaves the
    // program's variable alone whatever the result.
    if (waveOut != nullptr && (flags & WAVE_FORMAT_QUERY) == 0) {
        *waveOut = reinterpret_cast<HWAVEOUT>(host::ToHandle(handle));
    }
    return result;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT headerSize) {
    return host::HeaderCallOn(WaveDirection::Out, host::HeaderCall::Prepare, "waveOutPrepareHeader",
                              FaultPoint::WaveOutPrepare, host::kFaultedPrepare, waveOut, header,
                              headerSize);
}

// A faulted write does not queue the header, so the program must not wait for this call to finish
// it.
MMRESULT waveOutWrite(HWAVEOUT waveOut, LPWAVEHDR header, UINT headerSize) {
    return host::HeaderCallOn(WaveDirection::Out, host::HeaderCall::Submit, "waveOutWrite",
                              FaultPoint::WaveOutWrite, host::kFaultedCall, waveOut, header,
                              headerSize);
}

// Shares Stop with waveInReset; the direction decides which device's queue is handed back.
MMRESULT waveOutReset(HWAVEOUT waveOut) {
    return host::PlainCall("waveOutReset", FaultPoint::WaveOutReset, [&] {
        return WaveService::Instance().Stop(WaveDirection::Out, host::HandleValue(waveOut));
    });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT headerSize) {
    return host::HeaderCallOn(WaveDirection::Out, host::HeaderCall::Unprepare,
                              "waveOutUnprepareHeader", FaultPoint::WaveOutUnprepare,
                              host::kFaultedCall, waveOut, header, headerSize);
}

// A faulted close leaves the device open and its handle valid for another attempt.
MMRESULT waveOutClose(HWAVEOUT waveOut) {
    return host::PlainCall("waveOutClose", FaultPoint::WaveOutClose, [&] {
        return WaveService::Instance().Close(WaveDirection::Out, host::HandleValue(waveOut));
    });
}
