/*
 * Answers the display driver's escape calls on the host: Escape looks the code up in a catalogue,
 * checks the buffer sizes, then gives a queued answer, a configured one, or carries the request
 * out on the held state. The hardware resizer is modelled as a single channel that is initialised,
 * started once or repeatedly, and de-initialised. A start scales the picture at once, and a
 * scheduler alarm later signals the channel's event. Settings, escapes and the alarm share the
 * state, the answers and the channel under one lock, which Escape holds while a request is carried
 * out.
 */
#include "platform/host/drivers/display_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/drivers/request_bytes.h"
#include "platform/host/drivers/request_names.h"
#include "platform/host/kernel/event.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/memory_window.h"
#include "platform/host/trace.h"

namespace host {

namespace {

// The trace writes the display driver's numbers with eight hexadecimal digits.
constexpr int kTraceDigits = 8;
// A freshly booted phone: both layers visible half and half, so that video and the menu can be
// seen together; the colour key the program itself starts from; backlight on at a comfortable
// level; video processing on; powered from the bench's DC supply.
constexpr DisplayDriver::State kBootState = {
    /*transparency=*/0,
    /*blendRatio=*/4,
    /*colorKey=*/0x007F7F7F,
    /*backlight=*/1,
    /*backlightLevel=*/80,
    /*vpss=*/1,
    /*powerSource=*/1,
    /*videoNotifications=*/0,
};
// A hardware resize of one 720 x 480 frame takes a few milliseconds.
constexpr std::uint32_t kDefaultResizerDelayMs = 5;
// The resizer reads and writes UYVY, which the initialise record's zero word selects.
constexpr std::uint32_t kFormatUyvy = 0;
// UYVY packs two pixels into four bytes, so a row of 720 pixels takes 1440 bytes.
constexpr std::uint32_t kBytesPerPixel = 2;

void Record(const std::string& body) {
    Trace::Instance().Record("display " + body);
}

// Whether `rows` rows of `rowBytes` bytes, `pitch` apart from `address`, lie in one live block
// of the memory window: the resizer only touches memory the platform handed out.
bool InWindow(std::uint32_t address, std::uint32_t pitch, std::uint32_t rows,
              std::uint32_t rowBytes) {
    // A pitch below the row width would make rows overlap and the span below come out too short.
    if (address == 0 || pitch < rowBytes) {
        return false;
    }
    // The last row counts only its own bytes, not a full pitch: 480 rows of 1440 bytes at pitch
    // 2048 need 2048 * 479 + 1440 = 982432 bytes. `rows` must be at least 1, because `rows - 1` is
    // unsigned.
    const std::size_t span = std::size_t{pitch} * (rows - 1) + rowBytes;
    return MemoryWindow::Instance().ContainsLive(address, span);
}

} // namespace

// Null means the code is not in the catalogue; callers must test for it. A found entry points into
// the catalogue itself, so nobody frees it.
const DisplayDriver::EscapeInfo* DisplayDriver::FindEscape(std::uint32_t code) {
    for (const EscapeInfo& info : kCatalogue) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

std::string_view DisplayDriver::EscapeName(std::uint32_t code) {
    const EscapeInfo* info = FindEscape(code);
    return info != nullptr ? info->name : std::string_view{};
}

// ResetLocked runs here without the lock, since no other thread can have the object yet.
DisplayDriver::DisplayDriver() {
    ResetLocked();
    AddSettings();
}

DisplayDriver::~DisplayDriver() = default;

void DisplayDriver::AddSettings() {
    // Taking the member pointer as `auto` lets fields of different widths, such as the one-byte
    // blend ratio and the 32-bit colour key, share one registration.
    auto field = [this](std::string name, std::int64_t min, std::int64_t max, std::string help,
                        auto State::*member) {
        settings_.AddField(std::move(name), min, max, std::move(help), lock_, state_, member);
    };
    field("transparency", 0, 0xFFFFFFFF, "the transparency flag; 0 off, any other value on",
          &State::transparency);
    field("blend_ratio", 0, 255, "the blend ratio byte, 0 full video to 7 full OSD",
          &State::blendRatio);
    field("color_key", 0, 0xFFFFFFFF, "the colour key, 0x00BBGGRR", &State::colorKey);
    field("backlight", 0, 0xFFFFFFFF, "the backlight flag; 1 on, 0 off", &State::backlight);
    field("backlight_level", 0, 0xFFFFFFFF, "the backlight level, 0 to 100",
          &State::backlightLevel);
    field("vpss", 0, 0xFFFFFFFF, "the video processing flag; 1 on, 0 off", &State::vpss);
    // The power source is read and written through the answer table rather than `state_`, because
    // that table is what the escape replies from.
    settings_.Add(
        "power_source", INT32_MIN, INT32_MAX, "the power-source answer: 1 DC, anything else PoE",
        [this](std::int64_t value) {
            SetResult(EscapeId::GetPowerSource, static_cast<int>(value));
        },
        [this] { return std::int64_t{Result(EscapeId::GetPowerSource)}; });
    settings_.Add(
        "resizer_delay_ms", 0, 600000, "ms from a resizer start to its completion signal",
        [this](std::int64_t value) { SetResizerDelay(static_cast<std::uint32_t>(value)); },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{resizerDelayMs_};
        });
    settings_.Add(
        "escape_result", INT32_MIN, INT32_MAX, "the answer to every escape",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            escapeResult_ = static_cast<int>(value);
            // This overwrites every single answer, the power source included, so setting 0 also
            // makes the power source read as PoE. Queued answers stay and still go first. The
            // getter gives the last value set here, even if single answers were changed
            // afterwards.
            results_.fill(escapeResult_);
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{escapeResult_};
        });
    for (const EscapeInfo& info : kCatalogue) {
        if (info.escape == EscapeId::GetPowerSource) {
            continue; // its answer is power_source
        }
        const EscapeId escape = info.escape;
        settings_.Add(
            SettingsNameOf(info.name) + "_result", INT32_MIN, INT32_MAX,
            "above 0: the answer when carried out; 0 or below: answered without acting",
            [this, escape](std::int64_t value) { SetResult(escape, static_cast<int>(value)); },
            [this, escape] { return std::int64_t{Result(escape)}; });
    }
}

