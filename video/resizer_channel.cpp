#include "video/resizer_channel.h"

#include "display/display_escape.h"

static DWORD g_hResizer;           // written by the initialise escape
static HANDLE g_hResizerSyncEvent; // signalled by the driver when a resize has finished

// The event is created first because its handle value travels to the driver inside the record. On
// failure no event remains open, so cleanup belongs only after a successful call.
BOOL MAF_VE_InitEncoder(DWORD sourceWidth, DWORD sourceHeight, DWORD destWidth, DWORD destHeight) {
    // An auto-reset event that starts unsignalled: a wait that succeeds also resets it, leaving it
    // ready for the next frame.
    g_hResizerSyncEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_hResizerSyncEvent == nullptr) {
        NKDbgPrintfW(L" MAF_VE_InitEncoder::Failed to open g_hResizerSyncEvent event\r\n");
        return FALSE;
    }
    ResizerInitRecord record = {sourceWidth, sourceHeight, 0,
                                destWidth,   destHeight,   HandleToULong(g_hResizerSyncEvent)};
    if (SendDisplayEscape(DISPLAY_RESIZER_INIT, sizeof record, &record, sizeof g_hResizer,
                          &g_hResizer) == 0) {
        NKDbgPrintfW(L"MAF_VE_InitEncoder:Resizer Init Failed!\r\n");
        // The de-initialisation will not run, so the event goes now.
        CloseHandle(g_hResizerSyncEvent);
        g_hResizerSyncEvent = nullptr;
        return FALSE;
    }
    NKDbgPrintfW(L"MAF_VE_InitEncoder:Initialize resizer Handle = 0x%x\r\n", g_hResizer);
    return TRUE;
}

BOOL MAF_VE_EncCapturedVideo(OverlayWindow* overlay, const BYTE* frame) {
    if (LockOverlay(overlay->surface, &g_overlayLockDesc) < 0) {
        NKDbgPrintfW(L"LockOverlay \r\n");
        return FALSE;
    }
    const BYTE* memory = LockedSurfaceMemory(&g_overlayLockDesc);
    if (memory == nullptr) {
        UnlockOverlay(overlay->surface);
        return FALSE;
    }
    // The surface stays locked while the resizer writes into it. The record carries 32-bit
    // addresses, as on the phone.
    ResizerStartRecord record = {g_hResizer, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(frame)),
                                 VIDEO_FRAME_STRIDE,
                                 static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(memory)),
                                 static_cast<DWORD>(g_overlayLockDesc.lPitch)};
    if (SendDisplayEscape(DISPLAY_RESIZER_START, sizeof record, &record, 0, nullptr) == 0) {
        NKDbgPrintfW(L"MAF_VE_EncCapturedVideo:Failed in DISPLAY_RESIZER_START!\r\n");
        UnlockOverlay(overlay->surface);
        return FALSE;
    }
    if (WaitForSingleObject(g_hResizerSyncEvent, RESIZER_TIMEOUT_MS) == WAIT_TIMEOUT) {
        NKDbgPrintfW(L"MAF_VE_EncCapturedVideo:Timeout waiting for g_hResizerSyncEvent\r\n");
        UnlockOverlay(overlay->surface);
        return FALSE;
    }
    UnlockOverlay(overlay->surface);
    return TRUE;
}

// Runs to the end even when the driver refuses, so the event is closed either way.
BOOL MAF_VE_Thread_Cleanup() {
    ResizerDeinitRecord record = {g_hResizer, {0, 0, 0, 0}};
    if (SendDisplayEscape(DISPLAY_RESIZER_DEINIT, sizeof record, &record, 0, nullptr) != 0) {
        NKDbgPrintfW(L"MAF_VE_Thread_Cleanup:DeInit resizer Handle = 0x%x\r\n", g_hResizer);
    } else {
        NKDbgPrintfW(L"MAF_VE_Thread_Cleanup:DeInit resizer Failed!\r\n");
    }
    Sleep(0);
    // Closed only after the de-initialise escape, since the driver was given this handle to
    // signal.
    CloseHandle(g_hResizerSyncEvent);
    g_hResizerSyncEvent = nullptr;
    return TRUE;
}
