/*
 * Serves the audio driver's requests from one table whose rows give a code's direction, its width
 * and the offset of its value in State, so that IoControl checks the shape once and copies bytes
 * without code per request. The constructor publishes the same values as settings, and adds
 * switches that reach past the driver to the wave service and the simulated devices. State, the
 * refused code and the open counters are shared by requests, settings and accessors, and lock_ is
 * held wherever they are used after construction.
 */
#include "platform/host/drivers/audio_driver.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/host/wave/simulated_wave_backend.h"
#include "platform/host/wave/wave_service.h"

namespace host {

namespace {

// A freshly booted phone: the handset paths (the phone starts on hook with the handset), the
// codec's middle volumes, no analog loopback, and the two opaque values cleared.
constexpr AudioDriver::State kBootState = {0, 0, 35, 64, 0, 0, 0};

enum class Direction { Set, Get };

// The width is both the size a request must have and the number of bytes copied at the offset, so
// it has to equal the size of the State member there. A width of 4 on waveInVolume would also
// overwrite waveOutVolume, which follows it directly.
struct Request {
    std::uint32_t code;
    std::string_view name; // the program's
    Direction direction;
    std::size_t width;
    std::size_t offset; // of the value in State
};
// A get row shares its offset with the set row of the same value: what 0x1D0010 stores, 0x1D0011
// gives back. The two routes and the loopback have no get row, so no request reads them back;
// GetState and the settings do.
constexpr Request kRequests[] = {
    {AudioDriver::kSetWaveInRoute, "AUDIO_SET_WAVEIN_ROUTE", Direction::Set, 4,
     offsetof(AudioDriver::State, waveInRoute)},
    {AudioDriver::kSetWaveInVolume, "AUDIO_SET_WAVEIN_VOLUME", Direction::Set, 2,
     offsetof(AudioDriver::State, waveInVolume)},
    {AudioDriver::kGetWaveInVolume, "AUDIO_GET_WAVEIN_VOLUME", Direction::Get, 2,
     offsetof(AudioDriver::State, waveInVolume)},
    {AudioDriver::kSetParam10, "AUDIO_SET_PARAM_10", Direction::Set, 4,
     offsetof(AudioDriver::State, param10)},
    {AudioDriver::kGetParam11, "AUDIO_GET_PARAM_11", Direction::Get, 4,
     offsetof(AudioDriver::State, param10)},
    {AudioDriver::kSetWaveOutRoute, "AUDIO_SET_WAVEOUT_ROUTE", Direction::Set, 4,
     offsetof(AudioDriver::State, waveOutRoute)},
    {AudioDriver::kSetWaveOutVolume, "AUDIO_SET_WAVEOUT_VOLUME", Direction::Set, 2,
     offsetof(AudioDriver::State, waveOutVolume)},
    {AudioDriver::kGetWaveOutVolume, "AUDIO_GET_WAVEOUT_VOLUME", Direction::Get, 2,
     offsetof(AudioDriver::State, waveOutVolume)},
    {AudioDriver::kSetParam17, "AUDIO_SET_PARAM_17", Direction::Set, 4,
     offsetof(AudioDriver::State, param17)},
    {AudioDriver::kGetParam18, "AUDIO_GET_PARAM_18", Direction::Get, 4,
     offsetof(AudioDriver::State, param17)},
    {AudioDriver::kSetAnalogLoopback, "AUDIO_SET_ANALOG_LOOPBACK", Direction::Set, 4,
     offsetof(AudioDriver::State, analogLoopback)},
};

// The result points into the constant table, so it stays valid without a lock. Null means the code
// is not one of the driver's.
const Request* FindRequest(std::uint32_t code) {
    for (const Request& request : kRequests) {
        if (request.code == code) {
            return &request;
        }
    }
    return nullptr;
}

// The file the playback sink writes when a script asks for it, in the working directory.
constexpr const char* kScriptPlaybackFile = "wavplay.pcm";

} // namespace

AudioDriver::AudioDriver() : StreamDriver("WAV1:", "audio"), state_(kBootState) {
    Settings& settings = GetSettings();
    // The member pointer's type is left open because the volumes are 16-bit and the other values
    // 32-bit. lock_ goes along with state_ so that a setting and a request work under the same
    // lock.
    auto field = [&](std::string name, std::int64_t min, std::int64_t max, std::string help,
                     auto State::*member) {
        settings.AddField(std::move(name), min, max, std::move(help), lock_, state_, member);
    };
    field("wave_in_route", INT32_MIN, INT32_MAX, "the wave-in path last set", &State::waveInRoute);
    field("wave_out_route", INT32_MIN, INT32_MAX, "the wave-out path last set",
          &State::waveOutRoute);
    // The bounds are those of the 16-bit member, so a value within them is stored without being
    // cut.
    field("wave_in_volume", INT16_MIN, INT16_MAX, "the input volume, read back signed",
          &State::waveInVolume);
    field("wave_out_volume", INT16_MIN, INT16_MAX, "the output volume, read back signed",
          &State::waveOutVolume);
    field("analog_loopback", 0, UINT32_MAX, "the analog loopback value last set",
          &State::analogLoopback);
    field("param_10", 0, UINT32_MAX, "the value of requests 0x1D0010 and 0x1D0011",
          &State::param10);
    field("param_17", 0, UINT32_MAX, "the value of requests 0x1D0017 and 0x1D0018",
          &State::param17);
    // refused_ is not part of State, so this setting needs its own pair of functions. The setter
    // takes no lock here because RefuseRequests takes it.
    settings.Add(
        "refuse_request", 0, UINT32_MAX, "a request code the driver refuses (0: none)",
        [this](std::int64_t value) { RefuseRequests(static_cast<std::uint32_t>(value)); },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{refused_};
        });
    AddWaveSettings();
}

