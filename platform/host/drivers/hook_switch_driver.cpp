#include "platform/host/drivers/hook_switch_driver.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/drivers/request_bytes.h"
#include "platform/host/kernel/event.h"
#include "platform/host/kernel/handles.h"
#include "platform/host/trace.h"

namespace host {

namespace {

// Input and output widths each request must carry exactly; anything else is refused.
struct RequestShape {
    std::uint32_t code;
    std::string_view name; // the program's
    std::size_t inSize;
    std::size_t outSize;
};
constexpr RequestShape kShapes[] = {
    {HookSwitchDriver::kRegisterEvents, "EHOOK_REGISTER_EVENTS",
     HookSwitchDriver::kRegistrationSize, 0},
    {HookSwitchDriver::kSendCode, "EHOOK_SEND_CODE", 1, 0},
    {HookSwitchDriver::kGetRxCode, "EHOOK_GET_RX_CODE", 0, 1},
    {HookSwitchDriver::kGetTxStatus, "EHOOK_GET_TX_STATUS", 0, HookSwitchDriver::kTxStatusSize},
};

const RequestShape* FindShape(std::uint32_t code) {
    const auto shape = std::find_if(std::begin(kShapes), std::end(kShapes),
                                    [code](const RequestShape& s) { return s.code == code; });
    return shape != std::end(kShapes) ? shape : nullptr;
}

} // namespace

HookSwitchDriver::HookSwitchDriver() : StreamDriver("EHK1:", "hook") {
    auto& settings = GetSettings();
    settings.Add(
        "rx_code", 0, 0xFF, "setting it makes the headset send that code; reads the newest code",
        [this](std::int64_t value) { HeadsetSendsCode(static_cast<std::uint8_t>(value)); },
        [this] { return std::int64_t{RxCode()}; });
    settings.Add(
        "tx_word", 0, 0xFFFFFFFF, "the word (offset 0) of the transmit status record",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            txStatus_.word = static_cast<std::uint32_t>(value);
        },
        [this] { return std::int64_t{PendingTxStatus().word}; });
    settings.Add(
        "tx_byte", 0, 0xFF, "the byte (offset 4) of the transmit status record",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            txStatus_.byte = static_cast<std::uint8_t>(value);
        },
        [this] { return std::int64_t{PendingTxStatus().byte}; });
    settings.Add(
        "tx_complete", 1, 1,
        "1 makes the headset complete a transmission with tx_word and tx_byte; reads how many "
        "have completed",
        [this](std::int64_t) {
            const TxStatus status = PendingTxStatus();
            HeadsetCompletesTransmission(status.word, status.byte);
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{completions_};
        });
    settings.Add(
        "fail_next_open", 0, 1, "1 makes the next open fail; 0 disarms",
        [this](std::int64_t value) {
            std::lock_guard guard(lock_);
            failingOpens_.Arm(value != 0 ? 1 : 0);
        },
        [this] {
            std::lock_guard guard(lock_);
            return std::int64_t{failingOpens_.Armed()};
        });
    settings.Add(
        "fail_next_request", 0, 0xFFFFFFFF,
        "a request code whose next request fails; 0 disarms all; reads how many are armed",
        [this](std::int64_t value) {
            if (value == 0) {
                std::lock_guard guard(lock_);
                failingRequests_.clear();
            } else {
                FailNextRequest(static_cast<std::uint32_t>(value));
            }
        },
        [this] {
            std::lock_guard guard(lock_);
            std::int64_t armed = 0;
            for (const auto& [code, failures] : failingRequests_) {
                armed += failures.Armed();
            }
            return armed;
        });
}

void HookSwitchDriver::Reset() {
    StreamDriver::Reset();
    std::lock_guard guard(lock_);
    rxCode_ = 0;
    txStatus_ = {0, 0};
    completions_ = 0;
    registration_.reset();
    rxEvent_.reset();
    txEvent_.reset();
    sentCodes_.clear();
    opens_ = 0;
    openHandles_ = 0;
    lastOpenAccess_ = 0;
    lastOpenShareMode_ = 0;
    failingOpens_.Disarm();
    failingRequests_.clear();
}

bool HookSwitchDriver::Open(std::uint32_t access, std::uint32_t shareMode) {
    std::lock_guard guard(lock_);
    if (!present_) {
        return false;
    }
    if (failingOpens_.Fires()) {
        Trace::Instance().Record("fault " + Quoted(DeviceName()) + " open");
        return false;
    }
    ++opens_;
    ++openHandles_;
    lastOpenAccess_ = access;
    lastOpenShareMode_ = shareMode;
    return true;
}

void HookSwitchDriver::Close() {
    std::lock_guard guard(lock_);
    // The first test keeps the unsigned count from wrapping below 0. With two handles open, the
    // first Close leaves the registration in place and the second drops it; the received code,
    // status record and sent codes stay.
    if (openHandles_ > 0 && --openHandles_ == 0) {
        // Nobody is left to be told: the registration ends with the last handle.
        registration_.reset();
        rxEvent_.reset();
        txEvent_.reset();
    }
}

std::string_view HookSwitchDriver::RequestName(std::uint32_t code) const {
    const RequestShape* shape = FindShape(code);
    return shape != nullptr ? shape->name : std::string_view{};
}

std::vector<NamedRequest> HookSwitchDriver::NamedRequests() const {
    std::vector<NamedRequest> named;
    for (const RequestShape& shape : kShapes) {
        named.push_back({shape.code, shape.name});
    }
    return named;
}

