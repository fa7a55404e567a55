#include "simulator/script_player.h"

#include <string>

#include "platform/host/faults.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/screen.h"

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
    case Verb::Select:
        record = "select " + id + " " + std::to_string(action.index);
        return screen::SelectListEntry(action.control, action.index);
    default:
        return std::nullopt;
    }
}

} // namespace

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
        case Verb::State:
            trace.Record("script state");
            for (const std::string& record : host::screen::StateRecords()) {
                trace.Record(record);
            }
            break;
        default: {
            std::string record;
            if (auto error = PlayUserAction(action, record)) {
                result.failedAtLine = action.line;
                result.error = *error;
                return result;
            }
            trace.Record("script " + record);
            break;
        }
        }
        scheduler.RunUntilIdle();
    }
    return result;
}

} // namespace sim
