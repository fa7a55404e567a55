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

// Compares a recorded sequence with the expected one and names the first difference.
inline ::testing::AssertionResult SameSequence(const std::vector<std::string>& actual,
                                               std::span<const std::string_view> expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "record " << i << " is\n  " << actual[i] << "\nexpected\n  " << expected[i];
        }
    }
    if (actual.size() != expected.size()) {
        auto failure = ::testing::AssertionFailure()
                       << actual.size() << " records, expected " << expected.size();
        if (actual.size() > common) {
            failure << "; first extra: " << actual[common];
        } else {
            failure << "; first missing: " << expected[common];
        }
        return failure;
    }
    return ::testing::AssertionSuccess();
}

} // namespace hooktest
