// The audio driver "WAV1:": the phone's codec paths, volumes and analog loopback, set and read
// through eleven device control requests, each carrying one bare little-endian value.
//
// Codes are 0x1D0000 (the sound device type) plus a running number from 0x0D to 0x19, without
// 0x14 and 0x15. A set request passes exactly the value's width as input and no output; a get
// request passes no input and exactly the value's width as output. Anything else is refused, as
// is every code outside the set.
//
// The bench's settings (group "audio") also reach the waveform-audio service behind the same
// codec: its capture source, its playback file, its devices' presence and pace.
#pragma once

#include <cstdint>
#include <span>

#include "platform/host/drivers/stream_driver.h"

namespace host {

class AudioDriver final : public StreamDriver {
public:
    static constexpr std::uint32_t kSetWaveInRoute = 0x1D000D;    // 4 bytes in
    static constexpr std::uint32_t kSetWaveInVolume = 0x1D000E;   // 2 bytes in
    static constexpr std::uint32_t kGetWaveInVolume = 0x1D000F;   // 2 bytes out, signed
    static constexpr std::uint32_t kSetParam10 = 0x1D0010;        // 4 bytes in
    static constexpr std::uint32_t kGetParam11 = 0x1D0011;        // 4 bytes out: what 0x10 set
    static constexpr std::uint32_t kSetWaveOutRoute = 0x1D0012;   // 4 bytes in
    static constexpr std::uint32_t kSetWaveOutVolume = 0x1D0013;  // 2 bytes in
    static constexpr std::uint32_t kGetWaveOutVolume = 0x1D0016;  // 2 bytes out, signed
    static constexpr std::uint32_t kSetParam17 = 0x1D0017;        // 4 bytes in
    static constexpr std::uint32_t kGetParam18 = 0x1D0018;        // 4 bytes out: what 0x17 set
    static constexpr std::uint32_t kSetAnalogLoopback = 0x1D0019; // 4 bytes in: 1 on, 0 off

    // What the driver holds. The routes and the loopback are kept as the 32-bit values the
    // program sent, the volumes as signed 16-bit values.
    struct State {
        std::int32_t waveInRoute;
        std::int32_t waveOutRoute;
        std::int16_t waveInVolume;
        std::int16_t waveOutVolume;
        std::uint32_t analogLoopback;
        std::uint32_t param10;
        std::uint32_t param17;
    };

    AudioDriver();

    void Reset() override;
    bool Open(std::uint32_t access, std::uint32_t shareMode) override;
    bool IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out) override;
    std::string_view RequestName(std::uint32_t code) const override;
    std::vector<NamedRequest> NamedRequests() const override;

    State GetState();
    void SetState(const State& state);
    // Every request with `code` is refused until another code (0: none) is named.
    void RefuseRequests(std::uint32_t code);
    std::uint32_t Opens();
    std::uint32_t LastOpenAccess();
    std::uint32_t LastOpenShareMode();

private:
    void AddWaveSettings();

    // All guarded by lock_.
    State state_;
    std::uint32_t refused_ = 0;
    std::uint32_t opens_ = 0;
    std::uint32_t lastOpenAccess_ = 0;
    std::uint32_t lastOpenShareMode_ = 0;
};

} // namespace host
