// The wave recording: one buffer for the whole duration, filled by the service without a copy
// and written to the file in one go.
#include "audio/wave_recording.h"

#include "platform/kernel.h"

static_assert(sizeof(WaveFormat) == sizeof(WAVEFORMATEX), "the service takes the file's record");

namespace {

// Status of our own when the buffer or the completion event cannot be had.
constexpr DWORD RECORD_NO_MEMORY = MMSYSERR_NOMEM;

// Each recording's header lives in the heap block of its buffer, after the samples, so that a
// header is never shared between recordings: should a device refuse to let one go (its reset
// and close failing), the device may go on writing into that buffer and that header, and the
// program leaves both alone for the rest of its run.
constexpr SIZE_T RECORD_HEADER_ALIGNMENT = alignof(WAVEHDR);

SIZE_T RecordHeaderOffset(DWORD bufferSize) {
    return (SIZE_T{bufferSize} + RECORD_HEADER_ALIGNMENT - 1) / RECORD_HEADER_ALIGNMENT *
           RECORD_HEADER_ALIGNMENT;
}

// Whether the device may still hold the header: it says it is queued, or it was queued and
// neither its unprepare nor the close succeeded (a device takes a header back in either).
bool g_recordHeaderLeftWithDevice;

const WAVEFORMATEX* ForService(const WaveFormat* format) {
    return reinterpret_cast<const WAVEFORMATEX*>(format);
}

// Unprepares the header; its status, with the line when it fails.
MMRESULT UnprepareRecordHeader(HWAVEIN waveIn, WAVEHDR* header) {
    const MMRESULT status = waveInUnprepareHeader(waveIn, header, sizeof(WAVEHDR));
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveInUnprepareHeader failed. mr=%08x\r\n", status);
    }
    return status;
}

void ResetRecordDevice(HWAVEIN waveIn) {
    const MMRESULT status = waveInReset(waveIn);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"warning: waveInReset failed. mr=%08x\r\n", status);
    }
}

} // namespace

DWORD RecordWaveBuffer(WAVEHDR* header, UINT device, const WaveFormat* format, DWORD durationMs) {
    g_recordHeaderLeftWithDevice = false;
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (done == nullptr) {
        NKDbgPrintfW(L"Unable to create completion event\r\n");
        return RECORD_NO_MEMORY;
    }
    HWAVEIN waveIn = nullptr;
    MMRESULT status = waveInOpen(&waveIn, device, ForService(format),
                                 reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveInOpen failed. mr=%08x\r\n", status);
        CloseHandle(done);
        return status;
    }

    // The first failure among prepare, add, start and unprepare is the result; without one,
    // the close's.
    bool queued = false;
    MMRESULT failure = waveInPrepareHeader(waveIn, header, sizeof(WAVEHDR));
    if (failure != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveInPrepareHeader failed. mr=%08x\r\n", failure);
    } else if ((failure = waveInAddBuffer(waveIn, header, sizeof(WAVEHDR))) != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"waveInAddBuffer failed. mr=%08x\r\n", failure);
    } else {
        queued = true;
        NKDbgPrintfW(L"Starting capture...\r\n");
        failure = waveInStart(waveIn);
        if (failure != MMSYSERR_NOERROR) {
            NKDbgPrintfW(L"waveInStart failed. mr=%08x\r\n", failure);
            // The header is queued: take it back before it is unprepared.
            ResetRecordDevice(waveIn);
            queued = UnprepareRecordHeader(waveIn, header) != MMSYSERR_NOERROR;
        } else {
            if (WaitForSingleObject(done, durationMs + RECORD_GRACE_MS) != WAIT_OBJECT_0) {
                NKDbgPrintfW(
                    L"Timeout waiting for capture to complete, writing partialy file.\r\n");
                // Ends the capture and hands the header back with what it holds so far.
                ResetRecordDevice(waveIn);
            }
            failure = UnprepareRecordHeader(waveIn, header);
            queued = failure != MMSYSERR_NOERROR;
        }
    }

    status = waveInClose(waveIn);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"warning: waveInClose failed. mr=%08x\r\n", status);
    } else {
        queued = false;
    }
    g_recordHeaderLeftWithDevice = queued || (header->dwFlags & WHDR_INQUEUE) != 0;
    CloseHandle(done);
    return failure != MMSYSERR_NOERROR ? failure : status;
}

DWORD RecordWaveFile(LPCWSTR path, UINT device, const WaveFormat* format, DWORD durationMs) {
    // Unsigned 32-bit, the division first, as the phone computes it.
    const DWORD bufferSize = (durationMs * format->samplesPerSec / 1000) * format->blockAlign;
    NKDbgPrintfW(L"Recording %5d ms to \"%s\": %c%02d %5dHz (%8d bytes)\r\n", durationMs, path,
                 format->channels == 2 ? L'S' : L'M', format->bitsPerSample, format->samplesPerSec,
                 bufferSize);

    // The samples first, then the header (see RecordHeaderOffset).
    const SIZE_T headerOffset = RecordHeaderOffset(bufferSize);
    const SIZE_T blockSize = headerOffset + sizeof(WAVEHDR);
    // A size whose block would pass the address range counts as one the heap cannot give.
    LPVOID buffer = blockSize > bufferSize ? HeapAlloc(GetProcessHeap(), 0, blockSize) : nullptr;
    if (buffer == nullptr) {
        NKDbgPrintfW(L"Unable to allocate %d bytes for %d ms of audio data\r\n", bufferSize,
                     durationMs);
        return RECORD_NO_MEMORY;
    }

    // A fresh header each time: one that an earlier device kept is never zeroed or reused.
    auto* header = reinterpret_cast<WAVEHDR*>(static_cast<BYTE*>(buffer) + headerOffset);
    *header = {};
    header->lpData = static_cast<LPSTR>(buffer);
    header->dwBufferLength = bufferSize;

    DWORD status = RecordWaveBuffer(header, device, format, durationMs);
    if (status != MMSYSERR_NOERROR) {
        NKDbgPrintfW(L"RecordWaveBuffer failed. mr=%08x\r\n", status);
    } else {
        NKDbgPrintfW(L"Capture completed. Writing %s\r\n", path);
        // Never more than the buffer holds, whatever the service reports.
        const DWORD recorded =
            header->dwBytesRecorded < bufferSize ? header->dwBytesRecorded : bufferSize;
        const DWORD written = WriteWaveFile(path, format, recorded, buffer);
        if (written != 0) {
            NKDbgPrintfW(L"WriteWaveFile failed. mr=%08x\r\n", written);
            status = written;
        }
    }

    // A header the device may still hold (its reset and close failed) keeps its block, header
    // and samples: the device may still write into both, and a few hundred kilobytes lost beat
    // a corrupted heap.
    if (!g_recordHeaderLeftWithDevice) {
        HeapFree(GetProcessHeap(), 0, buffer);
    }
    return status;
}

DWORD RecordWave() {
    WaveFormat format = {};
    format.formatTag = WAVE_FORMAT_TAG_PCM;
    format.channels = RECORD_CHANNELS;
    format.samplesPerSec = RECORD_SAMPLES_PER_SEC;
    format.bitsPerSample = RECORD_BITS_PER_SAMPLE;
    format.extraSize = 0;
    format.blockAlign = static_cast<WORD>(format.channels * format.bitsPerSample / 8);
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    RecordWaveFile(WAVE_RECORD_FILE, RECORD_DEVICE, &format, RECORD_DURATION_MS);
    return 0;
}
