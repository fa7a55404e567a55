// The audio loopback's start and stop, its two threads and their wave buffers.
#include "audio/audio_loopback.h"

#include "audio/audio_ring.h"
#include "audio/wave_file.h"

static_assert(sizeof(WaveFormat) == sizeof(WAVEFORMATEX), "the service takes the file's record");

AudioLoopback g_audioLoopback;

namespace {

WaveFormat LoopbackFormat() {
    WaveFormat format = {};
    format.formatTag = WAVE_FORMAT_TAG_PCM;
    format.channels = LOOPBACK_CHANNELS;
    format.samplesPerSec = LOOPBACK_SAMPLES_PER_SEC;
    format.bitsPerSample = LOOPBACK_BITS_PER_SAMPLE;
    format.extraSize = 0;
    format.blockAlign = static_cast<WORD>(format.channels * format.bitsPerSample / 8);
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    return format;
}

bool Running() {
    return InterlockedCompareExchange(&g_audioLoopback.running, 0, 0) != 0;
}

// Points the headers at this start's buffer. False, with `heldLine`, when a device still has one
// of them queued (its reset and close failed, yet the device was let go): it may still write
// into that header, so none of them is touched and the thread does not run.
bool FillHeaders(WAVEHDR* headers, BYTE* buffer, LPCWSTR heldLine) {
    for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
        if ((headers[i].dwFlags & WHDR_INQUEUE) != 0) {
            NKDbgPrintfW(heldLine);
            return false;
        }
    }
    for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
        headers[i] = {};
        headers[i].lpData = reinterpret_cast<LPSTR>(buffer + i * LOOPBACK_BLOCK_SIZE);
        headers[i].dwBufferLength = LOOPBACK_BLOCK_SIZE;
    }
    return true;
}

// Whether a device still holds one of `headers` with its data in `buffer`.
bool DeviceHoldsBuffer(const WAVEHDR* headers, const BYTE* buffer) {
    for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
        const BYTE* data = reinterpret_cast<const BYTE*>(static_cast<LPSTR>(headers[i].lpData));
        if ((headers[i].dwFlags & WHDR_INQUEUE) != 0 && data >= buffer &&
            data < buffer + LOOPBACK_BUFFER_SIZE) {
            return true;
        }
    }
    return false;
}

void ReleaseWaveBuffer(BYTE*& buffer, const WAVEHDR* headers) {
    // A buffer a device still holds (its reset and close failed) is left to it: the device may
    // still write into it.
    if (buffer != nullptr && !DeviceHoldsBuffer(headers, buffer)) {
        HeapFree(GetProcessHeap(), 0, buffer);
    }
    buffer = nullptr;
}

} // namespace

BOOL InitWaveBuffer() {
    g_audioLoopback.captureBuffer =
        static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, LOOPBACK_BUFFER_SIZE));
    if (g_audioLoopback.captureBuffer == nullptr) {
        return FALSE;
    }
    g_audioLoopback.renderBuffer =
        static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, LOOPBACK_BUFFER_SIZE));
    if (g_audioLoopback.renderBuffer == nullptr) {
        HeapFree(GetProcessHeap(), 0, g_audioLoopback.captureBuffer);
        g_audioLoopback.captureBuffer = nullptr;
        return FALSE;
    }
    return TRUE;
}

void FreeWaveBuffer() {
    ReleaseWaveBuffer(g_audioLoopback.captureBuffer, g_audioLoopback.captureHeaders);
    ReleaseWaveBuffer(g_audioLoopback.renderBuffer, g_audioLoopback.renderHeaders);
}

namespace {

// One step over all of a direction's headers: prepare, queue or unprepare, on a wave-in or a
// wave-out device.
template <typename Device>
using HeaderCall = MMRESULT(WINAPI*)(Device device, LPWAVEHDR header, UINT headerSize);

// Calls `step` on every header in order and stops at the first that fails, with its line.
// Returns how many headers it went through before that one: all of them when none failed.
template <typename Device>
DWORD EveryHeader(Device device, WAVEHDR* headers, HeaderCall<Device> step, LPCWSTR failureLine) {
    for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
        const MMRESULT status = step(device, &headers[i], sizeof(WAVEHDR));
        if (status != MMSYSERR_NOERROR) {
            NKDbgPrintfW(failureLine, status);
            return i;
        }
    }
    return LOOPBACK_BLOCKS;
}

// The one cleanup of a direction's headers: a device that holds any of them is reset first, so
// that every header comes back before any is unprepared or the buffer can be released.
template <typename Device>
void TakeBackHeaders(Device device, WAVEHDR* headers, bool deviceHoldsAny,
                     MMRESULT(WINAPI* reset)(Device device), HeaderCall<Device> unprepare,
                     LPCWSTR unprepareFailureLine) {
    if (deviceHoldsAny) {
        reset(device);
    }
    EveryHeader(device, headers, unprepare, unprepareFailureLine);
}

// ---- capture -----------------------------------------------------------------------------------

