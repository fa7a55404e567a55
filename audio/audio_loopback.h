// The digital audio loopback: the capture thread records 50 ms blocks from wave-in device 0
// into the AudioRing; the render thread, once eight blocks are buffered, plays them on the
// default wave-out device. When playback does not keep up and the ring fills (five seconds),
// the capture thread writes the whole ring to "wavrec.wav" and stops capturing.
#pragma once

#include "audio/loopback_format.h"
#include "platform/waveform.h"

// How often the render thread looks whether the ring holds its pre-roll.
inline constexpr DWORD LOOPBACK_PREROLL_POLL_MS = 10;
// The render thread takes a block only when the ring holds more than one; it looks this many
// times, sleeping between looks, before it plays the block's old content again.
inline constexpr DWORD LOOPBACK_RENDER_TRIES = 10;
inline constexpr DWORD LOOPBACK_RENDER_RETRY_MS = 50;
// Longest wait for a completion event between two looks at the running flag.
inline constexpr DWORD LOOPBACK_COMPLETION_WAIT_MS = 1000;
inline constexpr UINT LOOPBACK_CAPTURE_DEVICE = 0;
inline constexpr UINT LOOPBACK_RENDER_DEVICE = WAVE_MAPPER;

// Thread exit status of our own when the completion event cannot be had.
inline constexpr DWORD LOOPBACK_NO_MEMORY = MMSYSERR_NOMEM;

// The loopback's state, one for the process. The headers live here rather than on the threads'
// stacks: should a device refuse to let go of them (its reset and close failing), it may still
// write into them after their thread has ended.
struct AudioLoopback {
    LONG volatile running; // set by the start, cleared by the stop; read by both threads
    HANDLE hAudioInThread;
    HANDLE hAudioOutThread;
    BYTE* captureBuffer; // LOOPBACK_BUFFER_SIZE: the capture thread's blocks
    BYTE* renderBuffer;  // LOOPBACK_BUFFER_SIZE: the render thread's blocks
    WAVEHDR captureHeaders[LOOPBACK_BLOCKS];
    WAVEHDR renderHeaders[LOOPBACK_BLOCKS];
};
extern AudioLoopback g_audioLoopback;

// Command 40031: 1 when both threads were created, else 0.
DWORD StartAudioLoopback();
// Command 40032: 1 when a started loopback was stopped, 0 when none was started. Returns only
// after both threads have ended.
DWORD StopAudioLoopback();

DWORD WINAPI AudioInThread(LPVOID);
DWORD WINAPI AudioOutThread(LPVOID);

// Allocates the capture buffer, then the render buffer; true when both exist.
BOOL InitWaveBuffer();
// Releases the capture buffer, then the render buffer, each if present.
void FreeWaveBuffer();
