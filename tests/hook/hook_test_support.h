// What the hook tests share: the installed hook-switch driver and the trace as a sequence of
// record bodies.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/hook_switch_driver.h"
#include "platform/host/runtime.h"
#include "platform/host/trace.h"
#include "tests/support/platform_fixture.h"
#include "tests/support/same_sequence.h"

namespace hooktest {

inline host::HookSwitchDriver* InstalledHookSwitch() {
    return dynamic_cast<host::HookSwitchDriver*>(
        host::DeviceRegistry::Instance().FindDevice("EHK1:"));
}

using test::TraceBodies;

// The records of the hook-switch device and of the debug output, the client's whole protocol.
inline std::vector<std::string> HookTrace() {
    return TraceBodies({"open \"EHK1:\"", "ioctl \"EHK1:\"", "close \"EHK1:\"", "headset \"EHK1:\"",
                        "fault", "debug "});
}

using test::SameRecords;

} // namespace hooktest