// Starts the device; false, with its line, when it does not start.
bool StartCapture(HWAVEIN waveIn) {
    NKDbgPrintfW(L"Starting capture...\r\n");
    const MMRESULT status = waveInStart(waveIn);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveInStart failed. mr=%08x\r\n", status);
        return false;
    }
    return true;
}

// Moves every finished block into the ring and queues its header again, until the stop or
// until the ring is full.
void CaptureIntoRing(HWAVEIN waveIn, HANDLE done, const WaveFormat& format) {
    WAVEHDR* headers = g_audioLoopback.captureHeaders;
    BYTE* buffer = g_audioLoopback.captureBuffer;
    DWORD current = 0;
    while (Running()) {
        if (WaitForSingleObject(done, LOOPBACK_COMPLETION_WAIT_MS) != WAIT_OBJECT_0) {
            continue;
        }
        // Every signal is the current block, since blocks finish in the order added.
        if (ringFree() < LOOPBACK_BLOCK_SIZE) {
            // Nobody drains the ring: keep its five seconds and stop capturing.
            WriteWaveFile(WAVE_RECORD_FILE, &format, AUDIO_RING_SIZE, g_audioRing.storage);
            return;
        }
        ringWrite(buffer + current * LOOPBACK_BLOCK_SIZE, LOOPBACK_BLOCK_SIZE);
        if (current == 0) {
            NKDbgPrintfW(L"$");
        }
        waveInAddBuffer(waveIn, &headers[current], sizeof(WAVEHDR));
        current = (current + 1) % LOOPBACK_BLOCKS;
    }
}

// Everything the capture does with its open device: the headers filled, prepared, queued and
// started, the capture, and the headers taken back and unprepared. Headers that a device still
// holds, or that could not all be prepared, are left as they are.
void CaptureOnDevice(HWAVEIN waveIn, HANDLE done, const WaveFormat& format) {
    WAVEHDR* headers = g_audioLoopback.captureHeaders;
    if (!FillHeaders(headers, g_audioLoopback.captureBuffer,
                     L"Capture headers still queued on a device\r\n")) {
        return;
    }
    if (EveryHeader(waveIn, headers, waveInPrepareHeader,
                    L"waveInPrepareHeader failed. mr=%08x\r\n") != LOOPBACK_BLOCKS) {
        return;
    }
    const DWORD queued =
        EveryHeader(waveIn, headers, waveInAddBuffer, L"waveInAddBuffer failed. mr=%08x\r\n");
    if (queued == LOOPBACK_BLOCKS && StartCapture(waveIn)) {
        CaptureIntoRing(waveIn, done, format);
    }
    TakeBackHeaders(waveIn, headers, queued != 0, waveInReset, waveInUnprepareHeader,
                    L"waveInUnprepareHeader failed. mr=%08x\r\n");
}

// Opens wave-in device 0 on the completion event, captures and closes it. Returns the open's
// status when it failed, else 0.
DWORD CaptureWithEvent(HANDLE done) {
    const WaveFormat format = LoopbackFormat();
    HWAVEIN waveIn = nullptr;
    const MMRESULT status =
        waveInOpen(&waveIn, LOOPBACK_CAPTURE_DEVICE, reinterpret_cast<const WAVEFORMATEX*>(&format),
                   reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveInOpen failed. mr=%08x\r\n", status);
        return status;
    }
    CaptureOnDevice(waveIn, done, format);
    const MMRESULT closed = waveInClose(waveIn);
    if (closed != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"warning: waveInClose failed. mr=%08x\r\n", closed);
    }
    return 0;
}

// ---- render ------------------------------------------------------------------------------------

// Writes the first eight blocks from the ring, then refills and writes again every header that
// comes back, until the stop. Without fresh data in the ring a block plays its old content again.
void RenderFromRing(HWAVEOUT waveOut, HANDLE done) {
    WAVEHDR* headers = g_audioLoopback.renderHeaders;
    BYTE* buffer = g_audioLoopback.renderBuffer;
    NKDbgPrintfW(L"Starting render...\r\n");
    for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
        ringRead(buffer + i * LOOPBACK_BLOCK_SIZE, LOOPBACK_BLOCK_SIZE);
        waveOutWrite(waveOut, &headers[i], sizeof(WAVEHDR));
    }
    DWORD current = 0;
    while (Running()) {
        if (WaitForSingleObject(done, LOOPBACK_COMPLETION_WAIT_MS) != WAIT_OBJECT_0) {
            continue;
        }
        // Every signal is the current block.
        for (DWORD tries = 0; tries < LOOPBACK_RENDER_TRIES; ++tries) {
            if (ringUsed() > LOOPBACK_BLOCK_SIZE) {
                ringRead(buffer + current * LOOPBACK_BLOCK_SIZE, LOOPBACK_BLOCK_SIZE);
                break;
            }
            Sleep(LOOPBACK_RENDER_RETRY_MS);
        }
        waveOutWrite(waveOut, &headers[current], sizeof(WAVEHDR));
        current = (current + 1) % LOOPBACK_BLOCKS;
    }
}

