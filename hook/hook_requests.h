// The hook-switch driver "EHK1:" as its client sees it: request codes, payload records and the
// hook codes exchanged with the headset. Every payload is a bare little-endian record.
#pragma once

#include <cstddef>

#include "platform/file_io.h"

// ---- hook codes (one byte each) --------------------------------------------------------------
inline constexpr BYTE HOOK_CODE_SEMICOLON = 0x3B; // ';' received and sent
inline constexpr BYTE HOOK_CODE_BRACKET = 0x5D;   // ']' received and sent
inline constexpr BYTE HOOK_CODE_N = 0x6E;         // 'n' sent only; received, it is invalid

// ---- requests --------------------------------------------------------------------------------
inline constexpr DWORD EHOOK_FUNCTION_BASE = 592;

// In: EHOOK_EVENTS. Out: none.
inline constexpr DWORD EHOOK_REGISTER_EVENTS =
    CTL_CODE(FILE_DEVICE_UNKNOWN, EHOOK_FUNCTION_BASE + 0, METHOD_BUFFERED, FILE_ANY_ACCESS);
// In: the hook code, one byte. Out: none.
inline constexpr DWORD EHOOK_SEND_CODE =
    CTL_CODE(FILE_DEVICE_UNKNOWN, EHOOK_FUNCTION_BASE + 1, METHOD_BUFFERED, FILE_ANY_ACCESS);
// In: none. Out: the received hook code, one byte.
inline constexpr DWORD EHOOK_GET_RX_CODE =
    CTL_CODE(FILE_DEVICE_UNKNOWN, EHOOK_FUNCTION_BASE + 2, METHOD_BUFFERED, FILE_ANY_ACCESS);
// In: none. Out: EHOOK_TX_STATUS.
inline constexpr DWORD EHOOK_GET_TX_STATUS =
    CTL_CODE(FILE_DEVICE_UNKNOWN, EHOOK_FUNCTION_BASE + 3, METHOD_BUFFERED, FILE_ANY_ACCESS);

static_assert(EHOOK_REGISTER_EVENTS == 0x220940);
static_assert(EHOOK_SEND_CODE == 0x220944);
static_assert(EHOOK_GET_RX_CODE == 0x220948);
static_assert(EHOOK_GET_TX_STATUS == 0x22094C);

// ---- records ---------------------------------------------------------------------------------
// The two notification events, registered as one record. Handles travel as 32-bit values.
struct EHOOK_EVENTS {
    DWORD hRxNotifyEvent;
    DWORD hTxCompleteEvent;
};
static_assert(sizeof(EHOOK_EVENTS) == 8);
static_assert(offsetof(EHOOK_EVENTS, hRxNotifyEvent) == 0);
static_assert(offsetof(EHOOK_EVENTS, hTxCompleteEvent) == 4);

// The transmit-complete record. The client hands both fields on without reading meaning into
// them; the last three bytes are not looked at.
struct EHOOK_TX_STATUS {
    DWORD word;
    BYTE byte;
    BYTE unused[3];
};
static_assert(sizeof(EHOOK_TX_STATUS) == 8);
static_assert(offsetof(EHOOK_TX_STATUS, word) == 0);
static_assert(offsetof(EHOOK_TX_STATUS, byte) == 4);
static_assert(offsetof(EHOOK_TX_STATUS, unused) == 5);
