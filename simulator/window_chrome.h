// What the desktop window draws around the phone's screen: the skin with the phone's hard keys
// and the bench panel, drawn with Dear ImGui through SDL's software renderer into a surface of
// its own, which the window shows with the phone's screen on top. The phone's screen is never
// drawn here: the window copies it as it comes, pixel for pixel.
//
// Cheap when nothing happens: a frame runs only while input for the chrome comes in (and a few
// frames after it, for ImGui to settle), or every kRefreshMs to pick up what the drivers, the log
// and the trace changed; and a frame whose drawing is the same as the one shown (its vertices,
// indices and commands hashed) is not drawn or shown again.
//
// Input is fed so that ImGui sees every change: one change of the mouse's buttons a frame, a key
// let go in the frame after the one it went down in, and typing after Enter, Backspace or a
// shortcut in the frame after it, so that a click or a key whose press and release came in one
// batch of events is still a press and then a release to ImGui.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <SDL.h>

namespace sim {

class WindowChrome {
public:
    // A frame at least this often, for what changed without input.
    static constexpr std::uint64_t kRefreshMs = 250;

    // The chrome of `window`, at most `width` x `height` of the window's own pixels before its
    // scale; empty with `why` when SDL's software renderer cannot be made.
    static std::unique_ptr<WindowChrome> Create(SDL_Window* window, int width, int height,
                                                std::string& why);
    ~WindowChrome();
    WindowChrome(const WindowChrome&) = delete;
    WindowChrome& operator=(const WindowChrome&) = delete;

    // An event for the chrome: the mouse's at the chrome's pixels (the window's divided by its
    // scale), the keyboard's while the chrome has it. Taken at the next frames.
    void Take(const SDL_Event& event);
    // Whether keys and typing taken are still waiting: those after them come here too, in order.
    bool KeysWaiting() const;
    // The pointer went over the phone's screen: nothing of the chrome is under it any more.
    void PointerLeft();
    // Whether a button pressed on the chrome is still held: the pointer's moves and its release
    // are the chrome's then, over the phone's screen too.
    bool Holds() const { return held_ != 0; }
    // Whether an edit field of the chrome has the keyboard: keys and typing go to it then.
    bool WantsText() const;
    // A frame is due at once: what the chrome shows changed (the panel shown or hidden).
    void Refresh() { refresh_ = true; }

    // Runs a frame of `width` x `height` when one is due, `draw` making its ImGui windows; true
    // when the picture in Surface() changed.
    bool Frame(int width, int height, std::uint64_t nowMs, const std::function<void()>& draw);
    SDL_Surface* Surface() const { return surface_; }

private:
    WindowChrome() = default;
    // Feeds the queued events up to and with the first change of a button or a key.
    bool FeedInput();

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    void* context_ = nullptr; // ImGui's
    std::deque<SDL_Event> queued_;
    float mouseX_ = -1e9f;
    float mouseY_ = -1e9f;
    bool buttons_[3] = {false, false, false};
    int settling_ = 0; // frames still to run after input
    bool refresh_ = true;
    std::uint64_t lastFrame_ = 0;
    std::uint64_t shownHash_ = 0;
    bool wantsText_ = false;
    unsigned held_ = 0; // the buttons held, as taken
    int holding_ = 0;   // frames the queued input waits (after Enter)
};

} // namespace sim
