// "Record Wave": five seconds of stereo audio from wave-in device 0 into "wavrec.wav", in one
// buffer that the service fills and signals once, all on the main thread.
//
// Statuses are waveform-audio results (0 success, logged as "mr=%08x"); the recording adds
// 7 (MMSYSERR_NOMEM) when its buffer or completion event cannot be had, and WriteWaveFile's 1
// when the file cannot be written.
#pragma once

#include "audio/wave_file.h"
#include "platform/waveform.h"

// The fixed recording.
inline constexpr DWORD RECORD_DURATION_MS = 5000;
inline constexpr UINT RECORD_DEVICE = 0;
inline constexpr WORD RECORD_CHANNELS = 2;
inline constexpr DWORD RECORD_SAMPLES_PER_SEC = 44100;
inline constexpr WORD RECORD_BITS_PER_SAMPLE = 16;
// Past the duration, the recording waits this much longer for the service before it stops the
// device and keeps what it has.
inline constexpr DWORD RECORD_GRACE_MS = 1000;

// The command handler: records with the fixed parameters and ignores the status.
DWORD RecordWave();
// Allocates the buffer, records into it and writes the file. Returns the status.
DWORD RecordWaveFile(LPCWSTR path, UINT device, const WaveFormat* format, DWORD durationMs);
// Captures into the buffer of `header`, which it prepares and unprepares itself. Returns the
// status of the first step that failed, else that of the close.
DWORD RecordWaveBuffer(WAVEHDR* header, UINT device, const WaveFormat* format, DWORD durationMs);
