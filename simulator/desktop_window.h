// The desktop window: the phone's screen on the PC's desktop (SDL2), at 1x or 2x, refreshed at
// the display's 60 Hz, with the mouse and keyboard as the phone's input.
//
// The window runs on the simulator's controller thread, which is not a platform thread: it
// takes pictures through ScreenOutput and hands the user's input to the program through the
// user's actions (platform/host/user/user_actions.h), as the script does. While the user has the
// window, the simulated clock (--clock sim) follows real time, so that what it shows moves at
// the pace the phone would; a script's waits pass as its clock has them.
//
// Keys: while the pointer is over the window the keyboard belongs to the phone, so that
// Alt+F4, Alt+"/", Enter and Escape reach the program instead of the desktop. Typing goes into
// the edit field with the focus. Closing the window switches the phone off.
//
// Around the screen the skin shows the phone's body with its hard keys (skin.h); `--skin none`
// leaves the bare screen. The skin's keys play their script lines (window_lines.h) between two
// frames, with the hooks the run gives (PlayLinesWith), only while the user has the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/kernel/scheduler.h"
#include "platform/host/screen/screen_output.h"
#include "platform/host/user/user_actions.h"
#include "simulator/phone_status.h"
#include "simulator/recording_controls.h"
#include "simulator/script_player.h"
#include "simulator/window_layout.h"

union SDL_Event;

namespace sim {

class WindowChrome;
class BenchPanel;

class DesktopWindow {
public:
    // The window, at `scale` or the largest smaller one that fits the screen, when there is a
    // display (DISPLAY or WAYLAND_DISPLAY set and SDL starts), with the skin around the screen
    // or without; empty otherwise, with `why` saying why when a display was there but would not
    // open.
    static std::unique_ptr<DesktopWindow> Open(host::ScreenOutput& screen, int scale, bool skin,
                                               std::string& why);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Shows the screen and takes the user's input until the program ends or the user closes
    // the window; true when the window was closed.
    // `eachFrame`, when given, runs once a frame; returning false ends the loop there.
    bool RunUntilEnded(const host::ThreadObject& mainThread,
                       const std::function<bool()>& eachFrame = {});
    // A script's wait, with the screen shown meanwhile: on the real clock `ms` pass in frames,
    // on the simulated clock at once. Input other than closing the window is not taken while
    // a script plays. False when the window was closed before the time had passed.
    bool Wait(std::uint64_t ms);
    // One picture now.
    void Present();
    bool CloseRequested() const { return closeRequested_; }
    // What the phone is doing, after the title ("recording 3 s, video 30 fps"); empty: idle.
    void ShowStatus(const std::string& status);
    // The hooks the lines of the skin's keys and the bench panel are played with, as the
    // console's are (until they are given the keys do nothing), and the phone's status, whose
    // log and frame rates the panel shows.
    void PlayLinesWith(const PlayHooks& hooks, const PhoneStatus* status);

    // What the user does with the keyboard, for a recording of the session: `keys` is told of
    // each key combination just before it goes to the program, `typed` just after characters
    // (or Backspace) went to the edit field with the focus.
    struct KeyboardWatch {
        std::function<void(const host::user::KeyCombo&)> keys;
        std::function<void()> typed;
    };
    void WatchKeyboard(KeyboardWatch watch) { keyboardWatch_ = std::move(watch); }
    // Each picture the window shows, as it composes it, for a recording of the screen.
    void WatchFrames(std::function<void(const host::RgbImage&)> watch) {
        frameWatch_ = std::move(watch);
    }
    // What the bench panel's recording keys act on (until it is given they show nothing).
    void RecordWith(RecordingControls* recordings) { recordings_ = recordings; }

private:
    struct Sdl;
    DesktopWindow(host::ScreenOutput& screen, int scale, const WindowLayout& layout,
                  std::unique_ptr<Sdl> sdl);
    // Handles the pending events; input reaches the program only when `interactive`.
    void Pump(bool interactive);
    // A mouse event at the window's pixels: to the phone's pointer over its screen (and while a
    // press that began there is held), to the chrome elsewhere.
    void Mouse(const SDL_Event& event);
    // The chrome's frame: the skin's keys and what they show.
    void DrawChrome();
    // Plays the lines the chrome's keys gave in the last frame.
    void PlayPendingLines();
    // The snapshot key: the screen into snapshot-NNN.png (the first number free) in the
    // working folder, its path on standard error; what was said, without "quorvix: ".
    std::string SaveSnapshot();
    // The bench panel shown or hidden: the window grows or shrinks by it.
    void TogglePanel();
    // The chrome, made when it is first needed; false when it cannot be.
    bool MakeChrome();
    static std::string BaseTitle();
    // Lets the simulated clock catch up with real time.
    void FollowRealTime();

    host::ScreenOutput& screen_;
    const int scale_;
    WindowLayout layout_;
    std::unique_ptr<Sdl> sdl_;
    std::unique_ptr<WindowChrome> chrome_; // with the skin
    bool pointerHeld_ = false;             // a press on the phone's screen, not yet let go
    bool pointerOverScreen_ = true;        // where the pointer last was
    std::unique_ptr<BenchPanel> panel_;    // made when first shown
    bool panelShown_ = false;
    // The lines the chrome's keys asked for in a frame, played after it; the panel's are told
    // what became of them.
    struct PendingLine {
        std::string line;
        bool panels = false;
    };
    std::vector<PendingLine> pendingLines_;
    bool snapshotAsked_ = false;
    bool recordingAsked_ = false; // the panel's key to start or stop a screen recording
    bool panelAsked_ = false;     // the panel's key: shown or hidden after the frame
    std::optional<PlayHooks> hooks_;
    const PhoneStatus* status_ = nullptr;
    const host::ThreadObject* mainThread_ = nullptr;
    bool closeRequested_ = false;
    bool mustShow_ = true;            // the desktop needs the picture again, changed or not
    std::uint64_t shownPictures_ = 0; // ScreenOutput's count of pictures, as this window saw it
    std::uint64_t lastFrame_ = 0;     // real milliseconds
    std::uint64_t clockSynced_ = 0;
    KeyboardWatch keyboardWatch_;
    std::function<void(const host::RgbImage&)> frameWatch_;
    RecordingControls* recordings_ = nullptr;
};

// The devices the simulated phone runs on, for the window's title (real_devices.cpp).
std::string BackendsInUse();
// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY) for a window.
bool DisplayNamed();

} // namespace sim
