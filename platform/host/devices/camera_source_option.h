// What a --camera value names: the test pattern, or one of the sources FFmpeg opens
// (ffmpeg_frame_source.h). Read without FFmpeg, so that a run that keeps the pattern never loads
// it.
#pragma once

#include <string>

namespace host {

// What a --camera value names.
struct CameraSourceOption {
    enum class Kind { Pattern, Webcam, File, Graph };
    Kind kind = Kind::Pattern;
    std::string target; // the device, the file's path or the graph
    std::string text;   // as given: "lavfi:testsrc2"
};
// False for a value that names none of the kinds; `error` then says why.
bool ParseCameraSource(const std::string& text, CameraSourceOption& option, std::string& error);

} // namespace host
