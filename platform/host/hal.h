// The HAL of the simulated phone: the reboot preparation and request, traced, and what the
// simulator does when the phone reboots.
#pragma once

#include <functional>

namespace host {

// Called (on the requesting thread) after a successful reboot request; the simulator restarts
// the program from a fresh process there. Without a handler the request only is traced.
void SetRebootHandler(std::function<void()> handler);

// The platform's power-off key: a key-up that follows its key-down switches the phone off,
// which calls the handler (on the thread that sent the key). Without a handler nothing happens.
void SetPowerOffHandler(std::function<void()> handler);
void NotePowerKey(bool keyUp);

} // namespace host
