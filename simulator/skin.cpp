/*
 * Paints the phone's body and bezel behind the ImGui windows, then lays out a column of controls
 * to the right of the screen. The whole picture is rebuilt from SkinState on each call, and no
 * control changes that state: a click only hands a script line to `play`, and the control shows
 * the change once a later call brings a changed state. Each control is followed at once by its
 * Tip, because ImGui answers hover questions about the item submitted last. The panel's key is the
 * exception to the script lines, as it reports through `togglePanel`.
 */
#include "simulator/skin.h"

#include <imgui.h>

#include "platform/host/drivers/request_bytes.h"

namespace sim {

namespace {

constexpr ImU32 kBody = IM_COL32(58, 61, 66, 255);
constexpr ImU32 kBodyEdge = IM_COL32(92, 96, 104, 255);
constexpr ImU32 kBezel = IM_COL32(12, 12, 14, 255);
constexpr ImU32 kBrand = IM_COL32(150, 154, 162, 255);
constexpr ImU32 kPowerKey = IM_COL32(176, 40, 36, 255);
constexpr ImU32 kPowerKeyLit = IM_COL32(214, 64, 56, 255);
constexpr ImU32 kPowerMark = IM_COL32(240, 230, 228, 255);
constexpr float kBodyRounding = 18.0f;
constexpr float kBezelWidth = 6.0f;
constexpr float kPowerKeyRadius = 22.0f;
constexpr float kPi = 3.14159265f;

// The tip of a key: what it does, and the script line it plays; under the key, within the
// column, so that the phone's screen does not cover it.
void Tip(const char* what, const std::string& line) {
    // This asks about the last item submitted, so a call to Tip must directly follow its widget;
    // with another item in between, the tip would belong to that one.
    if (!ImGui::IsItemHovered()) {
        return;
    }
    const float left = ImGui::GetWindowPos().x;
    const float width = ImGui::GetWindowWidth();
    ImGui::SetNextWindowPos(ImVec2(left, ImGui::GetItemRectMax().y + 2));
    // Equal least and greatest widths pin the tip to the column's width, while the height is free
    // to grow with the wrapped text.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, 1e6f));
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetContentRegionAvail().x);
    ImGui::TextWrapped("%s", what);
    ImGui::TextDisabled("script line:");
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void Heading(const char* text) {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextDisabled("%s", text);
}

// The round power key, with the power mark on it.
void PowerKey(const LineSink& play) {
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float diameter = 2 * kPowerKeyRadius;
    // Centres the key in the column: the diameter is 44, so a width of 100 leaves 28 on each side.
    ImGui::SetCursorScreenPos(ImVec2(corner.x + (width - diameter) / 2, corner.y));
    // The button draws nothing and only takes the mouse, over the whole 44 by 44 square around the
    // circle. Its hover and held states are read before anything else is submitted, and the circle
    // is then painted over the same place.
    const bool pressed = ImGui::InvisibleButton("power", ImVec2(diameter, diameter));
    const bool lit = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    Tip("the power key: the phone switches off", PowerKeyLine());
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // While held, the key and its mark sit one pixel lower, which shows the press.
    const ImVec2 centre(corner.x + width / 2, corner.y + kPowerKeyRadius + (held ? 1.0f : 0.0f));
    draw.AddCircleFilled(centre, kPowerKeyRadius, lit ? kPowerKeyLit : kPowerKey, 32);
    draw.AddCircle(centre, kPowerKeyRadius, kBodyEdge, 32, 2.0f);
    // The mark: a ring open at the top with a bar through the gap.
    const float ring = kPowerKeyRadius * 0.5f;
    // Angles run clockwise from the right, as y grows downwards, so -kPi / 2 is the top. The arc
    // starts 0.7 radians past the top and stops 0.7 short of it after the turn, which leaves a gap
    // of 1.4 radians for the bar.
    draw.PathArcTo(centre, ring, -kPi / 2 + 0.7f, 3 * kPi / 2 - 0.7f, 24);
    draw.PathStroke(kPowerMark, 0, 2.5f);
    draw.AddLine(ImVec2(centre.x, centre.y - ring - 3), ImVec2(centre.x, centre.y - 2), kPowerMark,
                 2.5f);
    const char* label = "POWER";
    const float labelWidth = ImGui::CalcTextSize(label).x;
    // The circle was painted through the draw list, which does not move the layout cursor, so the
    // label's place is counted from the corner saved at the start.
    ImGui::SetCursorScreenPos(ImVec2(corner.x + (width - labelWidth) / 2, corner.y + diameter + 4));
    ImGui::TextUnformatted(label);
    if (pressed) {
        play(PowerKeyLine());
    }
}

void Headset(const SkinState& state, const LineSink& play) {
    Heading("Headset (EHK1:)");
    // Checkbox flips the variable it is given, so it gets a copy: after a click the copy holds the
    // wanted value, which is what the line sets.
    bool plugged = state.headsetPlugged;
    if (ImGui::Checkbox("plugged##headset", &plugged)) {
        play(HeadsetPluggedLine(plugged));
    }
    // The tip shows the line a click would play, hence the opposite of the present state.
    Tip("the headset plugged in or not: the driver's open fails without it",
        HeadsetPluggedLine(!state.headsetPlugged));
    // The button offers the change away from the present state, and its label, its tip and the
    // line played all follow from this one flag.
    const bool lift = !state.offHook;
    const std::string hook = HookSwitchLine(lift);
    ImGui::Text("hook: %s", state.offHook ? "off-hook" : "on-hook");
    if (ImGui::Button(lift ? "Lift (off-hook)" : "Hang up (on-hook)",
                      ImVec2(ImGui::GetContentRegionAvail().x, 0))) {
        play(hook);
    }
    Tip(lift ? "the hook switch: the headset lifted sends its off-hook code"
             : "the hook switch: the headset put back sends its on-hook code",
        hook);
    ImGui::TextUnformatted("send a code:");
    const auto codes = KnownHookCodes();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The keys share one row, less the gaps between them: three codes in a width of 200 with a
    // spacing of 8 get (200 - 16) / 3, about 61.3 each. The code list must not be empty, as its
    // size is the divisor.
    const float keyWidth =
        (ImGui::GetContentRegionAvail().x - spacing * static_cast<float>(codes.size() - 1)) /
        static_cast<float>(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) {
            ImGui::SameLine();
        }
        const std::string line = HookCodeLine(codes[i].code);
        const std::string label = host::Hex(codes[i].code, 2);
        if (ImGui::Button(label.c_str(), ImVec2(keyWidth, 0))) {
            play(line);
        }
        Tip((std::string("'") + codes[i].shown + "': " + codes[i].meaning).c_str(), line);
    }
}

void Camera(const SkinState& state, const LineSink& play) {
    Heading("Camera (CAM1:)");
    bool plugged = state.cameraPlugged;
    // The part after ## is not shown but counts in the ImGui ID, which keeps this box apart from
    // the headset's box of the same visible name.
    if (ImGui::Checkbox("plugged##camera", &plugged)) {
        play(CameraPluggedLine(plugged));
    }
    Tip("the camera plugged in or not: its open fails without it",
        CameraPluggedLine(!state.cameraPlugged));
}

void PowerSource(const SkinState& state, const LineSink& play) {
    Heading("Power source");
    // RadioButton reports a click on the choice already made too; the second condition keeps that
    // from playing a line that changes nothing.
    if (ImGui::RadioButton("DC", state.dc) && !state.dc) {
        play(PowerSourceLine(true));
    }
    Tip("a DC supply: PM/Power Source shows DC", PowerSourceLine(true));
    ImGui::SameLine();
    if (ImGui::RadioButton("PoE", !state.dc) && state.dc) {
        play(PowerSourceLine(false));
    }
    Tip("power over Ethernet: PM/Power Source shows POE", PowerSourceLine(false));
}

} // namespace

