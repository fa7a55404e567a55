// The phone's screen as a front-end shows it: the window system's OSD, drawn where it changed,
// composed by the display driver with the video overlays. The desktop window, the snapshots and
// the tests take their pictures here.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/drivers/display_composition.h"
#include "platform/host/screen/osd_renderer.h"
#include "platform/host/screen/png_file.h"

namespace host {

class ScreenOutput {
public:
    // Empty with `error` when the screen's font cannot be loaded.
    static std::unique_ptr<ScreenOutput> Create(std::string& error);

    // The screen as it is now; the picture stays valid until the next call. Pictures are
    // taken one at a time (a window's frames, a snapshot when the phone is switched off).
    const RgbImage& Compose();
    // The screen now as a PNG file, at a path of the host (the command line's names).
    bool WriteSnapshot(const std::string& path, std::string& error);
    // The same as a file of the working folder, opened as the program's files are
    // (working_folder.h): `path` is relative to the folder, stays beneath it and is reached
    // through no link; a file with another link is replaced, not written through.
    bool WriteSnapshotInWorkingFolder(const std::string& path, std::string& error);
    // Whether the picture changed since a viewer last asked, so that a window can skip
    // showing it again: `seen` is the viewer's own count of the pictures composed, brought up
    // to date. Counted per viewer because whoever composes (a snapshot between two of the
    // window's frames) must not hide a change from the others.
    bool ChangedSince(std::uint64_t& seen);

    OsdRenderer& Renderer() { return renderer_; }
    const Fonts& FontSet() const { return *fonts_; }

private:
    explicit ScreenOutput(std::unique_ptr<Fonts> fonts);

    std::mutex lock_;
    std::unique_ptr<Fonts> fonts_;
    OsdRenderer renderer_;
    DisplayCompositor compositor_;
    RgbImage frame_;
    std::uint64_t pictures_ = 0; // the compositions that changed frame_
};

} // namespace host
