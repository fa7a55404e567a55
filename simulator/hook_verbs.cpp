// The headset on the hook switch ("EHK1:") and the program's hook-switch client, as script
// verbs: `headset send CODE`, `headset complete WORD BYTE`, `hook init`, `hook send CODE`. The
// client is reached through the program's entry points for the bench (shell/bench_entry_points.h),
// which simulator/main.cpp hands the platform, not by name: the simulator knows no feature of
// the program.
#include <string>

#include "platform/host/bench_entry_points.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/hook_switch_driver.h"
#include "platform/host/drivers/request_bytes.h"
#include "platform/host/trace.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

// "headset send CODE", "headset complete WORD BYTE", "hook init", "hook send CODE".
std::optional<std::string> ParseHook(const LineWords& line, LinePayload& payload) {
    const auto& words = line.words;
    const std::string usage = "headset send CODE, headset complete WORD BYTE, hook init or "
                              "hook send CODE";
    const std::string what = words.size() > 1 ? words[0] + " " + words[1] : words[0];
    auto number = [&](std::size_t index, std::int64_t max,
                      std::int64_t& value) -> std::optional<std::string> {
        const auto parsed = host::ParseInteger(words[index]);
        if (!parsed || *parsed < 0 || *parsed > max) {
            return "expected a number from 0 to " + std::to_string(max) + " after '" + what +
                   "', not '" + words[index] + "'";
        }
        value = *parsed;
        return std::nullopt;
    };
    std::int64_t value = 0;
    HookLine hook;
    std::optional<std::string> error;
    if (what == "headset send" && words.size() == 3) {
        hook.call = HookLine::Call::HeadsetSend;
        error = number(2, 0xFF, value);
        hook.byte = static_cast<std::uint8_t>(value);
    } else if (what == "headset complete" && words.size() == 4) {
        hook.call = HookLine::Call::HeadsetComplete;
        error = number(2, 0xFFFFFFFF, value);
        hook.word = static_cast<std::uint32_t>(value);
        if (!error) {
            error = number(3, 0xFF, value);
            hook.byte = static_cast<std::uint8_t>(value);
        }
    } else if (what == "hook init" && words.size() == 2) {
        hook.call = HookLine::Call::HookInit;
    } else if (what == "hook send" && words.size() == 3) {
        // The client takes an int and keeps its low byte; the bench may send any of it.
        hook.call = HookLine::Call::HookSend;
        error = number(2, 0x7FFFFFFF, value);
        hook.word = static_cast<std::uint32_t>(value);
    } else {
        return "expected " + usage;
    }
    payload = hook;
    return error;
}

std::string RecordHook(const Action& action) {
    const HookLine& hook = action.As<HookLine>();
    switch (hook.call) {
    case HookLine::Call::HeadsetSend:
        return "headset send " + host::Hex(hook.byte, 2);
    case HookLine::Call::HeadsetComplete:
        return "headset complete " + host::Hex(hook.word, 8) + " " + host::Hex(hook.byte, 2);
    case HookLine::Call::HookInit:
        return "hook init";
    case HookLine::Call::HookSend:
        return "hook send " + host::Hex(hook.word, 2);
    }
    return std::string();
}

// What a hook line says when the program has not handed the bench its entry points.
constexpr const char* kNoEntryPoints =
    "the program has not registered the hook-switch client's entry points";

// The headset acts like a device, at once; the program's hook-switch calls block in platform
// calls, so they run on a platform thread of their own until it ends.
Played PlayHook(const Action& action, PlayContext&) {
    const HookLine& hook = action.As<HookLine>();
    auto* driver =
        static_cast<host::HookSwitchDriver*>(host::DeviceRegistry::Instance().FindDevice("EHK1:"));
    auto& scheduler = host::Scheduler::Instance();
    const bool callsTheClient =
        hook.call == HookLine::Call::HookInit || hook.call == HookLine::Call::HookSend;
    const auto client = host::BenchEntryPoints::Instance().Table();
    if (callsTheClient && !client) {
        return {Played::Outcome::LineFailed, kNoEntryPoints};
    }
    switch (hook.call) {
    case HookLine::Call::HeadsetSend:
        driver->HeadsetSendsCode(hook.byte);
        break;
    case HookLine::Call::HeadsetComplete:
        driver->HeadsetCompletesTransmission(hook.word, hook.byte);
        break;
    case HookLine::Call::HookInit: {
        auto thread = scheduler.StartThread("script hook", [init = client->hookInit] {
            host::Trace::Instance().Record(init() ? "script hook init -> table"
                                                  : "script hook init -> null");
            return 0u;
        });
        scheduler.RunUntilEnded(*thread);
        break;
    }
    case HookLine::Call::HookSend: {
        const int code = static_cast<int>(hook.word);
        auto thread = scheduler.StartThread("script hook", [send = client->hookSend, code] {
            host::Trace::Instance().Record("script hook send -> " + std::to_string(send(code)));
            return 0u;
        });
        scheduler.RunUntilEnded(*thread);
        break;
    }
    }
    return {};
}

} // namespace

const Verb kHeadsetVerb{"headset", ParseHook, RecordHook, PlayHook};
const Verb kHookVerb{"hook", ParseHook, RecordHook, PlayHook};

} // namespace sim
