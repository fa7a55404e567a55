// A reboot of the phone: the simulator starts itself again from a fresh process and the script
// goes on after the line that rebooted it.
#pragma once

#include <string>

#include "simulator/options.h"

namespace sim {

// Runs the simulator anew with the options of this run, playing `scriptText` on from the line
// after `line`. `flush` is called before the process is replaced. Does not return: on failure it
// says why on stderr and ends the process with kExitCannotStart.
[[noreturn]] void RestartSimulator(const Options& options, const std::string& scriptText,
                                   const std::string& scriptName, int line, void (*flush)());

} // namespace sim
