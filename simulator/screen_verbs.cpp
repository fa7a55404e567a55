// The user's actions on the phone's screen, as script verbs: each is handed to the thread that
// owns the window it acts on (platform/host/user/user_actions.h).
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host/text/wide_format.h"
#include "platform/host/trace.h"
#include "platform/host/user/user_actions.h"
#include "simulator/folder_names.h"
#include "simulator/key_names.h"
#include "simulator/menu_paths.h"
#include "simulator/options.h"
#include "simulator/script_expect.h"
#include "simulator/script_player.h"
#include "simulator/script_verbs.h"

namespace sim {

namespace {

namespace user = host::user;

// Gives the same words ParseSide reads, so a recorded side can be played back as a script line.
const char* SideName(user::Side side) {
    return side == user::Side::Left ? "left" : "right";
}

// Reads the id in the second word for the verbs that act on a control. The result is the error
// text, or empty on success; `control` is written on success alone, so a caller can pass a field
// of its half-built payload. `usage` serves the message for a missing id.
std::optional<std::string> ParseControl(const LineWords& line, const char* usage, int& control) {
    if (line.words.size() < 2) {
        return std::string("expected '") + usage + "'";
    }
    const auto id = ParseControlId(line.words[1]);
    if (!id) {
        return "expected a control id (0 to 65535) after '" + line.words[0] + "', not '" +
               line.words[1] + "'";
    }
    control = *id;
    return std::nullopt;
}

// The match is exact, so "Left" is refused. The message quotes the first two words, so the caller
// must have checked the word count: "arrow 12 up" gives "expected left or right after 'arrow 12',
// not 'up'".
std::optional<std::string> ParseSide(const LineWords& line, const std::string& word,
                                     user::Side& side) {
    if (word == "left") {
        side = user::Side::Left;
    } else if (word == "right") {
        side = user::Side::Right;
    } else {
        return "expected left or right after '" + line.words[0] + " " + line.words[1] + "', not '" +
               word + "'";
    }
    return std::nullopt;
}

// Takes a name from the table or a plain number. RecordScroll writes the code as a number, so the
// numeric form is what lets a record be read back.
std::optional<WORD> ParseScrollCode(const std::string& word) {
    static const struct {
        const char* name;
        WORD code;
    } kNames[] = {
        {"lineleft", SB_LINELEFT},
        {"lineright", SB_LINERIGHT},
        {"pageleft", SB_PAGELEFT},
        {"pageright", SB_PAGERIGHT},
        {"thumbposition", SB_THUMBPOSITION},
        {"thumbtrack", SB_THUMBTRACK},
        {"left", SB_LEFT},
        {"right", SB_RIGHT},
        {"endscroll", SB_ENDSCROLL},
    };
    for (const auto& named : kNames) {
        if (word == named.name) {
            return named.code;
        }
    }
    // Any 16-bit number passes, also one that has no name in the table, so a script can send the
    // program a code of its own choice.
    const auto value = host::ParseInteger(word);
    if (!value || *value < 0 || *value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<WORD>(*value);
}

// What became of an action handed to the program. On the real clock the program can end while
// a line is handed over: the key-down of Alt+F4 ends the window thread before the key-up is
// posted. A line that finds the program ended is no error; the script ends as when the program
// ends, and a line the program took part of counts as played.
Played HandedOver(const user::ActionResult& error, PlayContext& context) {
    // An empty result means the action went through, and the line counts as played without a look
    // at the scheduler.
    if (!error) {
        return {};
    }
    auto& scheduler = host::Scheduler::Instance();
    // The threads run until idle before the question is asked, so that an ending already under way
    // has the chance to complete and show in HasEnded.
    scheduler.RunUntilIdle();
    // The program still runs, so its end does not explain the error: the line itself failed, with
    // the action's own message.
    if (!scheduler.HasEnded(*context.mainThread)) {
        return {Played::Outcome::LineFailed, *error};
    }
    // The program has ended. If the window's thread ended under the action, the line counts as
    // played and falls through to the empty result; with any other error the script is told that
    // the program ended.
    if (*error != user::kWindowThreadEnded) {
        return {Played::Outcome::ProgramEnded, {}};
    }
    return {};
}

// ---- menu ID|MENU/ITEM, command ID|MENU/ITEM, send ID ----

std::optional<std::string> ParseCommand(const LineWords& line, LinePayload& payload) {
    // Shared by menu and command, so the messages take the verb from the line.
    const std::string& verb = line.words[0];
    if (line.words.size() < 2) {
        return "expected '" + verb + " ID' or '" + verb + " MENU/ITEM'";
    }
    // A number is the id; anything else the path of a command bar's item ("Camera/Start").
    std::optional<int> id;
    // Only a single numeric word is taken as an id. "menu 3 Items" has three words and is looked
    // up as a path, though it begins with a number.
    if (line.words.size() == 2 && host::ParseInteger(line.words[1])) {
        id = ParseControlId(line.words[1]);
        // A lone number that is no valid id is an error here; it is not tried as a menu path
        // afterwards.
        if (!id) {
            return "expected a command id (0 to 65535) after '" + verb + "', not '" +
                   line.words[1] + "'";
        }
    } else {
        std::string error;
        // The path comes from the line itself and not from the split words, since an item's name
        // may have blanks in it.
        id = FindMenuCommand(RestAfterWords(line.line, 1), error);
        if (!id) {
            return error;
        }
    }
    // Only the id is kept, so playing needs no menu lookup. LineMenu searches for the path again
    // when the line is to be written out.
    payload = IdLine{*id};
    return std::nullopt;
}

std::optional<std::string> ParseSend(const LineWords& line, LinePayload& payload) {
    // Unlike menu and command, send takes no path: exactly one word must follow the verb, and it
    // must be an id. The count is checked first because words[1] is read next.
    if (auto error = ExpectWords(line, 1, "send ID")) {
        return error;
    }
    const auto id = ParseControlId(line.words[1]);
    if (!id) {
        return "expected a command id (0 to 65535) after 'send', not '" + line.words[1] + "'";
    }
    payload = IdLine{*id};
    return std::nullopt;
}

// The record of a verb that takes one id: "menu 40005".
std::string RecordId(const Action& action) {
    // The name comes from the action's verb, which lets menu, command, send and click share this
    // function.
    return std::string(action.verb->name) + " " + std::to_string(action.As<IdLine>().id);
}

// A menu command as the user chose it: by its path ("menu Camera/Start"), or by its id when the
// menu has no item of that id.
std::string LineMenu(const Action& action) {
    const int id = action.As<IdLine>().id;
    // If two items carry the same id, the path of the first one listed is written, whichever of
    // them was chosen.
    for (const MenuCommand& command : MenuCommands()) {
        if (command.id == id) {
            return "menu " + command.path;
        }
    }
    return RecordId(action);
}

// The id was checked when the line was parsed, so the cast to WORD is not meant to cut anything
// off. The same holds for command and send below.
Played PlayMenu(const Action& action, PlayContext& context) {
    return HandedOver(user::ChooseMenuCommand(static_cast<WORD>(action.As<IdLine>().id)), context);
}

// Takes the same payload as menu, so "command Camera/Start" has become an id by now; what differs
// is the user action it is handed to.
Played PlayCommand(const Action& action, PlayContext& context) {
    return HandedOver(user::SendCommand(static_cast<WORD>(action.As<IdLine>().id)), context);
}

// Goes through the dialog's form of the command, where PlayCommand uses the general one.
Played PlaySend(const Action& action, PlayContext& context) {
    return HandedOver(user::SendDialogCommand(static_cast<WORD>(action.As<IdLine>().id)), context);
}

// ---- key COMBO ----

std::optional<std::string> ParseKey(const LineWords& line, LinePayload& payload) {
    // A combination is one word: "key alt + f4" has three words after the verb and is refused
    // before the keys are looked up.
    if (auto error = ExpectWords(line, 1, "key COMBO")) {
        return error;
    }
    const auto combo = ParseKeyCombo(line.words[1]);
    if (!combo) {
        return "unknown key combination '" + line.words[1] +
               "'; expected for example alt+/, alt+f4, enter, escape";
    }
    // The parsed keys are for playing and the written word is for the record, which thus shows the
    // combination as the script spells it.
    payload = KeyLine{*combo, line.words[1]};
    return std::nullopt;
}

// A combination such as alt+f4 can end the program halfway through; HandedOver then decides
// whether the line still counts as played.
Played PlayKey(const Action& action, PlayContext& context) {
    return HandedOver(user::PressKeys(action.As<KeyLine>().keys), context);
}

// ---- close, ok, state ----

std::optional<std::string> ParseBare(const LineWords& line, LinePayload& payload) {
    // Shared by close, ok and state, which take no arguments. The payload is set before the count
    // is checked, so it is a BareLine even when an error is returned; the verb's own name serves
    // as the usage text.
    payload = BareLine{};
    return ExpectWords(line, 0, line.words[0]);
}

// With no arguments to add, the record is the verb's name and reads back as the same line.
std::string RecordName(const Action& action) {
    return std::string(action.verb->name);
}

// The action carries nothing to read, so its parameter has no name; the result of the press is all
// that counts.
Played PlayClose(const Action&, PlayContext& context) {
    return HandedOver(user::PressClose(), context);
}

Played PlayOk(const Action&, PlayContext& context) {
    return HandedOver(user::PressOk(), context);
}

// Every window's state, a record each, after the line's own record; at the console the records
// are shown too.
Played PlayState(const Action&, PlayContext& context) {
    auto& trace = host::Trace::Instance();
    // StateRecords gives back text and no ActionResult, so there is nothing to pass to HandedOver
    // and the line has no way to fail.
    for (const std::string& record : user::StateRecords()) {
        trace.Record(record);
        // The hook is optional. Without it the records still go to the trace, where a script run
        // can be compared.
        if (context.hooks.show) {
            context.hooks.show(record);
        }
    }
    return {};
}

// ---- click ID ----

std::optional<std::string> ParseClick(const LineWords& line, LinePayload& payload) {
    // Checks the exact count, since ParseControl looks no further than the second word and would
    // let "click 12 13" pass.
    if (auto error = ExpectWords(line, 1, "click ID")) {
        return error;
    }
    IdLine click;
    if (auto error = ParseControl(line, "click ID", click.id)) {
        return error;
    }
    payload = click;
    return std::nullopt;
}

// Click gets the control's id alone; which window owns it is left to the user action to find out.
Played PlayClick(const Action& action, PlayContext& context) {
    return HandedOver(user::Click(action.As<IdLine>().id), context);
}

// ---- arrow ID left|right, trough ID left|right ----

std::optional<std::string> ParseSideLine(const LineWords& line, LinePayload& payload) {
    // Both verbs have the same form, so one parser serves them and only the usage text depends on
    // the verb.
    const char* usage = line.words[0] == "arrow" ? "arrow ID left|right" : "trough ID left|right";
    // This also makes sure of the third word, which is read as the side below.
    if (auto error = ExpectWords(line, 2, usage)) {
        return error;
    }
    SideLine side;
    if (auto error = ParseControl(line, usage, side.control)) {
        return error;
    }
    if (auto error = ParseSide(line, line.words[2], side.side)) {
        return error;
    }
    // Assigned last, so a line with a bad id or side leaves the payload as it was.
    payload = side;
    return std::nullopt;
}

// Gives a line that ParseSideLine can read again, such as "trough 12 right".
std::string RecordSide(const Action& action) {
    const SideLine& side = action.As<SideLine>();
    return std::string(action.verb->name) + " " + std::to_string(side.control) + " " +
           SideName(side.side);
}

// Arrow and trough carry the same payload; the part of the scroll bar that is clicked is decided
// by which of the two play functions runs.
Played PlayArrow(const Action& action, PlayContext& context) {
    const SideLine& side = action.As<SideLine>();
    return HandedOver(user::ClickScrollArrow(side.control, side.side), context);
}

Played PlayTrough(const Action& action, PlayContext& context) {
    const SideLine& side = action.As<SideLine>();
    return HandedOver(user::ClickScrollTrough(side.control, side.side), context);
}

// ---- drag ID POS [POS...] ----

std::optional<std::string> ParseDrag(const LineWords& line, LinePayload& payload) {
    // At least one position is needed, and there is no upper limit, so ExpectWords with its fixed
    // count does not fit.
    if (line.words.size() < 3) {
        return std::string("expected 'drag ID POS [POS...]'");
    }
    DragLine drag;
    if (auto error = ParseControl(line, "drag ID POS", drag.control)) {
        return error;
    }
    for (std::size_t i = 2; i < line.words.size(); ++i) {
        const auto position = host::ParseInteger(line.words[i]);
        // The range covers signed and unsigned 16-bit positions together. Both -1 and 65535 pass,
        // and they stay different numbers because the payload holds ints.
        if (!position || *position < -32768 || *position > 65535) {
            return "expected a thumb position after 'drag " + line.words[1] + "', not '" +
                   line.words[i] + "'";
        }
        // Positions keep the order of the line, repeats included: they are the path of the thumb,
        // not a set.
        drag.positions.push_back(static_cast<int>(*position));
    }
    payload = std::move(drag);
    return std::nullopt;
}

std::string RecordDrag(const Action& action) {
    const DragLine& drag = action.As<DragLine>();
    // Writes every position in order, such as "drag 12 0 50 100", so that the record repeats the
    // whole path.
    std::string record = "drag " + std::to_string(drag.control);
    for (int position : drag.positions) {
        record.append(" ").append(std::to_string(position));
    }
    return record;
}

Played PlayDrag(const Action& action, PlayContext& context) {
    const DragLine& drag = action.As<DragLine>();
    // The whole path is handed over in one call, so the drag succeeds or fails as one action.
    return HandedOver(user::DragScrollThumb(drag.control, drag.positions), context);
}

// ---- scroll ID CODE [POS] ----

std::optional<std::string> ParseScroll(const LineWords& line, LinePayload& payload) {
    const auto& words = line.words;
    // Counted by hand because POS may be left out, which gives two valid lengths.
    if (words.size() != 3 && words.size() != 4) {
        return std::string("expected 'scroll ID CODE [POS]'");
    }
    ScrollLine scroll;
    if (auto error = ParseControl(line, "scroll ID CODE [POS]", scroll.control)) {
        return error;
    }
    const auto code = ParseScrollCode(words[2]);
    if (!code) {
        return "unknown scroll code '" + words[2] +
               "'; expected a number or one of lineleft, lineright, pageleft, pageright, "
               "thumbposition, thumbtrack, left, right, endscroll";
    }
    scroll.code = *code;
    // Without a fourth word the position stays unset, which is not the same as 0: PlayScroll
    // passes the difference on.
    if (words.size() == 4) {
        const auto position = host::ParseInteger(words[3]);
        // Negative positions are refused here, unlike in drag, because the value is stored as a
        // WORD and -1 would turn into 65535.
        if (!position || *position < 0 || *position > 0xFFFF) {
            return "expected a position (0 to 65535) after 'scroll " + words[1] + " " + words[2] +
                   "', not '" + words[3] + "'";
        }
        scroll.position = static_cast<WORD>(*position);
    }
    payload = scroll;
    return std::nullopt;
}

// The code is written as its number whatever the script used: "scroll 12 thumbtrack 40" is
// recorded as "scroll 12 5 40", SB_THUMBTRACK being 5.
std::string RecordScroll(const Action& action) {
    const ScrollLine& scroll = action.As<ScrollLine>();
    std::string record =
        "scroll " + std::to_string(scroll.control) + " " + std::to_string(scroll.code);
    // Tests whether a position was given, not its value, so a position of 0 is recorded too.
    if (scroll.position) {
        record.append(" ").append(std::to_string(*scroll.position));
    }
    return record;
}

Played PlayScroll(const Action& action, PlayContext& context) {
    const ScrollLine& scroll = action.As<ScrollLine>();
    return HandedOver(user::SendScroll(scroll.control, scroll.code, scroll.position), context);
}

// ---- type ID TEXT ----

std::optional<std::string> ParseType(const LineWords& line, LinePayload& payload) {
    TextLine type;
    // Only the id is checked. The text may be empty or have any number of words, so there is no
    // ExpectWords here.
    if (auto error = ParseControl(line, "type ID TEXT", type.control)) {
        return error;
    }
    // The text of `type`: everything after the verb, the id and the blank that follows the id,
    // up to the end of the line (its trailing blanks dropped).
    type.text = RestAfterWords(line.line, 2);
    payload = std::move(type);
    return std::nullopt;
}

// Quoted, so that the trace shows where the text begins and ends. This is not the form a script
// reads; LineType gives that.
std::string RecordType(const Action& action) {
    const TextLine& type = action.As<TextLine>();
    return "type " + std::to_string(type.control) + " " + host::Quoted(type.text);
}

// Written without quotes, because ParseType takes the rest of the line as it stands and would make
// quotes part of the text. An empty text leaves no blank after the id.
std::string LineType(const Action& action) {
    const TextLine& type = action.As<TextLine>();
    return "type " + std::to_string(type.control) + (type.text.empty() ? "" : " " + type.text);
}

// The payload keeps the script's UTF-8; the text becomes wide here, just before it is handed over.
Played PlayType(const Action& action, PlayContext& context) {
    const TextLine& type = action.As<TextLine>();
    return HandedOver(user::TypeText(type.control, host::FromUtf8(type.text)), context);
}

// ---- select ID INDEX ----

std::optional<std::string> ParseSelect(const LineWords& line, LinePayload& payload) {
    if (auto error = ExpectWords(line, 2, "select ID INDEX")) {
        return error;
    }
    SelectLine select;
    if (auto error = ParseControl(line, "select ID INDEX", select.control)) {
        return error;
    }
    const auto index = host::ParseInteger(line.words[2]);
    // The upper limit is the largest int, so the cast below keeps the value: 2147483647 passes and
    // 2147483648 is refused. Whether the list has such an entry is not known until the line is
    // played.
    if (!index || *index < 0 || *index > 0x7FFFFFFF) {
        return "expected an entry index (0 or more) after 'select " + line.words[1] + "', not '" +
               line.words[2] + "'";
    }
    select.index = static_cast<int>(*index);
    payload = select;
    return std::nullopt;
}

// Repeats the line in its normal form, id and index as plain numbers, so it needs no separate line
// function.
std::string RecordSelect(const Action& action) {
    const SelectLine& select = action.As<SelectLine>();
    return "select " + std::to_string(select.control) + " " + std::to_string(select.index);
}

// An index past the end of the list gets through the parser, so it is for the user action to
// answer; an error it returns goes through HandedOver.
Played PlaySelect(const Action& action, PlayContext& context) {
    const SelectLine& select = action.As<SelectLine>();
    return HandedOver(user::SelectListEntry(select.control, select.index), context);
}

// ---- pulldown TITLE ----

std::optional<std::string> ParsePullDown(const LineWords& line, LinePayload& payload) {
    if (line.words.size() < 2) {
        return std::string("expected 'pulldown TITLE'");
    }
    // The title may have blanks ("Blend Ratio"): the rest of the line, one blank apart.
    TextLine pulldown;
    pulldown.text = line.words[1];
    // Joining the words makes each run of blanks a single one, so "Blend   Ratio" becomes "Blend
    // Ratio". In `type` the blanks matter, so the text is cut from the line there.
    for (std::size_t i = 2; i < line.words.size(); ++i) {
        pulldown.text += " " + line.words[i];
    }
    payload = std::move(pulldown);
    return std::nullopt;
}

// Quoted for the trace, as in RecordType, because a title may have blanks.
std::string RecordPullDown(const Action& action) {
    return "pulldown " + host::Quoted(action.As<TextLine>().text);
}

// The form for a script: quotes here would be read back as part of the title.
std::string LinePullDown(const Action& action) {
    return "pulldown " + action.As<TextLine>().text;
}

// The menu is found by its title, which is made wide at this point; the payload is a TextLine
// whose control id is not used.
Played PlayPullDown(const Action& action, PlayContext& context) {
    return HandedOver(user::PullDown(host::FromUtf8(action.As<TextLine>().text)), context);
}

// ---- snapshot FILE.png ----

std::optional<std::string> ParseSnapshot(const LineWords& line, LinePayload& payload) {
    // One word only, so a file name with a blank in it is refused by the count.
    if (auto error = ExpectWords(line, 1, "snapshot FILE.png")) {
        return error;
    }
    const std::string& file = line.words[1];
    // Both checks on the name are made when the line is parsed, so a wrong name is reported before
    // the line is played and does not wait for the picture to be taken.
    if (!NamesPng(file)) {
        return "expected a .png file after 'snapshot', not '" + file + "'";
    }
    if (const auto problem = FolderNameProblem(file)) {
        return "expected a .png file of the working folder after 'snapshot': " + *problem;
    }
    payload = SnapshotLine{file};
    return std::nullopt;
}

// Quoted for the trace; LineSnapshot below writes the bare name, which is what ParseSnapshot
// reads.
std::string RecordSnapshot(const Action& action) {
    return "snapshot " + host::Quoted(action.As<SnapshotLine>().file);
}

std::string LineSnapshot(const Action& action) {
    return "snapshot " + action.As<SnapshotLine>().file;
}

// The picture is taken by the run's hook and not by a window of the program, so the result does
// not go through HandedOver and an error fails the line directly.
Played PlaySnapshot(const Action& action, PlayContext& context) {
    const std::string& file = action.As<SnapshotLine>().file;
    // A run that sets no snapshot hook gets an error text in its place, and the line fails instead
    // of passing with no file written.
    const auto error = context.hooks.snapshot
                           ? context.hooks.snapshot(file)
                           : std::optional<std::string>("this run has no screen to take");
    if (error) {
        return {Played::Outcome::LineFailed, "cannot write the snapshot " + file + ": " + *error};
    }
    // At the console: the path written, as the snapshot key prints it.
    if (context.hooks.show) {
        std::error_code unknown;
        // The overload with an error code reports a path that cannot be made absolute without a
        // filesystem exception; the name as written is shown then. The picture has been written by
        // this point, so the line still counts as played.
        const auto path = std::filesystem::absolute(file, unknown);
        context.hooks.show("snapshot " + (unknown ? file : path.string()));
    }
    return {};
}

// ---- mark [FILE.png] ----

std::optional<std::string> ParseMark(const LineWords& line, LinePayload& payload) {
    // The file is optional, so one or two words are valid.
    if (line.words.size() > 2) {
        return std::string("expected 'mark' or 'mark FILE.png'");
    }
    SnapshotLine mark;
    // Without a name the file stays empty, and that is how the later functions tell that none was
    // given. A given name must pass the same two checks as in snapshot.
    if (line.words.size() == 2) {
        mark.file = line.words[1];
        if (!NamesPng(mark.file)) {
            return "expected a .png file after 'mark', not '" + mark.file + "'";
        }
        if (const auto problem = FolderNameProblem(mark.file)) {
            return "expected a .png file of the working folder after 'mark': " + *problem;
        }
    }
    payload = std::move(mark);
    return std::nullopt;
}

// Leaves out the blank as well when there is no file, so the line reads back as a bare "mark".
std::string LineMark(const Action& action) {
    const std::string& file = action.As<SnapshotLine>().file;
    return file.empty() ? "mark" : "mark " + file;
}

// The recording of the session gets an `expect screen` with a fresh reference in its place.
Played PlayMark(const Action& action, PlayContext& context) {
    // An empty file name is passed on as it is, leaving the hook to deal with a mark that names no
    // file. Without a hook the line fails, since there is no recording to put the mark in.
    const auto error = context.hooks.mark ? context.hooks.mark(action.As<SnapshotLine>().file)
                                          : std::optional<std::string>("this run records no script "
                                                                       "(--record-script) to mark");
    if (error) {
        return {Played::Outcome::LineFailed, *error};
    }
    return {};
}

// Fills the record's place in the verb table with an empty text, for a verb that leaves no record.
std::string NoRecord(const Action&) {
    return std::string();
}

} // namespace

// The last entry gives the line as a script would hold it. It is set where the record will not do:
// menu prefers the path to the id, type, pulldown and snapshot quote their text in the record, and
// mark has no record at all.
const Verb kMenuVerb{"menu", ParseCommand, RecordId, PlayMenu, false, false, LineMenu};
// Has no line function, so a command written by its path is given back by its id.
const Verb kCommandVerb{"command", ParseCommand, RecordId, PlayCommand};
const Verb kSendVerb{"send", ParseSend, RecordId, PlaySend};
// Uses the combination as it was written, not a name made from the parsed keys.
const Verb kKeyVerb{"key", ParseKey,
                    [](const Action& action) { return "key " + action.As<KeyLine>().written; },
                    PlayKey};
const Verb kCloseVerb{"close", ParseBare, RecordName, PlayClose};
const Verb kOkVerb{"ok", ParseBare, RecordName, PlayOk};
const Verb kClickVerb{"click", ParseClick, RecordId, PlayClick};
const Verb kArrowVerb{"arrow", ParseSideLine, RecordSide, PlayArrow};
const Verb kTroughVerb{"trough", ParseSideLine, RecordSide, PlayTrough};
const Verb kDragVerb{"drag", ParseDrag, RecordDrag, PlayDrag};
// Needs no line function although its record has the code as a number, because ParseScrollCode
// reads numbers too.
const Verb kScrollVerb{"scroll", ParseScroll, RecordScroll, PlayScroll};
const Verb kTypeVerb{"type", ParseType, RecordType, PlayType, false, false, LineType};
const Verb kSelectVerb{"select", ParseSelect, RecordSelect, PlaySelect};
const Verb kStateVerb{"state", ParseBare, RecordName, PlayState};
const Verb kPullDownVerb{"pulldown", ParsePullDown, RecordPullDown, PlayPullDown,
                         false,      false,         LinePullDown};
const Verb kSnapshotVerb{"snapshot", ParseSnapshot, RecordSnapshot, PlaySnapshot,
                         false,      false,         LineSnapshot};
// No record: in the recording it is the `expect screen` line, which leaves none either.
const Verb kMarkVerb{"mark", ParseMark, NoRecord, PlayMark, false, false, LineMark};

} // namespace sim