void DisplayDriver::Reset() {
    std::lock_guard guard(lock_);
    ResetLocked();
}

// The caller holds the lock, except in the constructor. The channel is closed first so that a
// pending alarm is cancelled before the rest returns to boot values.
void DisplayDriver::ResetLocked() {
    CloseChannel();
    state_ = kBootState;
    // An answer of 1 means "carry it out and report 1". The power source is the exception: its
    // entry is the reply itself, so it is set separately.
    results_.fill(1);
    results_[static_cast<std::size_t>(EscapeId::GetPowerSource)] = kBootState.powerSource;
    for (auto& armed : armed_) {
        armed.clear();
    }
    escapeResult_ = 1;
    resizerDelayMs_ = kDefaultResizerDelayMs;
    // Handles start again from the first, but `nextJob_` is left running, so a completion already
    // under way from before the reset cannot match a job started after it.
    nextResizerHandle_ = kFirstResizerHandle;
}

DisplayDriver::State DisplayDriver::GetState() {
    std::lock_guard guard(lock_);
    State state = state_;
    // `state_.powerSource` can be out of date, as SetResult changes only the answer table. After
    // the setting goes from 1 to 0, `state_` still holds 1 and this line makes the copy say 0.
    state.powerSource = results_[static_cast<std::size_t>(EscapeId::GetPowerSource)];
    return state;
}

void DisplayDriver::SetState(const State& state) {
    std::lock_guard guard(lock_);
    state_ = state;
    // Both places are written so that the escape and GetState agree. The resizer channel, the
    // other answers and the queued ones are untouched.
    results_[static_cast<std::size_t>(EscapeId::GetPowerSource)] = state.powerSource;
}

// A snapshot taken under the lock; without an open channel it is a default ResizerInfo. A pending
// job of 0 stands for an idle resizer.
DisplayDriver::ResizerInfo DisplayDriver::Resizer() {
    std::lock_guard guard(lock_);
    if (!channel_) {
        return ResizerInfo{};
    }
    const Channel& c = *channel_;
    return ResizerInfo{true,
                       c.handle,
                       c.scaler.SourceWidth(),
                       c.scaler.SourceHeight(),
                       c.scaler.DestinationWidth(),
                       c.scaler.DestinationHeight(),
                       c.eventHandle,
                       c.pendingJob != 0,
                       c.starts,
                       c.completions};
}

void DisplayDriver::SetResult(EscapeId escape, int result) {
    std::lock_guard guard(lock_);
    results_[static_cast<std::size_t>(escape)] = result;
}

int DisplayDriver::Result(EscapeId escape) {
    std::lock_guard guard(lock_);
    return results_[static_cast<std::size_t>(escape)];
}

// Queues `count` copies behind those already waiting, and Escape uses up one for each well-formed
// call. Arming SetVpss with 0 twice makes the next two calls return 0 and leave the flag alone;
// the third acts again.
void DisplayDriver::ArmResult(EscapeId escape, int result, std::uint32_t count) {
    std::lock_guard guard(lock_);
    armed_[static_cast<std::size_t>(escape)].insert(armed_[static_cast<std::size_t>(escape)].end(),
                                                    count, result);
}

