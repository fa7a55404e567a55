// The waveform-audio service as far as the program uses it: wave-in and wave-out devices opened
// for PCM in event-callback mode, fed and drained through 32-byte buffer headers. Written for
// this project from the phone's documented values; no SDK header is used.
//
// Calling order on either device: open; prepare each header; add (wave-in) or write (wave-out)
// headers; start (wave-in); wait for the event, which the service signals once for every
// header it has finished; reset, which hands back every queued header as far as it got; then
// unprepare each header and close.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/kernel.h"

// ---- results ---------------------------------------------------------------------------------
using MMRESULT = UINT;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4; // the device is already open
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33; // a header is still queued on the device
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// ---- devices ---------------------------------------------------------------------------------
struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;
using LPHWAVEIN = HWAVEIN*;
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;

// The default device of its kind; as a device number it is all bits set (-1).
inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// How the service reports a finished header: the open's callback argument is then an event
// handle, signalled once per header.
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000;
// Only checks whether the device takes the format; nothing is opened.
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x00000001;

// ---- the format record -----------------------------------------------------------------------
inline constexpr WORD WAVE_FORMAT_PCM = 1;

// 18 bytes, packed, little-endian: the same bytes as the program's own PCM format record, which
// it hands over as this type.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec; // nBlockAlign * nSamplesPerSec
    WORD nBlockAlign;      // nChannels * wBitsPerSample / 8
    WORD wBitsPerSample;
    WORD cbSize; // format bytes after the record; 0 for PCM
};
#pragma pack(pop)
using LPCWAVEFORMATEX = const WAVEFORMATEX*;
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, wFormatTag) == 0);
static_assert(offsetof(WAVEFORMATEX, nChannels) == 2);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);

// ---- the buffer header -----------------------------------------------------------------------
struct WAVEHDR {
    // The samples: an LPSTR, as on the phone. The header is the phone's 32-byte record, so its
    // data pointer is a 4-byte field. The program takes its sample buffers from the heap, whose
    // blocks on a 64-bit host lie anywhere, so the field holds the platform's 32-bit number for
    // the buffer's address rather than the address itself: storing an LPSTR in it registers the
    // address and keeps its number, reading it gives the LPSTR back. The program writes and
    // reads `lpData` as on the phone (`header.lpData = static_cast<LPSTR>(buffer);`), the record
    // keeps its size and offsets, and no buffer has to come from a special part of memory.
    // Numbers are never reused, and an address gets the same number each time, so the
    // platform's table only grows with the number of distinct buffer addresses.
    struct DataPointer {
        DWORD number; // 0 is the null pointer

        DataPointer& operator=(LPSTR address);
        operator LPSTR() const;
    };
    DataPointer lpData;
    DWORD dwBufferLength;  // bytes at lpData
    DWORD dwBytesRecorded; // wave-in: bytes the service filled in
    DWORD dwUser;          // the program's own
    DWORD dwFlags;         // WHDR_*; kept by the service
    DWORD dwLoops;         // not used: 0
    DWORD lpNext;          // the service's own link on the phone; 0
    DWORD reserved;        // the service's own; 0
};
using LPWAVEHDR = WAVEHDR*;
static_assert(sizeof(WAVEHDR::DataPointer) == 4);
static_assert(sizeof(WAVEHDR) == 32);
static_assert(std::is_trivially_copyable_v<WAVEHDR>);
static_assert(offsetof(WAVEHDR, lpData) == 0);
static_assert(offsetof(WAVEHDR, dwBufferLength) == 4);
static_assert(offsetof(WAVEHDR, dwBytesRecorded) == 8);
static_assert(offsetof(WAVEHDR, dwUser) == 12);
static_assert(offsetof(WAVEHDR, dwFlags) == 16);
static_assert(offsetof(WAVEHDR, dwLoops) == 20);
static_assert(offsetof(WAVEHDR, lpNext) == 24);
static_assert(offsetof(WAVEHDR, reserved) == 28);

inline constexpr DWORD WHDR_DONE = 0x00000001;     // the service has finished with the header
inline constexpr DWORD WHDR_PREPARED = 0x00000002; // prepared and not yet unprepared
inline constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
inline constexpr DWORD WHDR_ENDLOOP = 0x00000008;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010; // queued on a device

// ---- wave-in ---------------------------------------------------------------------------------
MMRESULT waveInOpen(LPHWAVEIN waveIn, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN waveIn, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInAddBuffer(HWAVEIN waveIn, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInStart(HWAVEIN waveIn);
// Stops capturing and hands back every queued header with the bytes recorded so far.
MMRESULT waveInReset(HWAVEIN waveIn);
MMRESULT waveInUnprepareHeader(HWAVEIN waveIn, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInClose(HWAVEIN waveIn);

// ---- wave-out --------------------------------------------------------------------------------
MMRESULT waveOutOpen(LPHWAVEOUT waveOut, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT headerSize);
// Queues a header for playback; playing starts at once and goes on while headers are queued.
MMRESULT waveOutWrite(HWAVEOUT waveOut, LPWAVEHDR header, UINT headerSize);
// Stops playback and hands back every queued header.
MMRESULT waveOutReset(HWAVEOUT waveOut);
MMRESULT waveOutUnprepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT headerSize);
MMRESULT waveOutClose(HWAVEOUT waveOut);
