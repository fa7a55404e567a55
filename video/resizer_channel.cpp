#include "video/resizer_channel.h"

#include "display/display_escape.h"

static DWORD hResizer;             // written by the initialise escape
static HANDLE g_hResizerSyncEvent; // signalled by the driver when a resize has finished

static DWORD HandleValue(HANDLE handle) {
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(handle));
}

BOOL MAF_VE_InitEncoder(DWORD sourceWidth, DWORD sourceHeight, DWORD destWidth, DWORD destHeight) {
    g_hResizerSyncEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_hResizerSyncEvent == nullptr) {
        NKDbgPrintfW(L" MAF_VE_InitEncoder::Failed to open g_hResizerSyncEvent event\r\n");
        return FALSE;
    }
    ResizerInitRecord record = {sourceWidth, sourceHeight, 0,
                                destWidth,   destHeight,   HandleValue(g_hResizerSyncEvent)};
    if (SendDisplayEscape(DISPLAY_RESIZER_INIT, sizeof record, &record, sizeof hResizer,
                          &hResizer) == 0) {
        NKDbgPrintfW(L"MAF_VE_InitEncoder:Resizer Init Failed!\r\n");
        // The de-initialisation will not run, so the event goes now.
        CloseHandle(g_hResizerSyncEvent);
        g_hResizerSyncEvent = nullptr;
        return FALSE;
    }
    NKDbgPrintfW(L"MAF_VE_InitEncoder:Initialize resizer Handle = 0x%x\r\n", hResizer);
    return TRUE;
}

BOOL MAF_VE_EncCapturedVideo(OverlayWindow* overlay, const BYTE* frame) {
    if (LockOverlay(overlay->surface, &OverlayLockDesc) < 0) {
        NKDbgPrintfW(L"LockOverlay \r\n");
        return FALSE;
    }
    if (OverlayLockDesc.lpSurface == 0) {
        UnlockOverlay(overlay->surface);
        return FALSE;
    }
    // The surface stays locked while the resizer writes into it.
    ResizerStartRecord record = {hResizer, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(frame)),
                                 VIDEO_FRAME_STRIDE, OverlayLockDesc.lpSurface,
                                 static_cast<DWORD>(OverlayLockDesc.lPitch)};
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

BOOL MAF_VE_Thread_Cleanup() {
    ResizerDeinitRecord record = {hResizer, {0, 0, 0, 0}};
    if (SendDisplayEscape(DISPLAY_RESIZER_DEINIT, sizeof record, &record, 0, nullptr) != 0) {
        NKDbgPrintfW(L"MAF_VE_Thread_Cleanup:DeInit resizer Handle = 0x%x\r\n", hResizer);
    } else {
        NKDbgPrintfW(L"MAF_VE_Thread_Cleanup:DeInit resizer Failed!\r\n");
    }
    Sleep(0);
    CloseHandle(g_hResizerSyncEvent);
    g_hResizerSyncEvent = nullptr;
    return TRUE;
}
