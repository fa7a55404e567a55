#include "hook/hook_client.h"

#include "hook/hook_requests.h"
#include "platform/file_io.h"

// The client's process-wide state; one instance.
struct HOOK_CLIENT_STATE {
    LONG volatile initialised;  // once-only flag: set by the last step of a successful init
    LONG volatile initialising; // 1 while one thread runs the initialisation; others wait
    LONG volatile deviceOpen;   // 1 once hEhookDevice is open; the handle never changes after
    BOOL pairLockReady;         // pairLock exists; changed only by the initialising thread
    CRITICAL_SECTION pairLock;  // each callback with its context: replaced and read as one
    HANDLE hEhookDevice;        // "EHK1:", stays open for the life of the process
    HANDLE hRxNotifyEvent;      // registered with the driver together with the next one
    HANDLE hTxCompleteEvent;
    HANDLE hMonitorThread;
    DWORD monitorThreadId;
};

JABRA_HAL_OPS HookOps = {};

static HOOK_CLIENT_STATE HookClient = {0,       0,       0,       FALSE, {}, INVALID_HANDLE_VALUE,
                                       nullptr, nullptr, nullptr, 0};

static const WCHAR EHOOK_DEVICE_NAME[] = L"EHK1:";

// ---- default callbacks ------------------------------------------------------------------------

static int DefaultRxCallback(DWORD_PTR, BYTE) {
    return 0;
}

static int DefaultTxCallback(DWORD_PTR, BYTE, DWORD) {
    return 0;
}

// ---- helpers ------------------------------------------------------------------------------------

static BOOL IsSendableCode(BYTE code) {
    return code == HOOK_CODE_SEMICOLON || code == HOOK_CODE_BRACKET || code == HOOK_CODE_N;
}

static BOOL IsReceivableCode(BYTE code) {
    return code == HOOK_CODE_SEMICOLON || code == HOOK_CODE_BRACKET;
}

// Handles are 32-bit values on this platform; records carry them in 4 bytes.
static DWORD HandleValue(HANDLE handle) {
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(handle));
}

static void CloseNotifyEvents() {
    if (HookClient.hRxNotifyEvent != nullptr) {
        CloseHandle(HookClient.hRxNotifyEvent);
        HookClient.hRxNotifyEvent = nullptr;
    }
    if (HookClient.hTxCompleteEvent != nullptr) {
        CloseHandle(HookClient.hTxCompleteEvent);
        HookClient.hTxCompleteEvent = nullptr;
    }
}

// ---- initialisation -----------------------------------------------------------------------------

// Runs while this thread holds the initialisation gate.
static JABRA_HAL_OPS* InitialiseClient() {
    if (InterlockedRead(&HookClient.initialised) != 0) {
        return &HookOps; // another thread finished while this one waited at the gate
    }
    if (!HookClient.pairLockReady) {
        InitializeCriticalSection(&HookClient.pairLock);
        HookClient.pairLockReady = TRUE;
    }
    HookOps = {};

    HookClient.hRxNotifyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (HookClient.hRxNotifyEvent == nullptr) {
        NKDbgPrintfW(L" drvEhookJabraHalInit: Failed to open RX notify event\r\n");
        return nullptr;
    }
    HookClient.hTxCompleteEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (HookClient.hTxCompleteEvent == nullptr) {
        NKDbgPrintfW(L" drvEhookJabraHalInit: Failed to open TX complete notify event\r\n");
        CloseNotifyEvents();
        return nullptr;
    }

    // A device opened by an earlier, failed attempt is used again rather than opened twice.
    if (InterlockedRead(&HookClient.deviceOpen) == 0) {
        const HANDLE device = CreateFileW(EHOOK_DEVICE_NAME, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            CloseNotifyEvents();
            return nullptr;
        }
        HookClient.hEhookDevice = device;
        InterlockedExchange(&HookClient.deviceOpen, 1);
    }

    EHOOK_EVENTS events = {HandleValue(HookClient.hRxNotifyEvent),
                           HandleValue(HookClient.hTxCompleteEvent)};
    if (!DeviceIoControl(HookClient.hEhookDevice, EHOOK_REGISTER_EVENTS, &events, sizeof(events),
                         nullptr, 0, nullptr, nullptr)) {
        CloseNotifyEvents();
        return nullptr;
    }

    // Complete before the monitor exists, so that it never finds an empty entry.
    HookOps.SendCode = jabraHalSendCode;
    HookOps.SetCallback = jabraHalSetCallback;
    HookOps.RxCallback = DefaultRxCallback;
    HookOps.RxContext = 0;
    HookOps.TxCallback = DefaultTxCallback;
    HookOps.TxContext = 0;

    HookClient.hMonitorThread =
        CreateThread(nullptr, 0, drvMonitor, nullptr, 0, &HookClient.monitorThreadId);
    if (HookClient.hMonitorThread == nullptr) {
        HookOps = {};
        CloseNotifyEvents();
        return nullptr;
    }

    InterlockedExchange(&HookClient.initialised, 1);
    return &HookOps;
}

JABRA_HAL_OPS* drvEhookJabraHalInit() {
    if (InterlockedRead(&HookClient.initialised) != 0) {
        return &HookOps;
    }
    // Two threads initialising at once would open the device twice and start two monitors; the
    // second one waits here for the first. The steps never block, so the wait is short.
    while (InterlockedCompareExchange(&HookClient.initialising, 1, 0) != 0) {
        Sleep(0);
    }
    JABRA_HAL_OPS* const table = InitialiseClient();
    InterlockedExchange(&HookClient.initialising, 0);
    return table;
}

// ---- the monitor thread -------------------------------------------------------------------------