void DisplayDriver::SetResizerDelay(std::uint32_t milliseconds) {
    // A start reads the delay when it schedules its alarm, so a change here applies from the next
    // start and does not move a pending completion.
    std::lock_guard guard(lock_);
    resizerDelayMs_ = milliseconds;
}

// The answer is chosen in a fixed order: malformed calls give 0, then a queued answer, then the
// configured one. Only a configured answer above 0 lets the request act.
int DisplayDriver::Escape(std::uint32_t code, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> out) {
    const EscapeInfo* info = FindEscape(code);
    if (info == nullptr) {
        Record(std::to_string(code) + " unknown escape");
        return 0;
    }
    // The sizes must match exactly, because Carry and the resizer methods read and write at fixed
    // offsets without checking lengths themselves. A call refused here uses up no queued answer.
    if (in.size() != info->inputSize || out.size() != info->outputSize) {
        Record(std::to_string(code) + " wrong width in=" + std::to_string(in.size()) + " out=" +
               std::to_string(out.size()) + ", expects in=" + std::to_string(info->inputSize) +
               " out=" + std::to_string(info->outputSize));
        return 0;
    }
    std::lock_guard guard(lock_);
    const auto index = static_cast<std::size_t>(info->escape);
    // A queued answer replaces the whole action: even a positive one changes no state and writes
    // nothing to `out`.
    if (!armed_[index].empty()) {
        const int armed = armed_[index].front();
        armed_[index].pop_front();
        return armed;
    }
    const int result = results_[index];
    // This reply is the value itself, not a success flag. Without the early return a configured 1
    // would reach Carry, which has no action for it, and turn into 0.
    if (info->escape == EscapeId::GetPowerSource) {
        return result;
    }
    if (result <= 0) {
        return result;
    }
    // Success returns the configured number, so an answer of 7 gives 7 when the request is carried
    // out and 0 when it is refused.
    return Carry(info->escape, in, out) ? result : 0;
}

// Runs with the lock held by Escape. False means refused, which Escape turns into 0.
bool DisplayDriver::Carry(EscapeId escape, std::span<const std::uint8_t> in,
                          std::span<std::uint8_t> out) {
    switch (escape) {
    case EscapeId::ResizerInit:
        return ResizerInit(in, out);
    case EscapeId::ResizerStart:
        return ResizerStart(in);
    case EscapeId::ResizerDeinit:
        return ResizerDeinit(in);
    case EscapeId::SetBacklightLevel:
        state_.backlightLevel = ReadWord(in, 0);
        return true;
    case EscapeId::GetBacklightLevel:
        WriteWord(out, 0, state_.backlightLevel);
        return true;
    case EscapeId::SetBacklight:
        state_.backlight = ReadWord(in, 0);
        return true;
    case EscapeId::SetVpss:
        state_.vpss = ReadWord(in, 0);
        return true;
    case EscapeId::VideoNotify:
        ++state_.videoNotifications;
        return true;
    case EscapeId::SetColorKey:
        state_.colorKey = ReadWord(in, 0);
        return true;
    case EscapeId::GetColorKey:
        WriteWord(out, 0, state_.colorKey);
        return true;
    case EscapeId::SetTransparency:
        state_.transparency = ReadWord(in, 0);
        return true;
    case EscapeId::GetTransparency:
        WriteWord(out, 0, state_.transparency);
        return true;
    case EscapeId::SetBlendRatio:
        // The ratio is a single byte, unlike the word-sized settings, and is stored without
        // clamping.
        state_.blendRatio = in[0];
        return true;
    case EscapeId::GetBlendRatio:
        out[0] = state_.blendRatio;
        return true;
    case EscapeId::GetPowerSource:
    case EscapeId::kCount:
        break;
    }
    return false;
}

// ---- the resizer -----------------------------------------------------------------------------

bool DisplayDriver::ResizerInit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    // The word at 8 is the format, the one at 20 the event handle, and those at 0, 4, 12 and 16 go
    // to the scaler. All checks come before `channel_` or the handle counter changes, so a refusal
    // leaves both as they were.
    const std::uint32_t eventHandle = ReadWord(in, 20);
    auto refuse = [](const char* why) {
        Record("resizer init refused: " + std::string(why));
        return false;
    };
    // One resizer in the hardware: one channel at a time.
    if (channel_) {
        return refuse("a channel is open");
    }
    if (ReadWord(in, 8) != kFormatUyvy) {
        return refuse("format");
    }
    auto event = FindObjectAs<EventObject>(ToHandle(eventHandle), KernelObject::Kind::Event);
    if (!event) {
        return refuse("no event");
    }
    // Built as a local first, so that a size the scaler rejects leaves no half-made channel open.
    Channel channel{};
    if (!channel.scaler.Configure(ReadWord(in, 0), ReadWord(in, 4), ReadWord(in, 12),
                                  ReadWord(in, 16))) {
        return refuse("size");
    }
    // Counting up gives a reopened channel a new handle, so a start or de-initialise with the
    // previous one is refused.
    channel.handle = nextResizerHandle_++;
    // The channel shares ownership of the event, so the completion can still signal it after the
    // program closes its handle. The handle number is kept for ResizerInfo.
    channel.event = std::move(event);
    channel.eventHandle = eventHandle;
    channel_ = std::move(channel);
    WriteWord(out, 0, channel_->handle);
    return true;
}

