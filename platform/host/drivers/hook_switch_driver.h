// The electronic hook-switch driver "EHK1:" with the Jabra headset behind it.
//
// The application registers two events with the driver. The headset sends one-byte hook codes
// (the driver keeps the newest one and signals the receive event) and reports the end of each
// transmission (the driver keeps an eight-byte status record and signals the transmit-complete
// event); the application reads both back with get requests and sends codes of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/drivers/stream_driver.h"
#include "platform/host/fault_count.h"

namespace host {

class EventObject;

class HookSwitchDriver final : public StreamDriver {
public:
    // Requests in the standard layout: device type 0x22, buffered, any access, functions 592..595.
    static constexpr std::uint32_t kRegisterEvents = 0x220940; // in: two 4-byte event handles
    static constexpr std::uint32_t kSendCode = 0x220944;       // in: one hook code
    static constexpr std::uint32_t kGetRxCode = 0x220948;      // out: the newest received code
    static constexpr std::uint32_t kGetTxStatus = 0x22094C;    // out: the transmit status record

    static constexpr std::size_t kRegistrationSize = 8;
    static constexpr std::size_t kTxStatusSize = 8; // word at 0, byte at 4, 5..7 left zero

    // The handle values of the last accepted registration, as the application sent them.
    struct Registration {
        std::uint32_t rxNotifyEvent;
        std::uint32_t txCompleteEvent;
    };
    // What the driver answers to kGetTxStatus.
    struct TxStatus {
        std::uint32_t word;
        std::uint8_t byte;
    };

    HookSwitchDriver();

    void Reset() override;
    bool Open(std::uint32_t access, std::uint32_t shareMode) override;
    bool IoControl(std::uint32_t code, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out) override;
    void Close() override;
    std::string_view RequestName(std::uint32_t code) const override;
    std::vector<NamedRequest> NamedRequests() const override;

    // ---- the headset (tests, scripts; any thread, like an interrupt) ------------------------
    // Stores `code` as the newest received code and signals the receive event, if registered.
    void HeadsetSendsCode(std::uint8_t code);
    // Stores the status record and signals the transmit-complete event, if registered.
    void HeadsetCompletesTransmission(std::uint32_t word, std::uint8_t byte);

    // ---- armable failures, each used up by the one call it fails -----------------------------
    void FailNextOpen();
    // The next request carrying `code` is refused; arming a code twice fails two of them.
    void FailNextRequest(std::uint32_t code);

    // ---- what the application did -----------------------------------------------------------
    std::vector<std::uint8_t> SentCodes();
    std::optional<Registration> RegisteredEvents();
    std::uint32_t Opens();
    std::uint32_t LastOpenAccess();
    std::uint32_t LastOpenShareMode();
    std::uint8_t RxCode();
    TxStatus PendingTxStatus();

private:
    bool Register(std::span<const std::uint8_t> in);
    void Signal(const std::shared_ptr<EventObject>& event);
    bool TakeArmedFailure(std::uint32_t code); // under lock_

    // All guarded by lock_.
    // Until the headset sends anything the receive register reads 0, which is no hook code, so a
    // client reading too early sees an invalid code rather than a plausible one.
    std::uint8_t rxCode_ = 0;
    // No transmission has completed since power-up: the record is all zeros.
    TxStatus txStatus_{0, 0};
    std::uint32_t completions_ = 0;
    std::optional<Registration> registration_;
    // The driver keeps the registered events alive, as a driver holding its own references does,
    // so a client closing its handles cannot leave it signalling a freed object.
    std::shared_ptr<EventObject> rxEvent_;
    std::shared_ptr<EventObject> txEvent_;
    std::vector<std::uint8_t> sentCodes_;
    std::uint32_t opens_ = 0;
    std::uint32_t openHandles_ = 0;
    std::uint32_t lastOpenAccess_ = 0;
    std::uint32_t lastOpenShareMode_ = 0;
    FaultCount<FaultRule::NextCalls> failingOpens_;
    std::map<std::uint32_t, FaultCount<FaultRule::NextCalls>> failingRequests_; // by code
};

} // namespace host
