// The display driver, as far as the program reaches it: escapes through the screen's device
// context. It holds the blending, backlight, VPSS and power-source state that the escapes read
// and set, and the hardware resizer.
//
// Every escape has a fixed input and output width (kCatalogue). An escape with another width,
// or a code the driver does not know, is refused: nothing happens, nothing is written and the
// answer is 0, as for any escape the driver cannot serve. Each escape's answer can be set
// ("<name>_result"): a value above 0 is the answer of an escape the driver carries out, 0 or
// below is answered without acting. The power-source escape's answer is the power source.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/host/alarm_clock.h"
#include "platform/host/drivers/settings.h"
#include "platform/host/drivers/uyvy_scaler.h"

namespace host {

class EventObject;

class DisplayDriver {
public:
    enum class EscapeId : std::size_t {
        ResizerInit,
        ResizerStart,
        ResizerDeinit,
        SetBacklightLevel,
        GetBacklightLevel,
        SetBacklight,
        SetVpss,
        GetPowerSource,
        VideoNotify,
        SetColorKey,
        GetColorKey,
        SetTransparency,
        GetTransparency,
        SetBlendRatio,
        GetBlendRatio,
        kCount
    };

    struct EscapeInfo {
        EscapeId escape;
        std::uint32_t code;
        std::string_view
            name; // the program's: "DISPLAY_SET_BACKLIGHT"; settings use "set_backlight"
        std::uint32_t inputSize;
        std::uint32_t outputSize;
    };
    static constexpr std::array<EscapeInfo, static_cast<std::size_t>(EscapeId::kCount)> kCatalogue =
        {{
            {EscapeId::ResizerInit, 4, "DISPLAY_RESIZER_INIT", 24, 4},
            {EscapeId::ResizerStart, 5, "DISPLAY_RESIZER_START", 20, 0},
            {EscapeId::ResizerDeinit, 6, "DISPLAY_RESIZER_DEINIT", 20, 0},
            {EscapeId::SetBacklightLevel, 100012, "DISPLAY_SET_BACKLIGHT_LEVEL", 4, 0},
            {EscapeId::GetBacklightLevel, 100013, "DISPLAY_GET_BACKLIGHT_LEVEL", 0, 4},
            {EscapeId::SetBacklight, 100018, "DISPLAY_SET_BACKLIGHT", 4, 0},
            {EscapeId::SetVpss, 100019, "DISPLAY_SET_VPSS", 4, 0},
            {EscapeId::GetPowerSource, 100021, "DISPLAY_GET_POWER_SOURCE", 0, 0},
            {EscapeId::VideoNotify, 100022, "DISPLAY_VIDEO_NOTIFY", 0, 0},
            {EscapeId::SetColorKey, 100023, "DISPLAY_SET_COLOR_KEY", 4, 0},
            {EscapeId::GetColorKey, 100024, "DISPLAY_GET_COLOR_KEY", 0, 4},
            {EscapeId::SetTransparency, 100025, "DISPLAY_SET_TRANSPARENCY", 4, 0},
            {EscapeId::GetTransparency, 100026, "DISPLAY_GET_TRANSPARENCY", 0, 4},
            {EscapeId::SetBlendRatio, 100027, "DISPLAY_SET_BLEND_RATIO", 1, 0},
            {EscapeId::GetBlendRatio, 100028, "DISPLAY_GET_BLEND_RATIO", 0, 1},
        }};
    static const EscapeInfo* FindEscape(std::uint32_t code);
    // The program's name of escape `code`; empty for one the driver does not know.
    static std::string_view EscapeName(std::uint32_t code);
    static constexpr const EscapeInfo& Info(EscapeId escape) {
        return kCatalogue[static_cast<std::size_t>(escape)];
    }

    // What the escapes read and set. Values are kept exactly as they were sent or set, odd ones
    // included (a transparency flag of 5, a blend ratio of 9): reading them back is the point.
    struct State {
        std::uint32_t transparency;
        std::uint8_t blendRatio;
        std::uint32_t colorKey; // 0x00BBGGRR
        std::uint32_t backlight;
        std::uint32_t backlightLevel;
        std::uint32_t vpss;
        std::int32_t powerSource; // the power-source escape's answer: 1 DC, else PoE
        std::uint32_t videoNotifications;
    };

    struct ResizerInfo {
        bool open;
        std::uint32_t handle;
        std::uint32_t sourceWidth;
        std::uint32_t sourceHeight;
        std::uint32_t destinationWidth;
        std::uint32_t destinationHeight;
        std::uint32_t eventHandle; // as the initialise record carried it
        bool busy;                 // a started resize has not signalled yet
        std::uint32_t starts;      // accepted starts since the channel opened
        std::uint32_t completions; // completion signals since the channel opened
    };

    // The resizer channel's records.
    static constexpr std::size_t kInitRecordSize = 24;
    static constexpr std::size_t kStartRecordSize = 20;
    static constexpr std::size_t kDeinitRecordSize = 20;
    // Handles of resizer channels: recognisable in a log, never 0.
    static constexpr std::uint32_t kFirstResizerHandle = 0x52530001;

    DisplayDriver();
    virtual ~DisplayDriver();
    DisplayDriver(const DisplayDriver&) = delete;
    DisplayDriver& operator=(const DisplayDriver&) = delete;

    Settings& GetSettings() { return settings_; }
    virtual void Reset();
    // The driver's integer answer to one escape; `out` is the caller's whole output buffer.
    virtual int Escape(std::uint32_t code, std::span<const std::uint8_t> in,
                       std::span<std::uint8_t> out);

    // ---- state, for tests and the screen compositor -----------------------------------------
    State GetState();
    void SetState(const State& state);
    ResizerInfo Resizer();

    // ---- answers ------------------------------------------------------------------------------
    void SetResult(EscapeId escape, int result);
    int Result(EscapeId escape);
    // The next `count` escapes of this kind answer `result` without acting, before the set result.
    void ArmResult(EscapeId escape, int result, std::uint32_t count = 1);
    // Milliseconds from an accepted resizer start to its completion signal, on the shared clock.
    void SetResizerDelay(std::uint32_t milliseconds);

protected:
    std::mutex lock_; // guards everything below

private:
    struct Channel {
        std::uint32_t handle;
        std::shared_ptr<EventObject> event;
        std::uint32_t eventHandle;
        UyvyScaler scaler;
        std::uint64_t pendingJob; // 0: idle
        std::optional<AlarmClock::AlarmId> alarm;
        std::uint32_t starts;
        std::uint32_t completions;
    };

    void AddSettings();
    void ResetLocked();
    // Each returns whether the escape was carried out; false refuses it (answer 0).
    bool Carry(EscapeId escape, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool ResizerInit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    bool ResizerStart(std::span<const std::uint8_t> in);
    bool ResizerDeinit(std::span<const std::uint8_t> in);
    void CloseChannel();
    void OnResizeDone(std::uint64_t job);

    State state_{};
    std::array<int, static_cast<std::size_t>(EscapeId::kCount)> results_{};
    std::array<std::deque<int>, static_cast<std::size_t>(EscapeId::kCount)> armed_{};
    int escapeResult_ = 1; // what escape_result was last set to
    std::uint32_t resizerDelayMs_ = 0;
    std::optional<Channel> channel_;
    std::uint32_t nextResizerHandle_ = kFirstResizerHandle;
    std::uint64_t nextJob_ = 1;
    Settings settings_;
};

} // namespace host