bool DisplayDriver::ResizerStart(std::span<const std::uint8_t> in) {
    auto refuse = [](const char* why) {
        Record("resizer start refused: " + std::string(why));
        return false;
    };
    if (!channel_ || ReadWord(in, 0) != channel_->handle) {
        return refuse("no such channel");
    }
    Channel& channel = *channel_;
    // A channel holds one job number and one alarm, so a second start has to wait until
    // OnResizeDone clears the first.
    if (channel.pendingJob != 0) {
        return refuse("busy");
    }
    const UyvyScaler& scaler = channel.scaler;
    const std::uint32_t source = ReadWord(in, 4);
    const std::uint32_t sourcePitch = ReadWord(in, 8);
    const std::uint32_t destination = ReadWord(in, 12);
    const std::uint32_t destinationPitch = ReadWord(in, 16);
    // Both rectangles are checked before scaling because the scaler works on raw pointers. The
    // words after the handle are source address and pitch, then destination address and pitch.
    if (!InWindow(source, sourcePitch, scaler.SourceHeight(),
                  scaler.SourceWidth() * kBytesPerPixel)) {
        return refuse("source memory");
    }
    if (!InWindow(destination, destinationPitch, scaler.DestinationHeight(),
                  scaler.DestinationWidth() * kBytesPerPixel)) {
        return refuse("destination memory");
    }
    // The picture is taken and written at once; only the completion waits for the hardware's
    // time, so memory released meanwhile is never written.
    scaler.Scale(MemoryWindow::PointerTo(source), sourcePitch, MemoryWindow::PointerTo(destination),
                 destinationPitch);
    // The number ties the alarm to this start, so that OnResizeDone can tell a late completion
    // from the current one.
    const std::uint64_t job = nextJob_++;
    channel.pendingJob = job;
    ++channel.starts;
    auto& scheduler = Scheduler::Instance();
    // With the default delay, a start at time 1000 completes at 1005. The alarm is kept in the
    // channel so that CloseChannel can cancel it.
    channel.alarm = scheduler.Alarms().Schedule(scheduler.Now() + resizerDelayMs_,
                                                [this, job] { OnResizeDone(job); });
    return true;
}

void DisplayDriver::OnResizeDone(std::uint64_t job) {
    std::shared_ptr<EventObject> event;
    std::uint32_t handle = 0;
    {
        std::lock_guard guard(lock_);
        // If job 7 is dropped by a de-initialise and a new channel starts job 8, a late call for 7
        // finds 8 pending and leaves it alone.
        if (!channel_ || channel_->pendingJob != job) {
            return; // de-initialised or reset meanwhile
        }
        // Cleared before the event is set, so a thread woken by it can start the next resize
        // without being refused as busy.
        channel_->pendingJob = 0;
        channel_->alarm.reset();
        ++channel_->completions;
        // The local reference keeps the event alive if the channel is closed between releasing the
        // lock and signalling.
        event = channel_->event;
        handle = channel_->handle;
    }
    // Tracing and signalling happen after the lock is released, so neither runs while the driver's
    // state is held.
    Record("resizer " + Hex(handle, kTraceDigits) + " done");
    event->Set();
}

bool DisplayDriver::ResizerDeinit(std::span<const std::uint8_t> in) {
    if (!channel_ || ReadWord(in, 0) != channel_->handle) {
        Record("resizer deinit refused: no such channel");
        return false;
    }
    // The record is the handle and 16 zero bytes; anything else is not this driver's record.
    if (std::any_of(in.begin() + 4, in.end(), [](std::uint8_t b) { return b != 0; })) {
        Record("resizer deinit refused: record");
        return false;
    }
    // A running resize does not prevent this. Its picture is already written, and closing cancels
    // the completion still to come.
    CloseChannel();
    return true;
}

// Does nothing when no channel is open. Cancelling comes before the reset because the alarm's
// identity is stored in the channel. A completion that has already begun is caught by the job
// check in OnResizeDone if it has not yet passed it.
void DisplayDriver::CloseChannel() {
    if (channel_ && channel_->alarm) {
        Scheduler::Instance().Alarms().Cancel(*channel_->alarm);
    }
    channel_.reset();
}

} // namespace host
