// The files a run names on its command line: the script and the golden trace it reads, and the
// log, the trace, the report, the picture and the recordings it writes. An output that is
// another of them (the same path, a link to it, a hard link) would overwrite it, and a verdict
// read from it would judge the run by its own output: such a command line is refused before
// anything runs.
#pragma once

#include <optional>
#include <string>

#include "simulator/options.h"

namespace sim {

// Empty when no output is the same file as another file of the run; otherwise what clashes,
// for example "--trace and --compare name the same file (g.trace)". Terminals and other
// character devices (/dev/null, /dev/stderr) are no file to clash on.
std::optional<std::string> ClashingFiles(const Options& options);

} // namespace sim
