#include "simulator/script_player.h"

#include <atomic>
#include <optional>
#include <string>

#include "platform/host/trace.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

std::atomic<int> playingLine{0};

} // namespace

int PlayingLine() {
    return playingLine.load();
}

std::size_t PrepareThePhone(std::span<const Action> actions) {
    std::size_t applied = 0;
    while (applied < actions.size() && actions[applied].verb->preparesThePhone) {
        // A setting's playing uses nothing of the program, which has not started.
        const PlayHooks hooks;
        const std::function<bool(std::uint64_t)> wait;
        PlayContext context{nullptr, hooks, nullptr, wait};
        PlayLine(actions[applied], context);
        ++applied;
    }
    return applied;
}

PlayResult PlayScript(std::span<const Action> actions, const host::ThreadObject& mainThread,
                      const PlayHooks& hooks) {
    using Outcome = PlayResult::Outcome;
    auto& scheduler = host::Scheduler::Instance();
    auto& trace = host::Trace::Instance();
    // A verdict of its own only when none is given: one that is made reads the kept trace and
    // log from the start, and so keeps them whole while it lives.
    std::optional<Verdict> ownVerdict;
    Verdict& verdict = hooks.verdict != nullptr ? *hooks.verdict : ownVerdict.emplace();
    const std::function<bool(std::uint64_t)> wait = [&hooks, &scheduler](std::uint64_t ms) {
        if (hooks.wait) {
            return hooks.wait(ms);
        }
        scheduler.AdvanceBy(ms);
        return true;
    };
    PlayContext context{&mainThread, hooks, &verdict, wait};
    scheduler.RunUntilIdle();
    for (const Action& action : actions) {
        playingLine.store(action.line);
        const bool expects = action.Is<ExpectLine>();
        if (scheduler.HasEnded(mainThread) && !expects) {
            return {Outcome::ProgramEnded, action.line, {}};
        }
        if (!expects && !action.verb->readsBack) {
            verdict.LinePlayed();
        }
        if (hooks.beforeLine) {
            hooks.beforeLine(action);
        }
        const Played played = PlayLine(action, context);
        switch (played.outcome) {
        case Played::Outcome::Done:
            break;
        case Played::Outcome::Quit:
            return {Outcome::Quit, action.line, {}};
        case Played::Outcome::LineFailed:
            return {Outcome::LineFailed, action.line, played.message};
        case Played::Outcome::ExpectFailed:
            return {Outcome::ExpectFailed, action.line, played.message};
        case Played::Outcome::ProgramEnded:
            return {Outcome::ProgramEnded, action.line, {}};
        case Played::Outcome::CutShort:
            // The window closed during the wait ends the run as `quit` does.
            if (hooks.stopRequested && hooks.stopRequested()) {
                return {Outcome::Quit, action.line, {}};
            }
            return {Outcome::CutShort, action.line, played.message};
        }
        if (!action.verb->readsBack) {
            verdict.LineEnded(scheduler.Now());
        }
        scheduler.RunUntilIdle();
        // What the line did reaches the trace file now, in whole lines (a write failure is
        // reported when the run ends).
        (void)trace.Flush();
        if (hooks.afterLine) {
            hooks.afterLine();
        }
        if (hooks.stopRequested && hooks.stopRequested()) {
            return {Outcome::Quit, action.line, {}};
        }
    }
    return {};
}

} // namespace sim
