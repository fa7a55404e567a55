// RIFF/WAVE files with PCM samples: the format record, the writer used by the wave recording and
// the audio loopback, and a reader made of a chunk scanner and a whole-file read.
//
// File layout (little-endian), with fmtLength = 18 + extraSize:
//   0                 "RIFF", RIFF size = 20 + fmtLength + dataLength (the file length less 8)
//   8                 "WAVE"
//   12                "fmt ", fmtLength, then the WaveFormat record and its extra bytes
//   20 + fmtLength    "data", dataLength, then the samples as captured
#pragma once

#include <cstddef>

#include "platform/win_types.h"

// The PCM format record. The same bytes go to the waveform-audio service when a device is
// opened and into the file's "fmt " chunk, so the record is packed to its 18 bytes.
#pragma pack(push, 1)
struct WaveFormat {
    WORD formatTag;       // WAVE_FORMAT_TAG_PCM
    WORD channels;        // 1 mono, 2 stereo
    DWORD samplesPerSec;  // sample frames per second
    DWORD avgBytesPerSec; // blockAlign * samplesPerSec
    WORD blockAlign;      // channels * bitsPerSample / 8: bytes per sample frame
    WORD bitsPerSample;   // of one channel
    WORD extraSize;       // format bytes that follow the record in memory and in the file
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);
static_assert(offsetof(WaveFormat, formatTag) == 0);
static_assert(offsetof(WaveFormat, channels) == 2);
static_assert(offsetof(WaveFormat, samplesPerSec) == 4);
static_assert(offsetof(WaveFormat, avgBytesPerSec) == 8);
static_assert(offsetof(WaveFormat, blockAlign) == 12);
static_assert(offsetof(WaveFormat, bitsPerSample) == 14);
static_assert(offsetof(WaveFormat, extraSize) == 16);

// The only format tag the system builds.
inline constexpr WORD WAVE_FORMAT_TAG_PCM = 1;
// A "fmt " body shorter than this has no room for the fields up to bitsPerSample.
inline constexpr DWORD WAVE_FORMAT_MIN_SIZE = 16;

// The one file the recording and the loopback write.
inline constexpr const WCHAR* WAVE_RECORD_FILE = L"wavrec.wav";

// A chunk identifier as read from the file: its first character in the lowest byte.
inline constexpr DWORD MakeChunkId(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
inline constexpr DWORD CHUNK_ID_RIFF = MakeChunkId('R', 'I', 'F', 'F');
inline constexpr DWORD CHUNK_ID_WAVE = MakeChunkId('W', 'A', 'V', 'E');
inline constexpr DWORD CHUNK_ID_FMT = MakeChunkId('f', 'm', 't', ' ');
inline constexpr DWORD CHUNK_ID_DATA = MakeChunkId('d', 'a', 't', 'a');

// Eight bytes before every chunk body.
struct ChunkHeader {
    DWORD id;
    DWORD length; // of the body, without the pad byte that follows an odd body
};
static_assert(sizeof(ChunkHeader) == 8);
static_assert(offsetof(ChunkHeader, id) == 0);
static_assert(offsetof(ChunkHeader, length) == 4);

// The first twelve bytes of the file.
struct RiffHeader {
    DWORD id;       // CHUNK_ID_RIFF
    DWORD riffSize; // bytes that follow this field
    DWORD formType; // CHUNK_ID_WAVE
};
static_assert(sizeof(RiffHeader) == 12);
static_assert(offsetof(RiffHeader, id) == 0);
static_assert(offsetof(RiffHeader, riffSize) == 4);
static_assert(offsetof(RiffHeader, formType) == 8);

// Writes `path` afresh (an existing file is replaced): the headers, the format record with its
// extraSize extra bytes, and dataLength sample bytes. 0 when the whole file was written, 1
// otherwise; a file whose writing failed is left as far as it got.
DWORD WriteWaveFile(LPCWSTR path, const WaveFormat* format, DWORD dataLength, LPCVOID data);

// Scans `file`, positioned at a chunk header, for the chunk `id`, skipping the others (and the
// pad byte after an odd body), and reads its body into a heap block that the caller releases
// with HeapFree. *remaining counts the bytes of the RIFF form not yet consumed and is lowered by
// every byte read or skipped, as unsigned arithmetic that wraps: a chunk that claims more than
// the form has left is skipped all the same, and the scan goes on until the chunk is found, the
// count reaches 0 or a header cannot be read whole. A body longer than the file still holds is
// not allocated for.
BOOL ReadChunk(HANDLE file, DWORD id, LPVOID* chunkData, DWORD* chunkSize, DWORD* remaining);

// Reads a whole wave file. On success (0) *format is the "fmt " body (at least a whole
// WaveFormat; a 16-byte body reads with extraSize 0), *dataLength and *data the "data" chunk;
// both blocks belong to the caller. On failure (1) the outputs are not written.
DWORD ReadWaveFile(LPCWSTR path, WaveFormat** format, DWORD* dataLength, LPVOID* data);