void AudioDriver::AddWaveSettings() {
    Settings& settings = GetSettings();
    // Whether a device exists is the service's; the rest are the simulated devices' own.
    auto& service = WaveService::Instance();
    auto& wave = SimulatedWaveBackend::Instance();
    // The callbacks outlive this call: direction and present are captured by value, and the two
    // references are to the singletons, not to locals. `present` chooses what the flag switches,
    // true for the device's existence in the service, false for its stall in the simulated
    // backend.
    auto flag = [&](std::string name, std::string help, WaveDirection direction, bool present) {
        settings.Add(
            std::move(name), 0, 1, std::move(help),
            [&service, &wave, direction, present](std::int64_t value) {
                if (present) {
                    service.SetPresent(direction, value != 0);
                } else {
                    wave.SetStalled(direction, value != 0);
                }
            },
            [&service, &wave, direction, present] {
                return std::int64_t{present ? service.Present(direction) : wave.Stalled(direction)};
            });
    };
    flag("wave_in_present", "whether wave-in device 0 exists", WaveDirection::In, true);
    flag("wave_out_present", "whether the wave-out device exists", WaveDirection::Out, true);
    flag("wave_in_stalled", "1: the wave-in device records nothing", WaveDirection::In, false);
    flag("wave_out_stalled", "1: the wave-out device plays nothing", WaveDirection::Out, false);
    // Each capture setting reads the whole CaptureSettings, changes one member and sets it again,
    // so choosing a source keeps the tone's frequency and level.
    settings.Add(
        "capture_source", 0, 3, "0 tone, 1 silence, 2 frame counter, 3 the file wavsrc.wav",
        [&wave](std::int64_t value) {
            CaptureSettings capture = wave.Capture();
            // The number becomes the enumerator by a plain cast, so the help text above and
            // CaptureKind must keep the same numbering.
            capture.kind = static_cast<CaptureKind>(value);
            wave.SetCapture(capture);
        },
        [&wave] { return static_cast<std::int64_t>(wave.Capture().kind); });
    settings.Add(
        "tone_hz", 1, 20000, "the capture tone's frequency",
        [&wave](std::int64_t value) {
            CaptureSettings capture = wave.Capture();
            capture.toneHz = static_cast<std::uint32_t>(value);
            wave.SetCapture(capture);
        },
        [&wave] { return std::int64_t{wave.Capture().toneHz}; });
    settings.Add(
        "tone_level", 0, 32767, "the capture tone's peak in 16-bit units",
        [&wave](std::int64_t value) {
            CaptureSettings capture = wave.Capture();
            capture.toneLevel = static_cast<std::uint32_t>(value);
            wave.SetCapture(capture);
        },
        [&wave] { return std::int64_t{wave.Capture().toneLevel}; });
    // 100 is the format's own rate; 200 gets through a second of sound in half a second.
    settings.Add(
        "wave_speed", 1, 10000, "percent of the format's byte rate the devices run at",
        [&wave](std::int64_t value) { wave.SetSpeedPercent(static_cast<std::uint32_t>(value)); },
        [&wave] { return std::int64_t{wave.SpeedPercent()}; });
    // The flag reads back 1 for whatever playback file the backend has, not only for the one named
    // here.
    settings.Add(
        "playback_file", 0, 1, "1: what the wave-out device plays goes to wavplay.pcm",
        [&wave](std::int64_t value) {
            wave.SetPlaybackFile(value != 0 ? kScriptPlaybackFile : "");
        },
        [&wave] { return std::int64_t{!wave.PlaybackFile().empty()}; });
}

