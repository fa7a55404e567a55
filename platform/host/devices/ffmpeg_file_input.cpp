#include "platform/host/devices/ffmpeg_file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace host {

namespace {

// FFmpeg reads through a buffer of this size.
constexpr int kBufferBytes = 64 * 1024;

// What a file that is not a regular one is, for the message.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a file";
}

} // namespace

std::unique_ptr<FfmpegFileInput> FfmpegFileInput::Open(const std::string& path,
                                                       std::string& error) {
    // The kind is asked first, so that a FIFO is never opened. The file is then opened without
    // blocking and asked again: one put in its place meanwhile is refused all the same.
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(named.st_mode)) {
        error = std::string(KindOf(named.st_mode)) + ", not a regular file";
        return nullptr;
    }
    std::unique_ptr<FfmpegFileInput> input(new FfmpegFileInput());
    input->fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (input->fd_ < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat opened {};
    if (fstat(input->fd_, &opened) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(opened.st_mode)) {
        error = std::string(KindOf(opened.st_mode)) + ", not a regular file";
        return nullptr;
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        error = "it was replaced while it was being opened";
        return nullptr;
    }
    // Reads of a regular file do not block anyway; the flag is dropped to say so plainly.
    fcntl(input->fd_, F_SETFL, fcntl(input->fd_, F_GETFL) & ~O_NONBLOCK);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) {
        error = "no memory to read it";
        return nullptr;
    }
    input->io_ = avio_alloc_context(buffer, kBufferBytes, 0, input.get(), &FfmpegFileInput::Read,
                                    nullptr, &FfmpegFileInput::Seek);
    if (input->io_ == nullptr) {
        av_free(buffer);
        error = "no memory to read it";
        return nullptr;
    }
    return input;
}

FfmpegFileInput::~FfmpegFileInput() {
    if (io_ != nullptr) {
        av_freep(&io_->buffer); // FFmpeg may have replaced the buffer given: free the current one
        avio_context_free(&io_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

int FfmpegFileInput::Read(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<FfmpegFileInput*>(opaque);
    for (;;) {
        const ssize_t got = read(input->fd_, buffer, static_cast<std::size_t>(size));
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

std::int64_t FfmpegFileInput::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<FfmpegFileInput*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat now {};
        return fstat(input->fd_, &now) == 0 ? static_cast<std::int64_t>(now.st_size)
                                            : AVERROR(errno);
    }
    const off_t at = lseek(input->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

} // namespace host
