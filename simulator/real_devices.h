// Puts the PC's real devices behind the simulated phone's drivers, as the command line chose:
// the camera's picture from FFmpeg, the wave devices on ALSA, both from the media plugin, loaded
// only for them (platform/host/devices/media_plugin.h).
#pragma once

#include <string>

#include "platform/host/kernel/scheduler.h"
#include "simulator/options.h"

namespace sim {

// Opens the chosen camera source and wave devices, after the platform's reset and before the
// program starts. False with `error` (one line naming the source and the reason) when one
// cannot be used; the test pattern and the simulated audio always can.
bool ConnectRealDevices(const Options& options, host::ClockMode mode, std::string& error);

} // namespace sim