// This body puts back only what the driver itself holds; the values behind the wave settings live
// in the service and the simulated backend.
void AudioDriver::Reset() {
    StreamDriver::Reset();
    std::lock_guard guard(lock_);
    state_ = kBootState;
    refused_ = 0;
    opens_ = 0;
    lastOpenAccess_ = 0;
    lastOpenShareMode_ = 0;
}

bool AudioDriver::Open(std::uint32_t access, std::uint32_t shareMode) {
    std::lock_guard guard(lock_);
    // An open refused because the device is absent is not counted and leaves the last access and
    // share mode as they were.
    if (!present_) {
        return false;
    }
    ++opens_;
    lastOpenAccess_ = access;
    lastOpenShareMode_ = shareMode;
    return true;
}

bool AudioDriver::IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out) {
    const Request* request = FindRequest(code);
    if (request == nullptr) {
        return false;
    }
    // A set request must bring exactly its width and ask for no output, a get request the reverse:
    // kSetWaveInVolume with 2 bytes in and none out passes, with 4 bytes in it is refused. Only
    // the constant table is read here, so no lock is needed yet.
    const bool shaped = request->direction == Direction::Set
                            ? in.size() == request->width && out.empty()
                            : in.empty() && out.size() == request->width;
    std::lock_guard guard(lock_);
    // refused_ at 0 refuses nothing, because code 0 is not in the table and has already been
    // turned away above.
    if (!shaped || code == refused_) {
        return false;
    }
    // Both sides are little-endian, so the value's bytes are copied as they are.
    auto* value = reinterpret_cast<std::uint8_t*>(&state_) + request->offset;
    // The width from the table picks how much of State is touched. The bytes 23 00 sent to
    // kSetWaveInVolume make waveInVolume 35, and FF FF is read back as -1.
    if (request->direction == Direction::Set) {
        std::memcpy(value, in.data(), request->width);
    } else {
        std::memcpy(out.data(), value, request->width);
    }
    return true;
}

std::string_view AudioDriver::RequestName(std::uint32_t code) const {
    const Request* request = FindRequest(code);
    return request != nullptr ? request->name : std::string_view{};
}

// The list follows the table's order and includes a code that is being refused.
std::vector<NamedRequest> AudioDriver::NamedRequests() const {
    std::vector<NamedRequest> named;
    for (const Request& request : kRequests) {
        named.push_back({request.code, request.name});
    }
    return named;
}

// Returns a copy made under the lock, so all its values belong to the same moment.
AudioDriver::State AudioDriver::GetState() {
    std::lock_guard guard(lock_);
    return state_;
}

// Replaces every value at once without checking ranges; the refused code and the open counters
// stay.
void AudioDriver::SetState(const State& state) {
    std::lock_guard guard(lock_);
    state_ = state;
}

// There is room for one code only, so naming a second one lets the first through again.
void AudioDriver::RefuseRequests(std::uint32_t code) {
    std::lock_guard guard(lock_);
    refused_ = code;
}

// Counts the opens that succeeded since construction or the last Reset.
std::uint32_t AudioDriver::Opens() {
    std::lock_guard guard(lock_);
    return opens_;
}

// Zero until an open succeeds after construction or a Reset, which a program's own access of 0
// would look like too; Opens tells the two apart.
std::uint32_t AudioDriver::LastOpenAccess() {
    std::lock_guard guard(lock_);
    return lastOpenAccess_;
}

std::uint32_t AudioDriver::LastOpenShareMode() {
    std::lock_guard guard(lock_);
    return lastOpenShareMode_;
}

} // namespace host