// Waits for the pre-roll, then renders until the stop. False when the stop came first and
// nothing was written: capture may never deliver.
bool RenderAfterPreroll(HWAVEOUT waveOut, HANDLE done) {
    while (Running() && ringUsed() < LOOPBACK_PREROLL) {
        Sleep(LOOPBACK_PREROLL_POLL_MS);
    }
    if (!Running()) {
        return false;
    }
    RenderFromRing(waveOut, done);
    return true;
}

// Everything the render does with its open device: the headers filled and prepared, the
// pre-roll and the render, and the headers taken back and unprepared. Headers that a device
// still holds, or that could not all be prepared, are left as they are.
void RenderOnDevice(HWAVEOUT waveOut, HANDLE done) {
    WAVEHDR* headers = g_audioLoopback.renderHeaders;
    if (!FillHeaders(headers, g_audioLoopback.renderBuffer,
                     L"Render headers still queued on a device\r\n")) {
        return;
    }
    if (EveryHeader(waveOut, headers, waveOutPrepareHeader,
                    L"waveOutPrepareHeader failed. mr=%08x\r\n") != LOOPBACK_BLOCKS) {
        return;
    }
    const bool written = RenderAfterPreroll(waveOut, done);
    TakeBackHeaders(waveOut, headers, written, waveOutReset, waveOutUnprepareHeader,
                    L"waveOutUnprepareHeader failed. mr=%08x\r\n");
}

// Opens the default wave-out device on the completion event, renders and closes it. Returns
// the open's status when it failed, else 0.
DWORD RenderWithEvent(HANDLE done) {
    const WaveFormat format = LoopbackFormat();
    HWAVEOUT waveOut = nullptr;
    const MMRESULT status = waveOutOpen(&waveOut, LOOPBACK_RENDER_DEVICE,
                                        reinterpret_cast<const WAVEFORMATEX*>(&format),
                                        reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveOutOpen failed. mr=%08x\r\n", status);
        return status;
    }
    RenderOnDevice(waveOut, done);
    waveOutClose(waveOut);
    return 0;
}

// Runs one thread's work on a completion event of its own, which it closes at the end. Returns
// the work's status, or our own when the event cannot be had.
DWORD WithCompletionEvent(DWORD (*work)(HANDLE done)) {
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (done == nullptr) {
        NKDbgPrintfW(L"Unable to create completion event\r\n");
        return LOOPBACK_NO_MEMORY;
    }
    const DWORD status = work(done);
    CloseHandle(done);
    return status;
}

} // namespace

DWORD WINAPI AudioInThread(LPVOID) {
    return WithCompletionEvent(CaptureWithEvent);
}

DWORD WINAPI AudioOutThread(LPVOID) {
    return WithCompletionEvent(RenderWithEvent);
}

DWORD StartAudioLoopback() {
    if (Running()) {
        NKDbgPrintfW(L"Already start audio loopback\r\n");
        return 0;
    }
    if (!ringInit()) {
        NKDbgPrintfW(L"ringInit failed\r\n");
        return 0;
    }
    if (!InitWaveBuffer()) {
        ringDeinit();
        NKDbgPrintfW(L"InitWaveBuffer failed\r\n");
        return 0;
    }
    // From here the loopback counts as started, even when a thread cannot be created: the stop
    // cleans up.
    InterlockedExchange(&g_audioLoopback.running, 1);
    g_audioLoopback.hAudioInThread = CreateThread(nullptr, 0, AudioInThread, nullptr, 0, nullptr);
    if (g_audioLoopback.hAudioInThread == nullptr) {
        NKDbgPrintfW(L"appInit : Create hAudioInThread failed!\r\n");
        return 0;
    }
    NKDbgPrintfW(L"appInit : Created hAudioInThread %x!\r\n",
                 HandleToULong(g_audioLoopback.hAudioInThread));
    g_audioLoopback.hAudioOutThread = CreateThread(nullptr, 0, AudioOutThread, nullptr, 0, nullptr);
    if (g_audioLoopback.hAudioOutThread == nullptr) {
        NKDbgPrintfW(L"appInit : Create hAudioOutThread failed!\r\n");
        return 0;
    }
    NKDbgPrintfW(L"appInit : Created hAudioOutThread %x!\r\n",
                 HandleToULong(g_audioLoopback.hAudioOutThread));
    return 1;
}

DWORD StopAudioLoopback() {
    if (!Running()) {
        NKDbgPrintfW(L"Not start audio loopback yet\r\n");
        return 0;
    }
    InterlockedExchange(&g_audioLoopback.running, 0);
    // Nothing is released before both threads have ended. Their handles are ours to close.
    HANDLE* threads[] = {&g_audioLoopback.hAudioInThread, &g_audioLoopback.hAudioOutThread};
    for (HANDLE* thread : threads) {
        if (*thread != nullptr) {
            WaitForSingleObject(*thread, INFINITE);
            CloseHandle(*thread);
            *thread = nullptr;
        }
    }
    ringDeinit();
    FreeWaveBuffer();
    NKDbgPrintfW(L"StopAudioLoopback\r\n");
    return 1;
}
