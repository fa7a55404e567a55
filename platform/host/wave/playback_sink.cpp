/*
 * Counts played bytes and, while a file is open, appends each piece to it; SetFile closes the old
 * file before it tries the new one, so a failed change leaves none.
 */
#include "platform/host/wave/playback_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/host/kernel/working_folder.h"

namespace host {

PlaybackSink::~PlaybackSink() {
    Reset();
}

bool PlaybackSink::SetFile(const std::string& path) {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    path_.clear();
    if (path.empty()) {
        return true;
    }
    // In the working folder, a regular file only: never a link or a FIFO.
    const FolderOpen opened = OpenInWorkingFolder(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (opened.descriptor < 0) {
        return false;
    }
    // On success the stream owns the descriptor and fclose closes both; only a failed fdopen
    // leaves it to be closed here.
    file_ = ::fdopen(opened.descriptor, "wb");
    if (file_ == nullptr) {
        ::close(opened.descriptor);
        return false;
    }
    path_ = path;
    return true;
}

void PlaybackSink::Play(std::span<const std::uint8_t> bytes) {
    played_ += bytes.size();
    if (file_ != nullptr && !bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fflush(file_);
    }
}

void PlaybackSink::Reset() {
    SetFile({});
    played_ = 0;
}

} // namespace host
