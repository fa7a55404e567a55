#include "simulator/script_player.h"

#include <string>

#include "platform/host/faults.h"
#include "platform/host/trace.h"

namespace sim {

PlayResult PlayScript(const std::vector<Action>& actions, const host::ThreadObject& mainThread) {
    auto& scheduler = host::Scheduler::Instance();
    auto& trace = host::Trace::Instance();
    PlayResult result;
    scheduler.RunUntilIdle();
    for (const Action& action : actions) {
        if (scheduler.HasEnded(mainThread)) {
            result.stoppedAtLine = action.line;
            return result;
        }
        switch (action.verb) {
        case Verb::Wait:
            scheduler.AdvanceBy(action.milliseconds);
            break;
        case Verb::Set:
            trace.Record("script set " + action.settingName + " " + std::to_string(action.value));
            action.setting->set(action.value);
            break;
        case Verb::Fault:
            trace.Record("script fault " + std::string(host::Faults::Name(action.fault)) + " " +
                         std::to_string(action.nth));
            host::Faults::Instance().Arm(action.fault, action.nth);
            break;
        case Verb::Quit:
            trace.Record("script quit");
            result.quit = true;
            return result;
        }
        scheduler.RunUntilIdle();
    }
    return result;
}

} // namespace sim