bool HookSwitchDriver::IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                                 std::span<std::uint8_t> out) {
    const RequestShape* shape = FindShape(code);
    if (shape == nullptr || in.size() != shape->inSize || out.size() != shape->outSize) {
        return false;
    }
    {
        std::lock_guard guard(lock_);
        if (TakeArmedFailure(code)) {
            Trace::Instance().Record("fault " + Quoted(DeviceName()) + " request " + Hex(code));
            return false;
        }
    }
    switch (code) {
    case kRegisterEvents:
        return Register(in);
    case kSendCode: {
        std::lock_guard guard(lock_);
        sentCodes_.push_back(in[0]);
        return true;
    }
    case kGetRxCode: {
        std::lock_guard guard(lock_);
        out[0] = rxCode_;
        return true;
    }
    case kGetTxStatus: {
        std::lock_guard guard(lock_);
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        for (int i = 0; i < 4; ++i) {
            out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(txStatus_.word >> (8 * i));
        }
        out[4] = txStatus_.byte;
        return true;
    }
    default:
        return false;
    }
}

bool HookSwitchDriver::Register(std::span<const std::uint8_t> in) {
    // The first word names the receive event and the second the transmit-complete event.
    const Registration wanted{ReadWord(in, 0), ReadWord(in, 4)};
    // Both handles must name events of this process; a refused registration keeps the old one.
    auto rx = FindObjectAs<EventObject>(ToHandle(wanted.rxNotifyEvent), KernelObject::Kind::Event);
    auto tx =
        FindObjectAs<EventObject>(ToHandle(wanted.txCompleteEvent), KernelObject::Kind::Event);
    if (!rx || !tx) {
        return false;
    }
    std::lock_guard guard(lock_);
    // Handle values and event references change together under one lock, so a headset call on
    // another thread sees either the old registration or the new one in full.
    registration_ = wanted;
    rxEvent_ = std::move(rx);
    txEvent_ = std::move(tx);
    return true;
}

void HookSwitchDriver::HeadsetSendsCode(std::uint8_t code) {
    // A copy of the reference is taken under lock_, which keeps the event alive for Signal even if
    // the client closes its last handle in between.
    std::shared_ptr<EventObject> event;
    {
        std::lock_guard guard(lock_);
        // One register, as on the serial link: a code the client has not read yet is replaced.
        rxCode_ = code;
        event = rxEvent_;
    }
    const std::uint8_t bytes[] = {code};
    // Recorded before the signal so that the trace shows the cause before the client's answer.
    Trace::Instance().Record("headset " + Quoted(DeviceName()) + " sends " + HexBytes(bytes) +
                             (event ? "" : " (no events registered)"));
    Signal(event);
}

void HookSwitchDriver::HeadsetCompletesTransmission(std::uint32_t word, std::uint8_t byte) {
    std::shared_ptr<EventObject> event;
    {
        std::lock_guard guard(lock_);
        // Stored before the event is set, so a client that wakes and asks at once reads this
        // record and not the previous one.
        txStatus_ = {word, byte};
        ++completions_;
        event = txEvent_;
    }
    // Laid out like the answer to kGetTxStatus, so the trace shows the bytes a client would read.
    const std::uint8_t record[kTxStatusSize] = {static_cast<std::uint8_t>(word),
                                                static_cast<std::uint8_t>(word >> 8),
                                                static_cast<std::uint8_t>(word >> 16),
                                                static_cast<std::uint8_t>(word >> 24),
                                                byte,
                                                0,
                                                0,
                                                0};
    Trace::Instance().Record("headset " + Quoted(DeviceName()) + " completes " + HexBytes(record) +
                             (event ? "" : " (no events registered)"));
    Signal(event);
}

void HookSwitchDriver::Signal(const std::shared_ptr<EventObject>& event) {
    // Outside lock_: setting an event takes the kernel lock and wakes the client.
    if (event) {
        event->Set();
    }
}

void HookSwitchDriver::FailNextOpen() {
    std::lock_guard guard(lock_);
    failingOpens_.Arm(1);
}

void HookSwitchDriver::FailNextRequest(std::uint32_t code) {
    std::lock_guard guard(lock_);
    failingRequests_[code].Add(1);
}

bool HookSwitchDriver::TakeArmedFailure(std::uint32_t code) {
    const auto armed = failingRequests_.find(code);
    return armed != failingRequests_.end() && armed->second.Fires();
}

// Returns a copy, so the caller can inspect it while further codes arrive. Codes stay in sending
// order and pile up until Reset.
std::vector<std::uint8_t> HookSwitchDriver::SentCodes() {
    std::lock_guard guard(lock_);
    return sentCodes_;
}

// Empty before the first accepted registration, after the last handle closes and after Reset.
std::optional<HookSwitchDriver::Registration> HookSwitchDriver::RegisteredEvents() {
    std::lock_guard guard(lock_);
    return registration_;
}

// Counts successful opens since Reset; Close does not lower it.
std::uint32_t HookSwitchDriver::Opens() {
    std::lock_guard guard(lock_);
    return opens_;
}

std::uint32_t HookSwitchDriver::LastOpenAccess() {
    std::lock_guard guard(lock_);
    return lastOpenAccess_;
}

std::uint32_t HookSwitchDriver::LastOpenShareMode() {
    std::lock_guard guard(lock_);
    return lastOpenShareMode_;
}

std::uint8_t HookSwitchDriver::RxCode() {
    std::lock_guard guard(lock_);
    return rxCode_;
}

HookSwitchDriver::TxStatus HookSwitchDriver::PendingTxStatus() {
    std::lock_guard guard(lock_);
    return txStatus_;
}

} // namespace host
