// A camera file given as a path, read by FFmpeg through I/O of our own: FFmpeg never sees the
// path as a URL, so "a:b.mp4" is a file named so, not a protocol, and "concat:A|B" or
// "http://host/x" are names of files, not instructions to FFmpeg.
//
// Only a regular file is read. Anything else (a FIFO, a directory, a device, a socket) is refused
// before it is opened for reading, so that a FIFO with no writer cannot block the start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
struct AVIOContext;
}

namespace host {

class FfmpegFileInput {
public:
    // The file at `path` opened for FFmpeg; null with `error` saying what is wrong with it.
    static std::unique_ptr<FfmpegFileInput> Open(const std::string& path, std::string& error);
    ~FfmpegFileInput();
    FfmpegFileInput(const FfmpegFileInput&) = delete;
    FfmpegFileInput& operator=(const FfmpegFileInput&) = delete;

    // For AVFormatContext::pb; it stays ours (AVFMT_FLAG_CUSTOM_IO) and lives as long as this.
    AVIOContext* Io() const { return io_; }

private:
    FfmpegFileInput() = default;
    static int Read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

    int fd_ = -1;
    AVIOContext* io_ = nullptr;
};

} // namespace host
