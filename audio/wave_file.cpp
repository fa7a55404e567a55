#include "audio/wave_file.h"

#include <cstdint>

#include "platform/file_io.h"
#include "platform/kernel.h"

namespace {

// What the RIFF size counts besides the two bodies: "WAVE" and the two chunk headers.
constexpr DWORD RIFF_SIZE_OVERHEAD = 4 + 2 * sizeof(ChunkHeader);
// The RIFF size field counts from after itself, so the form type is part of it.
constexpr DWORD RIFF_FORM_TYPE_SIZE = 4;

WCHAR IdChar(DWORD id, int index) {
    return static_cast<WCHAR>((id >> (8 * index)) & 0xFF);
}

// Whether the file still holds `length` bytes from its current position, which it keeps. A few
// header bytes may declare a body of up to 4 GiB; a body the file cannot hold would only fail
// its read, so no block is allocated for it. When the position or the end cannot be had, the
// read has to tell.
bool FileHolds(HANDLE file, DWORD length) {
    LONG high = 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
        return true;
    }
    LONG endHigh = 0;
    const DWORD endLow = SetFilePointer(file, 0, &endHigh, FILE_END);
    if (endLow == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
        return true;
    }
    // Back to the body; should that fail, the read finds the end of the file.
    LONG backHigh = high;
    SetFilePointer(file, static_cast<LONG>(low), &backHigh, FILE_BEGIN);
    const std::uint64_t position = (std::uint64_t{static_cast<DWORD>(high)} << 32) | low;
    const std::uint64_t end = (std::uint64_t{static_cast<DWORD>(endHigh)} << 32) | endLow;
    return end >= position && end - position >= length;
}

// ReadChunk with a smallest block size: the found body is handed out in a block of at least
// `minimumBlock` bytes, the bytes past the body zeroed, so that a short record can be read
// through its full structure.
BOOL ReadChunkBlock(HANDLE file, DWORD id, LPVOID* chunkData, DWORD* chunkSize, DWORD* remaining,
                    DWORD minimumBlock) {
    if (remaining == nullptr || *remaining == 0 || chunkSize == nullptr || chunkData == nullptr) {
        NKDbgPrintfW(L"Invalid parameter to ReadChunk()\r\n");
        return FALSE;
    }
    ChunkHeader header = {};
    bool found = false;
    // The count is unsigned and wraps: a form whose RIFF size understates its contents (a
    // streaming recorder writes 0 or a stale size) is scanned on until the chunk is found or a
    // header cannot be read whole.
    while (*remaining != 0) {
        DWORD got = 0;
        if (!ReadFile(file, &header, sizeof(header), &got, nullptr) || got < sizeof(header)) {
            NKDbgPrintfW(L"Error reading chunk header\n");
            return FALSE;
        }
        *remaining -= got;
        NKDbgPrintfW(L"Chunk: \"%c%c%c%c\" size=0x%08x\r\n", IdChar(header.id, 0),
                     IdChar(header.id, 1), IdChar(header.id, 2), IdChar(header.id, 3),
                     header.length);
        if (header.id == id) {
            found = true;
            break;
        }
        // An odd body is followed by a pad byte that the form counts but the length does not;
        // a form that ends with the body itself has left it out.
        const DWORD pad = (header.length & 1) != 0 && header.length != *remaining ? 1 : 0;
        // Always a forward move: the distance is unsigned and up to 4 GiB, with its high part,
        // where a plain LONG of 2 GiB or more would move backwards.
        const std::uint64_t skip = std::uint64_t{header.length} + pad;
        LONG high = static_cast<LONG>(skip >> 32);
        SetLastError(ERROR_SUCCESS);
        if (SetFilePointer(file, static_cast<LONG>(static_cast<DWORD>(skip)), &high,
                           FILE_CURRENT) == INVALID_SET_FILE_POINTER &&
            GetLastError() != ERROR_SUCCESS) {
            NKDbgPrintfW(L"Error setting file pointer while scanning for chunk\n");
            return FALSE;
        }
        *remaining -= header.length;
        *remaining -= pad;
    }
    if (!found) {
        return FALSE; // the form ended without the chunk
    }

    if (!FileHolds(file, header.length)) {
        NKDbgPrintfW(L"Unable to read chunk data\r\n");
        return FALSE;
    }
    const DWORD blockSize = header.length < minimumBlock ? minimumBlock : header.length;
    LPVOID block =
        HeapAlloc(GetProcessHeap(), blockSize > header.length ? HEAP_ZERO_MEMORY : 0, blockSize);
    if (block == nullptr) {
        NKDbgPrintfW(L"Unable to allocate chunk buffer\r\n");
        return FALSE;
    }
    DWORD got = 0;
    if (!ReadFile(file, block, header.length, &got, nullptr) || got < header.length) {
        HeapFree(GetProcessHeap(), 0, block);
        NKDbgPrintfW(L"Unable to read chunk data\r\n");
        return FALSE;
    }
    *remaining -= got;
    *chunkData = block;
    *chunkSize = header.length;
    return TRUE;
}

