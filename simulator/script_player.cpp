#include "simulator/script_player.h"

#include <string>

#include <atomic>
#include <cstdio>

#include "hook/hook_client.h"
#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/hook_switch_driver.h"
#include "platform/host/faults.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/user_actions.h"

namespace sim {

namespace {

const char* SideName(host::screen::Side side) {
    return side == host::screen::Side::Left ? "left" : "right";
}

// Hands one of the user's actions to the program; the trace record says what was done.
host::screen::ActionResult PlayUserAction(const Action& action, std::string& record) {
    namespace screen = host::screen;
    const std::string id = std::to_string(action.control);
    switch (action.verb) {
    case Verb::Menu:
        record = "menu " + id;
        return screen::ChooseMenuCommand(static_cast<WORD>(action.control));
    case Verb::Command:
        record = "command " + id;
        return screen::SendCommand(static_cast<WORD>(action.control));
    case Verb::Send:
        record = "send " + id;
        return screen::SendDialogCommand(static_cast<WORD>(action.control));
    case Verb::Key:
        record = "key " + action.keysText;
        return screen::PressKeys(action.keys);
    case Verb::Close:
        record = "close";
        return screen::PressClose();
    case Verb::Ok:
        record = "ok";
        return screen::PressOk();
    case Verb::Click:
        record = "click " + id;
        return screen::Click(action.control);
    case Verb::Arrow:
        record = "arrow " + id + " " + SideName(action.side);
        return screen::ClickScrollArrow(action.control, action.side);
    case Verb::Trough:
        record = "trough " + id + " " + SideName(action.side);
        return screen::ClickScrollTrough(action.control, action.side);
    case Verb::Drag:
        record = "drag " + id;
        for (int position : action.positions) {
            record += " " + std::to_string(position);
        }
        return screen::DragScrollThumb(action.control, action.positions);
    case Verb::Scroll:
        record = "scroll " + id + " " + std::to_string(action.code);
        if (action.position) {
            record += " " + std::to_string(*action.position);
        }
        return screen::SendScroll(action.control, action.code, action.position);
    case Verb::Type:
        record = "type " + id + " " + host::Quoted(action.text);
        return screen::TypeText(action.control, host::FromUtf8(action.text));
    case Verb::PullDown:
        record = "pulldown " + host::Quoted(action.text);
        return screen::PullDown(host::FromUtf8(action.text));
    case Verb::Select:
        record = "select " + id + " " + std::to_string(action.index);
        return screen::SelectListEntry(action.control, action.index);
    default:
        return std::nullopt;
    }
}

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// The headset acts like a device, at once; the program's hook-switch calls block in platform
// calls, so they run on a platform thread of their own until it ends.
void PlayHookAction(const Action& action) {
    auto& trace = host::Trace::Instance();
    auto* driver =
        static_cast<host::HookSwitchDriver*>(host::DeviceRegistry::Instance().FindDevice("EHK1:"));
    switch (action.verb) {
    case Verb::HeadsetSend:
        trace.Record("script headset send " + Hex(action.byte, 2));
        driver->HeadsetSendsCode(action.byte);
        return;
    case Verb::HeadsetComplete:
        trace.Record("script headset complete " + Hex(action.word, 8) + " " + Hex(action.byte, 2));
        driver->HeadsetCompletesTransmission(action.word, action.byte);
        return;
    case Verb::HookInit: {
        trace.Record("script hook init");
        auto& scheduler = host::Scheduler::Instance();
        auto thread = scheduler.StartThread("script hook", [] {
            host::Trace::Instance().Record(drvEhookJabraHalInit() != nullptr
                                               ? "script hook init -> table"
                                               : "script hook init -> null");
            return 0u;
        });
        scheduler.RunUntilEnded(*thread);
        return;
    }
    case Verb::HookSend: {
        trace.Record("script hook send " + Hex(action.word, 2));
        auto& scheduler = host::Scheduler::Instance();
        const int code = static_cast<int>(action.word);
        auto thread = scheduler.StartThread("script hook", [code] {
            // Before a successful initialisation the table's entry is still empty: the
            // operation itself is called then, and sends nothing.
            const int sent = g_hookOps.SendCode != nullptr ? g_hookOps.SendCode(&g_hookOps, code)
                                                           : jabraHalSendCode(&g_hookOps, code);
            host::Trace::Instance().Record("script hook send -> " + std::to_string(sent));
            return 0u;
        });
        scheduler.RunUntilEnded(*thread);
        return;
    }
    default:
        return;
    }
}

// A setting of a simulated driver or an armed fault, with its trace record.
void ApplyBenchAction(const Action& action) {
    auto& trace = host::Trace::Instance();
    if (action.verb == Verb::Set) {
        trace.Record("script set " + action.settingName + " " + std::to_string(action.value));
        action.setting->set(action.value);
    } else {
        trace.Record("script fault " + std::string(host::Faults::Name(action.fault)) + " " +
                     std::to_string(action.nth));
        host::Faults::Instance().Arm(action.fault, action.nth);
    }
}

} // namespace

namespace {
std::atomic<int> playingLine{0};
} // namespace

int PlayingLine() {
    return playingLine.load();
}

std::size_t PrepareThePhone(std::span<const Action> actions) {
    std::size_t applied = 0;
    while (applied < actions.size() &&
           (actions[applied].verb == Verb::Set || actions[applied].verb == Verb::Fault)) {
        ApplyBenchAction(actions[applied]);
        ++applied;
    }
    return applied;
}

PlayResult PlayScript(std::span<const Action> actions, const host::ThreadObject& mainThread,
                      const PlayHooks& hooks) {
    auto& scheduler = host::Scheduler::Instance();
    auto& trace = host::Trace::Instance();
    PlayResult result;
    Verdict ownVerdict;
    Verdict& verdict = hooks.verdict != nullptr ? *hooks.verdict : ownVerdict;
    const std::function<void(std::uint64_t)> wait = [&hooks, &scheduler](std::uint64_t ms) {
        if (hooks.wait) {
            hooks.wait(ms);
        } else {
            scheduler.AdvanceBy(ms);
        }
    };
    scheduler.RunUntilIdle();
    for (const Action& action : actions) {
        playingLine.store(action.line);
        if (scheduler.HasEnded(mainThread) && action.verb != Verb::Expect) {
            result.stoppedAtLine = action.line;
            return result;
        }
        if (action.verb != Verb::Expect) {
            verdict.LinePlayed();
        }
        switch (action.verb) {
        case Verb::Wait:
            wait(action.milliseconds);
            break;
        case Verb::Expect:
            if (!verdict.Check(action, wait)) {
                result.expectFailedAtLine = action.line;
                result.failure = verdict.Outcomes().back().failure;
                return result;
            }
            break;
        case Verb::Snapshot: {
            trace.Record("script snapshot " + host::Quoted(action.text));
            const auto error = hooks.snapshot
                                   ? hooks.snapshot(action.text)
                                   : std::optional<std::string>("this run has no screen to take");
            if (error) {
                result.failedAtLine = action.line;
                result.error = "cannot write the snapshot " + action.text + ": " + *error;
                return result;
            }
            break;
        }
        case Verb::Set:
        case Verb::Fault:
            ApplyBenchAction(action);
            break;
        case Verb::Quit:
            trace.Record("script quit");
            result.quit = true;
            return result;
        case Verb::HeadsetSend:
        case Verb::HeadsetComplete:
        case Verb::HookInit:
        case Verb::HookSend:
            PlayHookAction(action);
            break;
        case Verb::State:
            trace.Record("script state");
            for (const std::string& record : host::screen::StateRecords()) {
                trace.Record(record);
            }
            break;
        default: {
            std::string record;
            if (auto error = PlayUserAction(action, record)) {
                // On the real clock the program can end while a line is handed over: the
                // key-down of Alt+F4 ends the window thread before the key-up is posted. A line
                // that finds the program ended is no error; the script ends as when the program
                // ends, and a line the program took part of counts as played.
                scheduler.RunUntilIdle();
                if (!scheduler.HasEnded(mainThread)) {
                    result.failedAtLine = action.line;
                    result.error = *error;
                    return result;
                }
                if (*error != host::screen::kWindowThreadEnded) {
                    result.stoppedAtLine = action.line;
                    return result;
                }
            }
            trace.Record("script " + record);
            break;
        }
        }
        verdict.LineEnded(scheduler.Now());
        scheduler.RunUntilIdle();
        // What the line did reaches the trace file now, in whole lines (a write failure is
        // reported when the run ends).
        (void)trace.Flush();
        if (hooks.afterLine) {
            hooks.afterLine();
        }
        if (hooks.stopRequested && hooks.stopRequested()) {
            result.quit = true;
            return result;
        }
    }
    return result;
}

} // namespace sim
