// The calls of the program that the bench may make besides AppMain, which AppMain hands the
// platform first thing (platform/bench_entry_points.h): the hook-switch client's.
#pragma once

#include "platform/bench_entry_points.h"

extern const BENCH_ENTRY_POINTS g_benchEntryPoints;
