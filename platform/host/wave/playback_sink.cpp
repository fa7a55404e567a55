#include "platform/host/wave/playback_sink.h"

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
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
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