static void ServeReceive() {
    BYTE code = 0;
    // A code that could not be read is not reported: its byte would be whatever was left here.
    if (!DeviceIoControl(HookClient.hEhookDevice, EHOOK_GET_RX_CODE, nullptr, 0, &code,
                         sizeof(code), nullptr, nullptr)) {
        return;
    }
    if (!IsReceivableCode(code)) {
        NKDbgPrintfW(L"drvMonitor:receive invalid code 0x%x!\r\n", static_cast<unsigned>(code));
        return;
    }
    NKDbgPrintfW(L"drvMonitor:receive code 0x%x!\r\n", static_cast<unsigned>(code));
    EnterCriticalSection(&HookClient.pairLock);
    const JABRA_HAL_RX_CALLBACK callback = HookOps.RxCallback;
    const DWORD_PTR context = HookOps.RxContext;
    LeaveCriticalSection(&HookClient.pairLock);
    callback(context, code);
}

static void ServeTransmitComplete() {
    EHOOK_TX_STATUS status = {};
    // Likewise, a record that could not be read is not handed on.
    if (!DeviceIoControl(HookClient.hEhookDevice, EHOOK_GET_TX_STATUS, nullptr, 0, &status,
                         sizeof(status), nullptr, nullptr)) {
        return;
    }
    EnterCriticalSection(&HookClient.pairLock);
    const JABRA_HAL_TX_CALLBACK callback = HookOps.TxCallback;
    const DWORD_PTR context = HookOps.TxContext;
    LeaveCriticalSection(&HookClient.pairLock);
    callback(context, status.byte, status.word);
}

DWORD drvMonitor(LPVOID) {
    // The receive event comes first, so it is served first when both are signalled; the other
    // signal stays for the next wait.
    const HANDLE waitList[2] = {HookClient.hRxNotifyEvent, HookClient.hTxCompleteEvent};
    for (;;) {
        switch (WaitForMultipleObjects(2, waitList, FALSE, INFINITE)) {
        case WAIT_OBJECT_0:
            ServeReceive();
            break;
        case WAIT_OBJECT_0 + 1:
            ServeTransmitComplete();
            break;
        default:
            return 0;
        }
    }
}

// ---- operations ---------------------------------------------------------------------------------

int jabraHalSendCode(JABRA_HAL_OPS*, int code) {
    BYTE byte = LOBYTE(static_cast<DWORD>(code));
    if (!IsSendableCode(byte)) {
        return 0;
    }
    // The flag stands for "hEhookDevice is not the invalid value" and makes the handle safe to
    // read from any thread.
    if (InterlockedRead(&HookClient.deviceOpen) == 0) {
        return 0;
    }
    NKDbgPrintfW(L"+++++jabraHalSendCode 0x%x +++++\r\n", static_cast<unsigned>(byte));
    return DeviceIoControl(HookClient.hEhookDevice, EHOOK_SEND_CODE, &byte, sizeof(byte), nullptr,
                           0, nullptr, nullptr)
               ? 1
               : 0;
}

int jabraHalSetCallback(JABRA_HAL_OPS* table, int type, JABRA_HAL_CALLBACK callback,
                        DWORD_PTR context) {
    if (type != JABRA_HAL_CALLBACK_RX && type != JABRA_HAL_CALLBACK_TX) {
        return 0;
    }
    // Only the process's table is served, and only once initialised: the pair lock exists then,
    // and a callback set earlier would be wiped by the initialisation anyway.
    if (table != &HookOps || InterlockedRead(&HookClient.initialised) == 0) {
        return 0;
    }
    EnterCriticalSection(&HookClient.pairLock);
    // A null callback would crash the monitor; it selects the default one instead.
    if (type == JABRA_HAL_CALLBACK_RX) {
        HookOps.RxCallback = callback != nullptr ? reinterpret_cast<JABRA_HAL_RX_CALLBACK>(callback)
                                                 : DefaultRxCallback;
        HookOps.RxContext = context;
    } else {
        HookOps.TxCallback = callback != nullptr ? reinterpret_cast<JABRA_HAL_TX_CALLBACK>(callback)
                                                 : DefaultTxCallback;
        HookOps.TxContext = context;
    }
    LeaveCriticalSection(&HookClient.pairLock);
    return 1;
}

// ---- test support -------------------------------------------------------------------------------

void HookClientResetForTest() {
    if (HookClient.hMonitorThread != nullptr) {
        // The monitor's last turn below must not call a test's callback whose context is gone.
        EnterCriticalSection(&HookClient.pairLock);
        HookOps.RxCallback = DefaultRxCallback;
        HookOps.RxContext = 0;
        HookOps.TxCallback = DefaultTxCallback;
        HookOps.TxContext = 0;
        LeaveCriticalSection(&HookClient.pairLock);
        // With the receive event closed the monitor's next wait fails and it ends; the transmit
        // event ends the wait it may be in now. The fields are left alone until it has ended,
        // since it reads them as it starts.
        CloseHandle(HookClient.hRxNotifyEvent);
        SetEvent(HookClient.hTxCompleteEvent);
        WaitForSingleObject(HookClient.hMonitorThread, INFINITE);
        CloseHandle(HookClient.hMonitorThread);
        HookClient.hRxNotifyEvent = nullptr;
    }
    CloseNotifyEvents();
    if (InterlockedRead(&HookClient.deviceOpen) != 0) {
        CloseHandle(HookClient.hEhookDevice);
    }
    if (HookClient.pairLockReady) {
        DeleteCriticalSection(&HookClient.pairLock);
    }
    HookOps = {};
    HookClient = {0, 0, 0, FALSE, {}, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, 0};
}