void DrawSkin(const WindowLayout& layout, const SkinState& state, const bool* panelShown,
              const LineSink& play, bool& togglePanel) {
    // The background list is drawn behind every ImGui window, so the column opened below lies on
    // top of the body.
    ImDrawList& back = *ImGui::GetBackgroundDrawList();
    const float screenX = static_cast<float>(layout.screenX);
    const float screenY = static_cast<float>(layout.screenY);
    back.AddRectFilled(ImVec2(2, 2),
                       ImVec2(static_cast<float>(layout.phoneWidth - 2),
                              static_cast<float>(layout.phoneHeight - 2)),
                       kBody, kBodyRounding);
    back.AddRect(ImVec2(2, 2),
                 ImVec2(static_cast<float>(layout.phoneWidth - 2),
                        static_cast<float>(layout.phoneHeight - 2)),
                 kBodyEdge, kBodyRounding, 0, 2.0f);
    // The bezel is one filled rectangle, the screen's area included, that reaches 6 pixels past
    // the screen on each side.
    back.AddRectFilled(ImVec2(screenX - kBezelWidth, screenY - kBezelWidth),
                       ImVec2(screenX + host::kScreenWidth + kBezelWidth,
                              screenY + host::kScreenHeight + kBezelWidth),
                       kBezel, 4.0f);
    back.AddText(ImVec2(screenX, screenY + host::kScreenHeight + kBezelWidth + 2), kBrand,
                 "QUORVIX");

    const float keysLeft = screenX + host::kScreenWidth + kBezelWidth + 10;
    ImGui::SetNextWindowPos(ImVec2(keysLeft, screenY));
    // The column runs from 10 pixels right of the bezel to 10 pixels short of the phone's right
    // edge, and is as high as the screen.
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(layout.phoneWidth) - keysLeft - 10,
                                    static_cast<float>(host::kScreenHeight)));
    ImGui::Begin("hard keys", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    PowerKey(play);
    Headset(state, play);
    Camera(state, play);
    PowerSource(state, play);
    // The bench panel's key, at the foot of the column.
    const float keyHeight = ImGui::GetFrameHeight();
    const float foot = ImGui::GetWindowHeight() - keyHeight - ImGui::GetStyle().WindowPadding.y;
    // The cursor is only ever moved down: when the controls above already reach past the foot, the
    // key follows them instead of covering them.
    if (panelShown != nullptr && ImGui::GetCursorPosY() < foot) {
        ImGui::SetCursorPosY(foot);
    }
    // The null test comes first, so the label never reads through a null panelShown. togglePanel
    // is set here but never cleared; the caller has to start it at false.
    if (panelShown != nullptr &&
        ImGui::Button(*panelShown ? "<< Hide panel (Pause)" : "Bench panel >> (Pause)",
                      ImVec2(ImGui::GetContentRegionAvail().x, 0))) {
        togglePanel = true;
    }
    ImGui::End();
}

} // namespace sim