// The steps of ReadWaveFile after the open. Whatever it allocated is in the outputs, also when
// it fails; the caller releases it.
BOOL ReadWaveChunks(HANDLE file, LPVOID* formatBody, LPVOID* dataBody, DWORD* dataLength) {
    RiffHeader riff = {};
    DWORD got = 0;
    if (!ReadFile(file, &riff, sizeof(riff), &got, nullptr) || got < sizeof(riff)) {
        NKDbgPrintfW(L"Error reading file header\n");
        return FALSE;
    }
    if (riff.id != CHUNK_ID_RIFF || riff.formType != CHUNK_ID_WAVE) {
        NKDbgPrintfW(L"Invalid wave file header\n");
        return FALSE;
    }
    // Unsigned, as every count of the scan: a RIFF size below 4 wraps to a count near 4 GiB.
    DWORD remaining = riff.riffSize - RIFF_FORM_TYPE_SIZE;

    DWORD formatSize = 0;
    if (!ReadChunkBlock(file, CHUNK_ID_FMT, formatBody, &formatSize, &remaining,
                        sizeof(WaveFormat))) {
        NKDbgPrintfW(L"Unable to read format chunk\r\n");
        return FALSE;
    }
    if (formatSize < WAVE_FORMAT_MIN_SIZE) {
        NKDbgPrintfW(L"Format record too small\r\n");
        return FALSE;
    }
    return ReadChunkBlock(file, CHUNK_ID_DATA, dataBody, dataLength, &remaining, 0);
}

} // namespace

DWORD WriteWaveFile(LPCWSTR path, const WaveFormat* format, DWORD dataLength, LPCVOID data) {
    const DWORD fmtLength = sizeof(WaveFormat) + format->extraSize;
    // A RIFF size past 32 bits would wrap and describe a much shorter file.
    if (dataLength > 0xFFFFFFFFu - RIFF_SIZE_OVERHEAD - fmtLength) {
        NKDbgPrintfW(L"Wave data too large for a RIFF file\r\n");
        return 1;
    }
    const RiffHeader riff = {CHUNK_ID_RIFF, RIFF_SIZE_OVERHEAD + fmtLength + dataLength,
                             CHUNK_ID_WAVE};
    const ChunkHeader fmtHeader = {CHUNK_ID_FMT, fmtLength};
    const ChunkHeader dataHeader = {CHUNK_ID_DATA, dataLength};

    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(L"Error opening %s. Error code = 0x%08x\n", path, GetLastError());
        return 1;
    }

    // One write call per piece, in file order.
    const struct {
        LPCVOID bytes;
        DWORD length;
        LPCWSTR failure;
    } pieces[] = {
        {&riff, sizeof(riff), L"Error writing file header\r\n"},
        {&fmtHeader, sizeof(fmtHeader), L"Error writing wave header\r\n"},
        {format, fmtLength, L"Error writing wave format\r\n"},
        {&dataHeader, sizeof(dataHeader), L"Error writing PCM data header\r\n"},
        {data, dataLength, L"Error writing PCM data\r\n"},
    };
    DWORD result = 0;
    for (const auto& piece : pieces) {
        DWORD written = 0;
        if (!WriteFile(file, piece.bytes, piece.length, &written, nullptr)) {
            NKDbgPrintfW(piece.failure);
            result = 1;
            break;
        }
    }
    // What was written stays on disk, also after a failed write.
    CloseHandle(file);
    return result;
}

BOOL ReadChunk(HANDLE file, DWORD id, LPVOID* chunkData, DWORD* chunkSize, DWORD* remaining) {
    return ReadChunkBlock(file, id, chunkData, chunkSize, remaining, 0);
}

DWORD ReadWaveFile(LPCWSTR path, WaveFormat** format, DWORD* dataLength, LPVOID* data) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(L"Error opening %s. Error code = 0x%08x\n", path, GetLastError());
        return 1;
    }
    LPVOID formatBody = nullptr;
    LPVOID dataBody = nullptr;
    DWORD dataSize = 0;
    if (!ReadWaveChunks(file, &formatBody, &dataBody, &dataSize)) {
        if (dataBody != nullptr) {
            HeapFree(GetProcessHeap(), 0, dataBody);
        }
        if (formatBody != nullptr) {
            HeapFree(GetProcessHeap(), 0, formatBody);
        }
        CloseHandle(file);
        return 1;
    }
    *format = static_cast<WaveFormat*>(formatBody);
    *dataLength = dataSize;
    *data = dataBody;
    CloseHandle(file);
    return 0;
}
