/*
 * Draws the bench panel anew in each ImGui frame and turns what the user enters into script lines.
 * A section hands its line to Ask, which checks it and queues it in Asks; the caller plays it
 * after the frame and reports back through Played, which finds the fields concerned by the line's
 * text. typed_, messages_ and asked_ share their keys, so a field, its message and its last line
 * belong together. Fault firings and running audio are found by comparing counters with those of
 * an earlier look. Trace records arrive through an observer and are shared under traceLock_.
 */
#include "simulator/bench_panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "platform/host/drivers/device_registry.h"
#include "platform/host/drivers/request_bytes.h"
#include "platform/host/trace.h"
#include "simulator/window_lines.h"

namespace sim {

namespace {

// A fired fault flashes this long (real time).
constexpr std::uint64_t kFlashMs = 3000;
// Also the length of the history: Faults drops the oldest firing beyond this count.
constexpr std::size_t kFiringsShown = 8;
// A direction of audio runs while its block count moved this recently (real time).
constexpr std::uint64_t kAudioRunsMs = 1000;
// The meters' scale: levels below this are shown as nothing.
constexpr float kFloorDb = -60.0f;
// Counts the lines that pass the filter, not the lines searched, so a narrow filter reaches
// further back.
constexpr std::size_t kTailShown = 300;
const ImVec4 kRefused = {1.0f, 0.45f, 0.4f, 1.0f};
const ImVec4 kFlash = {1.0f, 0.3f, 0.2f, 1.0f};
const ImVec4 kRecording = {1.0f, 0.25f, 0.25f, 1.0f};

struct Device {
    const char* settings; // the name scripts use
    const char* shown;    // and what it is
};
// The first name is both the key for the registry and the prefix of a setting's name in a `set`
// line. Devices skips an entry whose settings the registry does not find.
constexpr Device kDevices[] = {
    {"camera", "camera (CAM1:)"}, {"audio", "audio (WAV1:)"}, {"hook", "hook switch (EHK1:)"},
    {"display", "display"},       {"ddraw", "DirectDraw"},
};

// Values from -9 to 9 read the same in both bases and stay decimal. Others get the hexadecimal of
// their low 32 bits added: 640 adds that of 0x280, and -10 that of 0xFFFFFFF6, not a 64-bit
// pattern.
std::string Shown(std::int64_t value) {
    std::string text = std::to_string(value);
    if (value > 9 || value < -9) {
        text += " (" + host::Hex(static_cast<std::uint64_t>(value) & 0xFFFFFFFFull, 0) + ")";
    }
    return text;
}

// Looks for the filter as a substring without regard to case; an empty filter lets every line
// through.
bool Contains(std::string_view text, std::string_view filter) {
    if (filter.empty()) {
        return true;
    }
    // Taking an unsigned char matters: std::tolower is undefined for a negative char, which bytes
    // above 127 can be.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::search(text.begin(), text.end(), filter.begin(), filter.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Full scale, 1.0, gives 0 dB and 0.5 about -6 dB. Zero has no logarithm to show, so it gives
// minus infinity, which LevelBar tests for.
float Decibels(float fraction) {
    return fraction > 0 ? 20.0f * std::log10(fraction) : -INFINITY;
}

// One level: its figure, and a bar from kFloorDb to 0 dBFS.
void LevelBar(const char* what, float fraction) {
    const float db = Decibels(fraction);
    // Maps kFloorDb..0 to 0..1: a fraction of 0.01 is -40 dB and fills (-40 + 60) / 60, a third of
    // the bar. A level of -75 dB clamps to an empty bar though its figure is still printed.
    const float filled =
        std::isfinite(db) ? std::clamp((db - kFloorDb) / -kFloorDb, 0.0f, 1.0f) : 0.0f;
    if (std::isfinite(db)) {
        ImGui::Text("%-12s %6.1f dBFS", what, static_cast<double>(db));
    } else {
        ImGui::Text("%-12s silence", what);
    }
    ImGui::SameLine(200);
    // The empty overlay text keeps ImGui from writing its own percentage on the bar.
    ImGui::ProgressBar(filled, ImVec2(-1, 0), "");
}

// The newest lines of `lines` that hold `filter`, at most kTailShown, in a child that follows
// the end unless the user scrolled up.
template <class Lines>
void Tail(const char* id, const Lines& lines, const std::string& filter) {
    // Holds pointers into `lines`, so the container must not change until the drawing below is
    // done.
    std::vector<const std::string*> shown;
    for (auto line = lines.rbegin(); line != lines.rend() && shown.size() < kTailShown; ++line) {
        if (Contains(*line, filter)) {
            shown.push_back(&*line);
        }
    }
    ImGui::BeginChild(id, ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
    // Asked before the new lines are added: a view that stood at the end is moved to the new end
    // below, and one scrolled up stays where it is.
    const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    // The matches were collected newest first; going backwards again puts the oldest on top.
    for (auto line = shown.rbegin(); line != shown.rend(); ++line) {
        ImGui::TextUnformatted((*line)->c_str());
    }
    if (atEnd) {
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
}

} // namespace

BenchPanel::BenchPanel() {
    host::WaveLevels::Instance().Watch();
    // The observer runs on whichever thread writes the trace, so it takes the lock, and it copies
    // the record because a string_view does not own its text. It captures `this`, which is why the
    // destructor has to remove it.
    host::Trace::Instance().SetObserver([this](std::string_view record) {
        std::lock_guard guard(traceLock_);
        trace_.emplace_back(record);
        if (trace_.size() > kTraceTail) {
            trace_.pop_front();
        }
    });
    // Starts from the present counts, so that faults fired before the panel existed are not
    // announced as new in the first frame.
    fired_ = [] {
        std::array<std::uint64_t, static_cast<std::size_t>(host::FaultPoint::kCount)> fired{};
        const auto standings = host::Faults::Instance().Standings();
        for (std::size_t i = 0; i < fired.size(); ++i) {
            fired[i] = standings[i].fired;
        }
        return fired;
    }();
}

BenchPanel::~BenchPanel() {
    host::Trace::Instance().SetObserver(nullptr);
}

// A refused line leaves its message under `key` and is not queued. An accepted one clears the old
// message, which callers can use as the sign of success, and is remembered in asked_ so that
// Played can match the result to its key.
void BenchPanel::Ask(const std::string& key, const std::string& line, Asks& asks) {
    if (auto refused = CheckWindowLine(line)) {
        messages_[key] = *refused;
        return;
    }
    messages_.erase(key);
    asked_[key] = line;
    asks.lines.push_back(line);
}

void BenchPanel::Played(const std::string& line, const std::string& message,
                        const std::vector<std::string>& shown) {
    // Only the first line read back fits under the keys: of three, the first is shown with "(and 2
    // more on standard output)".
    if (!shown.empty()) {
        said_ = shown.front();
        if (shown.size() > 1) {
            said_ += " (and " + std::to_string(shown.size() - 1) + " more on standard output)";
        }
    }
    // The match is by text, so if the console and a setting's field last asked for the same line,
    // both get the result. Entries stay in asked_ until the key asks for something else.
    for (const auto& [key, asked] : asked_) {
        if (asked == line) {
            // Keys draws no message of its own for the mark, so a refusal has to go to the line
            // under the keys.
            if (key == "mark" && !message.empty()) {
                said_ = "mark: " + message;
            }
            if (message.empty()) {
                messages_.erase(key);
                // The fault's count stays in its field after a success, ready to be armed again.
                if (key != "fault") {
                    typed_[key].clear(); // the value shows in its column now
                }
            } else {
                messages_[key] = message;
            }
        }
    }
}

void BenchPanel::Draw(const WindowLayout& layout, const PhoneStatus* status,
                      RecordingControls* recordings, std::uint64_t nowMs, Asks& asks) {
    // Position and size are set in each frame, so the panel keeps to the phone's right edge when
    // the layout changes.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(layout.phoneWidth), 0));
    ImGui::SetNextWindowSize(
        ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(layout.height)));
    ImGui::Begin("Bench panel", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    Keys(recordings, asks);
    Console(asks);
    // The newest fired fault flashes here whatever the tab.
    // (The line is always there, so that nothing below it moves when one flashes.)
    if (firings_.empty()) {
        ImGui::TextDisabled("no fault has fired");
    } else {
        // The subtraction is unsigned, so nowMs must not run backwards. A firing at 10000 flashes
        // up to 12999. Faults runs further down, so a new firing reaches this line one frame after
        // it was noticed.
        const bool flashing = nowMs - firings_.front().atMs < kFlashMs;
        // A colour is pushed in both cases, so that the pop below always has its match.
        ImGui::PushStyleColor(ImGuiCol_Text,
                              flashing ? kFlash : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::Text("fault fired: %s",
                    std::string(host::Faults::Name(firings_.front().point)).c_str());
        ImGui::PopStyleColor();
    }
    if (ImGui::BeginTabBar("sections")) {
        if (ImGui::BeginTabItem("Devices")) {
            ImGui::BeginChild("devices");
            Devices(asks);
            ImGui::EndChild();
            ImGui::EndTabItem();
        }
        // Looked at in every frame, shown or not, so that a firing is caught when it comes.
        const bool faults = ImGui::BeginTabItem("Faults");
        Faults(nowMs, asks, faults);
        if (faults) {
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Meters")) {
            Meters(status, nowMs);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Log")) {
            Filter();
            if (status != nullptr) {
                Tail("log", status->RecentLines(), filter_);
            }
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Trace")) {
            Filter();
            // Copied under the lock and drawn without it: the threads that write the trace don't
            // wait for the drawing, and Tail's pointers stay valid because the copy can't change.
            std::deque<std::string> trace;
            {
                std::lock_guard guard(traceLock_);
                trace = trace_;
            }
            Tail("trace", trace, filter_);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

// The snapshot and recording buttons just set flags in `asks` for the window to act on; the mark
// goes through Ask as a line.
void BenchPanel::Keys(RecordingControls* recordings, Asks& asks) {
    if (ImGui::Button("Snapshot")) {
        asks.snapshot = true;
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("the screen into snapshot-NNN.png in the working folder");
    }
    if (recordings != nullptr) {
        const RecordingControls::ScreenShown screen = recordings->ScreenRecordingShown();
        // Only a change is copied to said_. Copying the text in each frame would at once overwrite
        // whatever another key or the console had said since.
        if (screen.said != recordingSaid_) {
            recordingSaid_ = screen.said;
            said_ = screen.said;
        }
        if (const std::string marked = recordings->LastMark(); marked != marked_) {
            marked_ = marked;
            said_ = "mark: expect screen " + marked;
        }
        ImGui::SameLine();
        if (ImGui::Button(screen.path ? "Stop recording" : "Record screen")) {
            asks.screenRecording = true;
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip(screen.path ? "stop and finish the MP4"
                                          : "record the screen into screen-NNN.mp4 in the "
                                            "working folder, 30 frames a second");
        }
        ImGui::SameLine();
        const bool marks = recordings->RecordsSession();
        ImGui::BeginDisabled(!marks);
        if (ImGui::Button("Mark")) {
            Ask("mark", "mark", asks);
        }
        ImGui::EndDisabled();
        // ImGui does not report a disabled item as hovered unless asked to, and the disabled
        // button is the one whose tooltip explains what is lacking.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip(marks ? "the screen as a reference: an expect screen line in the "
                                      "recorded script"
                                    : "marks need a recorded session (--record-script)");
        }
        if (screen.path) {
            // 125000 ms shows as 2:05: 125000 / 60000 is 2, and 125 % 60 is 5. Minutes run on past
            // 59.
            const std::uint64_t ms = screen.elapsedMs;
            ImGui::SameLine();
            ImGui::PushStyleColor(ImGuiCol_Text, kRecording);
            ImGui::Text("REC %llu:%02llu %s", static_cast<unsigned long long>(ms / 60000),
                        static_cast<unsigned long long>(ms / 1000 % 60), screen.path->c_str());
            ImGui::PopStyleColor();
        }
    }
    // Always one line, so that nothing below it moves when something is said.
    ImGui::TextDisabled("%s", said_.c_str());
}

void BenchPanel::Console(Asks& asks) {
    // A reference into a std::map stays valid when other keys are added, so it can be held across
    // Ask.
    std::string& typed = typed_["console"];
    // ImGui gives the focus to the next item submitted, so this has to come before the input
    // field.
    if (consoleKeepsKeyboard_) {
        ImGui::SetKeyboardFocusHere(); // after Enter, the line keeps the keyboard for the next
        consoleKeepsKeyboard_ = false;
    }
    ImGui::SetNextItemWidth(-60);
    const bool entered =
        ImGui::InputTextWithHint("##console", "a script line, e.g. menu Camera/Start", &typed,
                                 ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // The button is tested first so that it is drawn even in the frame Enter is pressed; the other
    // way round, || would skip it and it would flicker.
    if ((ImGui::Button("Play") || entered) && !typed.empty()) {
        Ask("console", typed, asks);
        // No message after Ask means that the line was accepted. A refused line stays in the field
        // to be corrected.
        if (!messages_.contains("console")) {
            typed.clear();
        }
    }
    // Takes effect in the next frame, and after an Enter on a refused or empty line as well.
    consoleKeepsKeyboard_ = entered;
    if (auto message = messages_.find("console"); message != messages_.end()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kRefused);
        ImGui::TextWrapped("%s", message->second.c_str());
        ImGui::PopStyleColor();
    }
}

void BenchPanel::Devices(Asks& asks) {
    auto& registry = host::DeviceRegistry::Instance();
    for (const Device& device : kDevices) {
        host::Settings* settings = registry.FindSettings(device.settings);
        // TreePop is owed only for a node that is open, so a closed one can simply be passed over.
        if (settings == nullptr || !ImGui::TreeNode(device.shown)) {
            continue;
        }
        if (ImGui::BeginTable(device.settings, 3,
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("setting", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthFixed, 130);
            ImGui::TableSetupColumn("set to", ImGuiTableColumnFlags_WidthFixed, 110);
            for (const host::Settings::Entry& entry : settings->Entries()) {
                // One string serves as the key of typed_ and messages_ and as the target of the
                // `set` line, so a result finds its way back to this row.
                const std::string name = std::string(device.settings) + "." + entry.name;
                // The input fields all have the label "##value"; the pushed name gives each row
                // its own ImGui id, without which they would share their editing state.
                ImGui::PushID(name.c_str());
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(entry.name.c_str());
                if (ImGui::IsItemHovered()) {
                    ImGui::SetTooltip("%s\n%lld to %lld", entry.help.c_str(),
                                      static_cast<long long>(entry.min),
                                      static_cast<long long>(entry.max));
                }
                ImGui::TableNextColumn();
                // Read through the entry's getter in each frame, so the column shows the value in
                // force, not the one typed beside it.
                ImGui::TextUnformatted(Shown(entry.get()).c_str());
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-1);
                std::string& typed = typed_[name];
                if (ImGui::InputTextWithHint("##value", "set to", &typed,
                                             ImGuiInputTextFlags_EnterReturnsTrue) &&
                    !typed.empty()) {
                    Ask(name, "set " + name + " " + typed, asks);
                }
                if (auto message = messages_.find(name); message != messages_.end()) {
                    // The message, whether from Ask or from Played, gets a row of its own below
                    // the setting.
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::PushStyleColor(ImGuiCol_Text, kRefused);
                    ImGui::TextWrapped("%s", message->second.c_str());
                    ImGui::PopStyleColor();
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        ImGui::TreePop();
    }
}

void BenchPanel::Faults(std::uint64_t nowMs, Asks& asks, bool shown) {
    const auto standings = host::Faults::Instance().Standings();
    for (std::size_t i = 0; i < standings.size(); ++i) {
        // Compares counts, so several firings of one service between two frames make a single
        // entry. The position in the standings serves as the FaultPoint, which ties their order to
        // the enum's.
        if (standings[i].fired > fired_[i]) {
            firings_.push_front({static_cast<host::FaultPoint>(i), nowMs});
            if (firings_.size() > kFiringsShown) {
                firings_.pop_back();
            }
        }
        // Stored even when the count has gone down, so that counting goes on correctly from a
        // lower value.
        fired_[i] = standings[i].fired;
    }
    if (!shown) {
        return;
    }
    constexpr auto kServices = static_cast<int>(host::FaultPoint::kCount);
    const auto nameOf = [](int i) {
        return std::string(host::Faults::Name(static_cast<host::FaultPoint>(i)));
    };
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("##service", nameOf(faultChoice_).c_str())) {
        for (int i = 0; i < kServices; ++i) {
            if (ImGui::Selectable(nameOf(i).c_str(), i == faultChoice_)) {
                faultChoice_ = i;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    std::string& nth = typed_["fault"];
    // Fills in the default, the very next call. The text is not parsed here; Ask has the whole
    // line checked.
    if (nth.empty()) {
        nth = "1";
    }
    const bool entered = ImGui::InputText("##nth", &nth, ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("N: the call that fails, counted from the next one (1)");
    }
    ImGui::SameLine();
    // As in Console, the button comes first so that Enter does not keep it from being drawn.
    if (ImGui::Button("Arm") || entered) {
        Ask("fault", "fault " + nameOf(faultChoice_) + " " + nth, asks);
    }
    if (auto message = messages_.find("fault"); message != messages_.end()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kRefused);
        ImGui::TextWrapped("%s", message->second.c_str());
        ImGui::PopStyleColor();
    }
    bool any = false;
    for (int i = 0; i < kServices; ++i) {
        const auto& standing = standings[static_cast<std::size_t>(i)];
        if (standing.callsToGo > 0) {
            ImGui::BulletText("armed: %s fails at call %u from now", nameOf(i).c_str(),
                              standing.callsToGo);
            any = true;
        }
    }
    if (!any) {
        ImGui::TextDisabled("nothing armed");
    }
    for (const Firing& firing : firings_) {
        const bool flashing = nowMs - firing.atMs < kFlashMs;
        // Here the push depends on flashing, so the pop after the text must test the same value.
        if (flashing) {
            ImGui::PushStyleColor(ImGuiCol_Text, kFlash);
        }
        ImGui::BulletText("fired: %s (%llu s ago)",
                          std::string(host::Faults::Name(firing.point)).c_str(),
                          static_cast<unsigned long long>((nowMs - firing.atMs) / 1000));
        if (flashing) {
            ImGui::PopStyleColor();
        }
    }
}

void BenchPanel::Meters(const PhoneStatus* status, std::uint64_t nowMs) {
    if (status != nullptr && status->VideoRuns() && !status->FrameRates().empty()) {
        std::vector<float> rates;
        // The scale's top is 35 or 5 above the highest rate, whichever is more: 30 fps leaves it
        // at 35, 60 fps raises it to 65. A slow video thus looks low instead of being stretched to
        // full height.
        float most = 35;
        for (const auto& rate : status->FrameRates()) {
            rates.push_back(static_cast<float>(rate.fps));
            most = std::max(most, static_cast<float>(rate.fps) + 5);
        }
        if (rates.size() == 1) {
            rates.push_back(rates.front()); // a line needs two points
        }
        char overlay[48];
        std::snprintf(overlay, sizeof overlay, "video %d fps", status->FrameRates().back().fps);
        ImGui::PlotLines("##fps", rates.data(), static_cast<int>(rates.size()), 0, overlay, 0.0f,
                         most, ImVec2(ImGui::GetContentRegionAvail().x, 60));
        ImGui::TextDisabled("the video thread's frame rate over the last minute");
    } else {
        // Running without any rate yet counts as starting; no status at all reads as not running.
        ImGui::TextDisabled(status != nullptr && status->VideoRuns() ? "video starting"
                                                                     : "video: not running");
    }
    const struct {
        host::WaveDirection direction;
        const char* name;
    } directions[] = {{host::WaveDirection::In, "capture"}, {host::WaveDirection::Out, "playback"}};
    for (const auto& direction : directions) {
        // Capture is 0 and playback 1, the places of the two directions in blocks_ and movedAtMs_.
        const auto index =
            static_cast<std::size_t>(direction.direction == host::WaveDirection::Out);
        const host::WaveLevel level = host::WaveLevels::Instance().Level(direction.direction);
        // Blocks are compared only while this tab is drawn. If the count moved while another tab
        // was open, the direction is taken as running from the moment this one is opened, and for
        // kAudioRunsMs after that even if it has stopped meanwhile.
        if (level.blocks != blocks_[index]) {
            blocks_[index] = level.blocks;
            movedAtMs_[index] = nowMs;
        }
        if (level.blocks == 0 || nowMs - movedAtMs_[index] > kAudioRunsMs) {
            ImGui::TextDisabled("%s: not running", direction.name);
            continue;
        }
        ImGui::Text("%s", direction.name);
        for (int c = 0; c < level.channels; ++c) {
            const char* channel = level.channels == 1 ? "mono" : (c == 0 ? "left" : "right");
            // Gives capture the ids 0 and 1 and playback 2 and 3, which stay distinct for up to
            // two channels each.
            ImGui::PushID(static_cast<int>(index * 2) + c);
            char what[32];
            std::snprintf(what, sizeof what, "%s peak", channel);
            LevelBar(what, level.channel[static_cast<std::size_t>(c)].peak);
            std::snprintf(what, sizeof what, "%s RMS", channel);
            LevelBar(what, level.channel[static_cast<std::size_t>(c)].rms);
            ImGui::PopID();
        }
    }
}

// The Log and Trace tabs share filter_, so a text typed in one also narrows the other.
void BenchPanel::Filter() {
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##filter", "filter: a text or a request name (CAMERA_GET_FRAME)",
                             &filter_);
}

} // namespace sim
