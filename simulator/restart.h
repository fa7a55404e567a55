// A reboot of the phone: the simulator starts itself again from a fresh process and the script
// goes on after the line that rebooted it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "simulator/options.h"
#include "simulator/script.h"

namespace sim {

// The options a restart keeps: everything but the script and the restart's own.
std::vector<std::string> KeptArguments(const std::vector<std::string>& arguments);

// Runs the simulator anew with the options of this run, playing `scriptText` on from the line
// after `line`. `flush` is called before the process is replaced. Does not return: on failure it
// says why on stderr and ends the process with exit code 1.
[[noreturn]] void RestartSimulator(const Options& options, const std::string& scriptText,
                                   const std::string& scriptName, int line, void (*flush)());

// After a reboot: the bench's settings up to the line that rebooted the phone describe its
// hardware, which a reboot leaves as it was; everything else starts afresh after that line.
std::vector<Action> ResumedActions(std::span<const Action> actions, int after);

} // namespace sim
