/*
 * Keeps one composed picture of the screen and hands it out as a frame or a PNG snapshot. Compose
 * updates the window drawing, merges it into the frame and counts the pictures that changed; the
 * count lets viewers ask whether there is something new. The lock guards the renderer, the frame
 * and the count.
 */
#include "platform/host/screen/screen_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/kernel/working_folder.h"

namespace host {

std::unique_ptr<ScreenOutput> ScreenOutput::Create(std::string& error) {
    auto fonts = Fonts::Load(error);
    if (!fonts) {
        return nullptr;
    }
    return std::unique_ptr<ScreenOutput>(new ScreenOutput(std::move(fonts)));
}

// The renderer keeps a reference to the fonts, so fonts_ must be initialised first and outlive it.
ScreenOutput::ScreenOutput(std::unique_ptr<Fonts> fonts)
    : fonts_(std::move(fonts)), renderer_(*fonts_) {
    frame_.width = kScreenWidth;
    frame_.height = kScreenHeight;
    frame_.pixels.resize(kDisplayPixels);
}

const RgbImage& ScreenOutput::Compose() {
    std::lock_guard guard(lock_);
    // Only the rows the renderer drew again and those of changed video are composed again.
    const RECT osdChanged = renderer_.Update();
    const Canvas& osd = renderer_.Osd();
    if (compositor_.Compose(osd.pixels, osd.drawn, frame_.pixels, osdChanged)) {
        ++pictures_;
    }
    return frame_;
}

// Each viewer holds its own count: with seen = 5 and pictures_ = 7 it gets true once, and the two
// changes merge into one.
bool ScreenOutput::ChangedSince(std::uint64_t& seen) {
    std::lock_guard guard(lock_);
    const bool changed = seen != pictures_;
    seen = pictures_;
    return changed;
}

bool ScreenOutput::WriteSnapshot(const std::string& path, std::string& error) {
    // Compose takes the lock itself, so it has to finish before the lock is taken here.
    Compose();
    std::lock_guard guard(lock_);
    return WritePng(path, frame_, error);
}

bool ScreenOutput::WriteSnapshotInWorkingFolder(const std::string& path, std::string& error) {
    const FolderOpen opened = OpenInWorkingFolder(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (opened.descriptor < 0) {
        error = FolderErrorText(opened.error);
        return false;
    }
    // On success the stream owns the descriptor and fclose closes both; on failure it must be
    // closed by hand, after errno is read, since close may change it.
    std::FILE* file = ::fdopen(opened.descriptor, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(opened.descriptor);
        return false;
    }
    Compose();
    bool written = false;
    {
        std::lock_guard guard(lock_);
        written = WritePng(file, frame_, error);
    }
    // fclose runs even after a failed write, but its error is reported only if the write
    // succeeded, so the first reason survives.
    if (std::fclose(file) != 0 && written) {
        error = std::strerror(errno);
        written = false;
    }
    return written;
}

} // namespace host
