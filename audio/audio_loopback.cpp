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
    return InterlockedRead(&g_audioLoopback.running) != 0;
}

void FillHeaders(WAVEHDR* headers, BYTE* buffer) {
    for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
        headers[i] = {};
        headers[i].lpData = buffer + i * LOOPBACK_BLOCK_SIZE;
        headers[i].dwBufferLength = LOOPBACK_BLOCK_SIZE;
    }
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

DWORD AudioInThread(LPVOID) {
    const WaveFormat format = LoopbackFormat();
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (done == nullptr) {
        NKDbgPrintfW(L"Unable to create completion event\r\n");
        return LOOPBACK_NO_MEMORY;
    }
    HWAVEIN waveIn = nullptr;
    MMRESULT status =
        waveInOpen(&waveIn, LOOPBACK_CAPTURE_DEVICE, reinterpret_cast<const WAVEFORMATEX*>(&format),
                   reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveInOpen failed. mr=%08x\r\n", status);
        CloseHandle(done);
        return status;
    }

    WAVEHDR* headers = g_audioLoopback.captureHeaders;
    BYTE* buffer = g_audioLoopback.captureBuffer;
    FillHeaders(headers, buffer);
    bool prepared = true;
    for (DWORD i = 0; i < LOOPBACK_BLOCKS && prepared; ++i) {
        status = waveInPrepareHeader(waveIn, &headers[i], sizeof(WAVEHDR));
        if (status != MMSYSERR_NOERROR) {
            NKDbgPrintfW(L"waveInPrepareHeader failed. mr=%08x\r\n", status);
            prepared = false;
        }
    }

    if (prepared) {
        bool added = false;
        bool ready = true;
        for (DWORD i = 0; i < LOOPBACK_BLOCKS && ready; ++i) {
            status = waveInAddBuffer(waveIn, &headers[i], sizeof(WAVEHDR));
            if (status != MMSYSERR_NOERROR) {
                NKDbgPrintfW(L"waveInAddBuffer failed. mr=%08x\r\n", status);
                ready = false;
            } else {
                added = true;
            }
        }
        DWORD current = 0;
        if (ready) {
            NKDbgPrintfW(L"Starting capture...\r\n");
            status = waveInStart(waveIn);
            if (status != MMSYSERR_NOERROR) {
                NKDbgPrintfW(L"waveInStart failed. mr=%08x\r\n", status);
                ready = false;
            }
        }
        while (ready && Running()) {
            if (WaitForSingleObject(done, LOOPBACK_COMPLETION_WAIT_MS) != WAIT_OBJECT_0) {
                continue;
            }
            // Every signal is the current block, since blocks finish in the order added.
            if (ringFree() < LOOPBACK_BLOCK_SIZE) {
                // Nobody drains the ring: keep its five seconds and stop capturing.
                WriteWaveFile(WAVE_RECORD_FILE, &format, AUDIO_RING_SIZE, g_audioRing.storage);
                break;
            }
            ringWrite(buffer + current * LOOPBACK_BLOCK_SIZE, LOOPBACK_BLOCK_SIZE);
            if (current == 0) {
                NKDbgPrintfW(L"$");
            }
            waveInAddBuffer(waveIn, &headers[current], sizeof(WAVEHDR));
            current = (current + 1) % LOOPBACK_BLOCKS;
        }
        // Every header comes back before any is unprepared or the buffer can be released.
        if (added) {
            waveInReset(waveIn);
        }
        for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
            status = waveInUnprepareHeader(waveIn, &headers[i], sizeof(WAVEHDR));
            if (status != MMSYSERR_NOERROR) {
                NKDbgPrintfW(L"waveInUnprepareHeader failed. mr=%08x\r\n", status);
                break;
            }
        }
    }

    status = waveInClose(waveIn);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"warning: waveInClose failed. mr=%08x\r\n", status);
    }
    CloseHandle(done);
    return 0;
}

DWORD AudioOutThread(LPVOID) {
    const WaveFormat format = LoopbackFormat();
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (done == nullptr) {
        NKDbgPrintfW(L"Unable to create completion event\r\n");
        return LOOPBACK_NO_MEMORY;
    }
    HWAVEOUT waveOut = nullptr;
    MMRESULT status = waveOutOpen(&waveOut, LOOPBACK_RENDER_DEVICE,
                                  reinterpret_cast<const WAVEFORMATEX*>(&format),
                                  reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveOutOpen failed. mr=%08x\r\n", status);
        CloseHandle(done);
        return status;
    }

    WAVEHDR* headers = g_audioLoopback.renderHeaders;
    BYTE* buffer = g_audioLoopback.renderBuffer;
    FillHeaders(headers, buffer);
    bool prepared = true;
    for (DWORD i = 0; i < LOOPBACK_BLOCKS && prepared; ++i) {
        status = waveOutPrepareHeader(waveOut, &headers[i], sizeof(WAVEHDR));
        if (status != MMSYSERR_NOERROR) {
            NKDbgPrintfW(L"waveOutPrepareHeader failed. mr=%08x\r\n", status);
            prepared = false;
        }
    }

    if (prepared) {
        // Pre-roll; a stop ends it too, since capture may never deliver.
        while (Running() && ringUsed() < LOOPBACK_PREROLL) {
            Sleep(LOOPBACK_PREROLL_POLL_MS);
        }
        bool submitted = false;
        if (Running()) {
            DWORD current = 0;
            NKDbgPrintfW(L"Starting render...\r\n");
            for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
                ringRead(buffer + i * LOOPBACK_BLOCK_SIZE, LOOPBACK_BLOCK_SIZE);
                waveOutWrite(waveOut, &headers[i], sizeof(WAVEHDR));
                submitted = true;
            }
            while (Running()) {
                if (WaitForSingleObject(done, LOOPBACK_COMPLETION_WAIT_MS) != WAIT_OBJECT_0) {
                    continue;
                }
                // Every signal is the current block. Without fresh data it plays again.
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
        if (submitted) {
            waveOutReset(waveOut);
        }
        for (DWORD i = 0; i < LOOPBACK_BLOCKS; ++i) {
            status = waveOutUnprepareHeader(waveOut, &headers[i], sizeof(WAVEHDR));
            if (status != MMSYSERR_NOERROR) {
                NKDbgPrintfW(L"waveOutUnprepareHeader failed. mr=%08x\r\n", status);
                break;
            }
        }
    }

    waveOutClose(waveOut);
    CloseHandle(done);
    return 0;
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
