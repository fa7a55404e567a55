// The audio loopback's format and the sizes that follow from it: its blocks, its pre-roll and
// the AudioRing between its two threads.
#pragma once

#include "platform/kernel.h"

// 44,100 Hz stereo 16-bit.
inline constexpr WORD LOOPBACK_CHANNELS = 2;
inline constexpr WORD LOOPBACK_BITS_PER_SAMPLE = 16;
inline constexpr DWORD LOOPBACK_SAMPLES_PER_SEC = 44100;
inline constexpr DWORD LOOPBACK_BYTES_PER_FRAME = LOOPBACK_CHANNELS * LOOPBACK_BITS_PER_SAMPLE / 8;
inline constexpr DWORD LOOPBACK_BYTES_PER_SEC = LOOPBACK_SAMPLES_PER_SEC * LOOPBACK_BYTES_PER_FRAME;
static_assert(LOOPBACK_BYTES_PER_SEC == 176400);

// A block is 50 ms of audio.
inline constexpr DWORD LOOPBACK_BLOCK_MS = 50;
inline constexpr DWORD LOOPBACK_BLOCK_SIZE = LOOPBACK_BYTES_PER_SEC * LOOPBACK_BLOCK_MS / 1000;
static_assert(LOOPBACK_BLOCK_SIZE == 8820);
// Headers and blocks per direction.
inline constexpr DWORD LOOPBACK_BLOCKS = 8;
inline constexpr DWORD LOOPBACK_BUFFER_SIZE = LOOPBACK_BLOCKS * LOOPBACK_BLOCK_SIZE;
// Ring content the render thread waits for before it starts: a whole buffer of blocks.
inline constexpr DWORD LOOPBACK_PREROLL = LOOPBACK_BLOCKS * LOOPBACK_BLOCK_SIZE;
static_assert(LOOPBACK_PREROLL == 70560);

// The AudioRing holds five seconds: exactly 100 blocks.
inline constexpr DWORD AUDIO_RING_SECONDS = 5;
inline constexpr DWORD AUDIO_RING_SIZE = AUDIO_RING_SECONDS * LOOPBACK_BYTES_PER_SEC;
static_assert(AUDIO_RING_SIZE == 882000 && AUDIO_RING_SIZE % LOOPBACK_BLOCK_SIZE == 0);
