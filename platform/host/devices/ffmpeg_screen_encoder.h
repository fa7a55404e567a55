// The screen's video through FFmpeg's libraries: H.264 (libx264) where the libraries have it,
// else MPEG-4 part 2, in a fragmented MP4 that is a playable video up to its last whole fragment
// (one a second: a keyframe each second) at every moment. The file is written through a
// descriptor of ours, so that a write that fails is known at once and what it cut short can be
// taken off again.
#pragma once

#include <memory>
#include <string>

#include "platform/host/devices/screen_video_encoder.h"

namespace host {

// The encoder of a `width` x `height` screen at `framesPerSecond` into `path` (made afresh);
// null, with `error`, when the file cannot be written or no encoder can be had.
std::unique_ptr<ScreenVideoEncoder> StartFfmpegScreenEncoder(const std::string& path, int width,
                                                             int height, int framesPerSecond,
                                                             std::string& error);

} // namespace host
