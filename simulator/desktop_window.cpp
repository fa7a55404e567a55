#include "simulator/desktop_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/host/screen/pointer_input.h"
#include "platform/host/text/wide_format.h"
#include "platform/host/user/keyboard.h"
#include "platform/host/user/user_actions.h"
#include "simulator/bench_panel.h"
#include "simulator/console.h"
#include "simulator/skin.h"
#include "simulator/window_chrome.h"
#include "simulator/window_lines.h"

namespace sim {

namespace {

// The key that saves a picture of the screen in the working folder.
constexpr SDL_Keycode kSnapshotKey = SDLK_PRINTSCREEN;
// The key that shows and hides the bench panel: like Print Screen, one the phone does not have.
constexpr SDL_Keycode kPanelKey = SDLK_PAUSE;
constexpr std::uint64_t kFrameMicroseconds = 1'000'000 / 60; // the display's refresh
// The simulated clock follows real time by at most this much a frame, so that a stall of the
// PC (a debugger, a slow sanitizer build) does not make the phone's time jump.
constexpr std::uint64_t kMostCatchUpMs = 100;

std::uint64_t RealMicroseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The phone's virtual key for an SDL key, 0 for keys the phone has no use for.
BYTE VirtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<BYTE>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<BYTE>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<BYTE>(VK_F1 + (key - SDLK_F1));
    }
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_SLASH:
    case SDLK_KP_DIVIDE:
        return VK_OEM_2;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return host::kVirtualKeyMinus;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
        return host::kVirtualKeyPeriod;
    case SDLK_LEFT:
        return host::kVirtualKeyLeft;
    case SDLK_RIGHT:
        return host::kVirtualKeyRight;
    case SDLK_UP:
        return host::kVirtualKeyUp;
    case SDLK_DOWN:
        return host::kVirtualKeyDown;
    default:
        return 0;
    }
}

// Whether an edit field of the dialog in front has the focus: it takes typed characters as
// text; everything else takes keys.
bool EditHasFocus() {
    const auto dialog = host::user::FrontDialog();
    if (!dialog) {
        return false;
    }
    for (const auto& control : dialog->controls) {
        if (control.focused && control.kind == host::WindowKind::Edit) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Room the desktop's window frame and caption take around the window, at most.
constexpr int kFrameAllowance = 64;

// The largest scale up to `wanted` at which the window of `layout`, with its frame, fits the
// desktop's usable area; 1 when even that does not fit. Said on stderr when it is less than
// asked.
int FittingScale(int wanted, const WindowLayout& layout) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return wanted;
    }
    int scale = wanted;
    while (scale > 1 && (layout.width * scale > usable.w ||
                         layout.height * scale + kFrameAllowance > usable.h)) {
        --scale;
    }
    if (scale < wanted) {
        std::fprintf(stderr,
                     "quorvix: --scale %d does not fit the screen (%d x %d usable); the window "
                     "opens at scale %d\n",
                     wanted, usable.w, usable.h, scale);
    }
    return scale;
}

} // namespace

struct DesktopWindow::Sdl {
    explicit Sdl(const host::Fonts& fonts) : pointer(fonts) {}
    ~Sdl() {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
        if (chromeTexture != nullptr) {
            SDL_DestroyTexture(chromeTexture);
        }
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    SDL_Window* window = nullptr;
    // The picture goes to the window's own surface, which SDL shows on X11 through shared
    // memory with no OpenGL; only where the video driver has no such surface (Wayland) does it
    // go through a renderer and a streaming texture.
    bool toSurface = false;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* chromeTexture = nullptr; // the skin and the panel, on that way
    host::PointerInput pointer;
};

std::unique_ptr<DesktopWindow> DesktopWindow::Open(host::ScreenOutput& screen, int scale, bool skin,
                                                   std::string& why) {
    why.clear();
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) {
        return nullptr;
    }
    // Ctrl+C in the terminal ends the simulator at once, as it does without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A grab of the keyboard takes the desktop's own shortcuts (Alt+F4) for the phone.
    SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0"); // 2x shows the phone's pixels as squares
    // The window's surface is shown as it is, not through an OpenGL texture: on a PC without a
    // graphics card, Mesa's software OpenGL cost several times what the copy does.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    // When the named display cannot be opened SDL falls back to a driver that shows nothing
    // (offscreen, dummy, a console's framebuffer): that is no window for the user.
    const std::string driver =
        SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11" && driver != "wayland") {
        const char* display = std::getenv(Named("DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY");
        why = std::string("the display ") + display + " cannot be opened" +
              (driver.empty() ? "" : "; SDL would draw with its '" + driver + "' driver, unseen");
        SDL_Quit();
        return nullptr;
    }
    const WindowLayout layout = LayoutOf(skin, false);
    scale = FittingScale(scale, layout);
    auto sdl = std::make_unique<Sdl>(screen.FontSet());
    const std::string title = BaseTitle();
    sdl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   layout.width * scale, layout.height * scale,
                                   SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl->window == nullptr) {
        why = SDL_GetError();
        return nullptr;
    }
    sdl->toSurface = SDL_GetWindowSurface(sdl->window) != nullptr;
    if (!sdl->toSurface) {
        sdl->renderer = SDL_CreateRenderer(sdl->window, -1, 0);
        if (sdl->renderer != nullptr) {
            sdl->texture = SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_RGB888,
                                             SDL_TEXTUREACCESS_STREAMING, host::kScreenWidth,
                                             host::kScreenHeight);
        }
        if (sdl->texture == nullptr) {
            why = SDL_GetError();
            return nullptr;
        }
    }
    SDL_StartTextInput();
    auto window =
        std::unique_ptr<DesktopWindow>(new DesktopWindow(screen, scale, layout, std::move(sdl)));
    if (layout.HasChrome() && !window->MakeChrome()) {
        why = "the skin cannot be drawn: " + std::string(SDL_GetError());
        return nullptr;
    }
    window->Present();
    return window;
}

bool DesktopWindow::MakeChrome() {
    if (chrome_) {
        return true;
    }
    const WindowLayout largest = LayoutOf(true, true);
    std::string why;
    chrome_ = WindowChrome::Create(sdl_->window, largest.width, largest.height, why);
    return chrome_ != nullptr;
}

void DesktopWindow::TogglePanel() {
    if (!MakeChrome()) {
        std::fprintf(stderr, "quorvix: the bench panel cannot be drawn: %s\n", SDL_GetError());
        return;
    }
    if (!panel_) {
        panel_ = std::make_unique<BenchPanel>();
    }
    panelShown_ = !panelShown_;
    layout_ = LayoutOf(layout_.skin, panelShown_);
    const int width = layout_.width * scale_;
    const int height = layout_.height * scale_;
    SDL_SetWindowSize(sdl_->window, width, height);
    // A window grown past the desktop's edge moves back onto it, as far as it fits.
    SDL_Rect usable{};
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(sdl_->window, &x, &y);
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(sdl_->window), &usable) == 0) {
        const int fitX = std::max(usable.x, std::min(x, usable.x + usable.w - width));
        const int fitY = std::max(usable.y, std::min(y, usable.y + usable.h - height));
        if (fitX != x || fitY != y) {
            SDL_SetWindowPosition(sdl_->window, fitX, fitY);
        }
    }
    chrome_->Refresh();
    mustShow_ = true;
}

DesktopWindow::DesktopWindow(host::ScreenOutput& screen, int scale, const WindowLayout& layout,
                             std::unique_ptr<Sdl> sdl)
    : screen_(screen), scale_(scale), layout_(layout), sdl_(std::move(sdl)) {
    clockSynced_ = RealMicroseconds() / 1000;
}

DesktopWindow::~DesktopWindow() = default;

void DesktopWindow::PlayLinesWith(const PlayHooks& hooks, const PhoneStatus* status) {
    hooks_ = hooks;
    status_ = status;
}

void DesktopWindow::DrawChrome() {
    bool togglePanel = false;
    if (layout_.skin) {
        DrawSkin(
            layout_, ReadSkinState(), &panelShown_,
            [this](const std::string& line) {
                pendingLines_.push_back({line, false});
            },
            togglePanel);
    }
    if (panelShown_) {
        BenchPanel::Asks asks;
        panel_->Draw(layout_, status_, recordings_, RealMicroseconds() / 1000, asks);
        for (std::string& line : asks.lines) {
            pendingLines_.push_back({std::move(line), true});
        }
        snapshotAsked_ = snapshotAsked_ || asks.snapshot;
        recordingAsked_ = recordingAsked_ || asks.screenRecording;
    }
    // The panel changes the window's size: after the frame.
    panelAsked_ = panelAsked_ || togglePanel;
}

void DesktopWindow::PlayPendingLines() {
    if (snapshotAsked_) {
        snapshotAsked_ = false;
        const std::string said = SaveSnapshot();
        if (panel_) {
            panel_->Snapshot(said);
        }
    }
    // The recording key starts a recording or stops the one going on: one a frame at most.
    if (std::exchange(recordingAsked_, false) && recordings_ != nullptr) {
        if (recordings_->ScreenRecordingShown().path) {
            recordings_->StopScreenRecording();
        } else {
            recordings_->StartScreenRecording();
        }
    }
    if (pendingLines_.empty()) {
        return;
    }
    std::vector<PendingLine> lines;
    lines.swap(pendingLines_);
    if (!hooks_ || mainThread_ == nullptr) {
        return;
    }
    // What the panel's lines read back (`get`, `ids`) is shown under its console line too, as
    // well as on standard output, where a line of the skin's or the console's puts it.
    std::vector<std::string> shown;
    PlayHooks panels = *hooks_;
    panels.show = [&shown, print = hooks_->show](const std::string& line) {
        shown.push_back(line);
        if (print) {
            print(line);
        } else {
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
    };
    for (const PendingLine& pending : lines) {
        if (host::Scheduler::Instance().HasEnded(*mainThread_)) {
            return;
        }
        shown.clear();
        const WindowLinePlayed played =
            PlayWindowLine(pending.line, *mainThread_, pending.panels ? panels : *hooks_);
        if (played.outcome == PlayResult::Outcome::Quit) {
            closeRequested_ = true;
            return;
        }
        if (pending.panels && panel_) {
            panel_->Played(pending.line, played.message, shown);
        } else if (!played.message.empty()) {
            std::fprintf(stderr, "quorvix: %s: %s\n", pending.line.c_str(), played.message.c_str());
        }
    }
}

void DesktopWindow::Present() {
    if (panelAsked_) {
        panelAsked_ = false;
        TogglePanel();
    }
    const host::RgbImage& frame = screen_.Compose();
    lastFrame_ = RealMicroseconds();
    if (frameWatch_) {
        frameWatch_(frame);
    }
    // The chrome (the skin) runs a frame only when one is due, and says whether its picture
    // changed.
    bool chromeChanged = chrome_ && chrome_->Frame(layout_.width, layout_.height, lastFrame_ / 1000,
                                                   [this] { DrawChrome(); });
    // An unchanged picture is shown again only when the desktop lost the window's (uncovered,
    // resized, shown again): an idle phone then costs the PC next to nothing.
    const bool screenChanged = screen_.ChangedSince(shownPictures_);
    if (!screenChanged && !chromeChanged && !mustShow_) {
        return;
    }
    // The whole window when the chrome changed or the desktop lost the picture; otherwise only
    // the phone's screen.
    const bool whole = mustShow_ || chromeChanged || !chrome_;
    mustShow_ = false;
    const int pitch = static_cast<int>(frame.width * sizeof(std::uint32_t));
    SDL_Rect screenArea{layout_.screenX * scale_, layout_.screenY * scale_,
                        host::kScreenWidth * scale_, host::kScreenHeight * scale_};
    SDL_Rect chromeArea{0, 0, layout_.width, layout_.height};
    if (!sdl_->toSurface) {
        SDL_UpdateTexture(sdl_->texture, nullptr, frame.pixels.data(), pitch);
        SDL_RenderClear(sdl_->renderer);
        if (chrome_) {
            SDL_Surface* chrome = chrome_->Surface();
            if (sdl_->chromeTexture == nullptr) {
                sdl_->chromeTexture =
                    SDL_CreateTexture(sdl_->renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, chrome->w, chrome->h);
                chromeChanged = true;
            }
            if (chromeChanged) {
                SDL_UpdateTexture(sdl_->chromeTexture, nullptr, chrome->pixels, chrome->pitch);
            }
            SDL_RenderCopy(sdl_->renderer, sdl_->chromeTexture, &chromeArea, nullptr);
        }
        SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, chrome_ ? &screenArea : nullptr);
        SDL_RenderPresent(sdl_->renderer);
        return;
    }
    // Asked again each time: the desktop can give the window a new surface (a size change).
    SDL_Surface* target = SDL_GetWindowSurface(sdl_->window);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32, pitch,
        SDL_PIXELFORMAT_RGB888);
    if (target == nullptr || source == nullptr) {
        SDL_FreeSurface(source);
        mustShow_ = true;
        return;
    }
    // Nearest pixel when scaled (2x: each pixel a square of four), a plain copy at 1x; SDL
    // converts when the desktop's pixels are laid out otherwise.
    if (!chrome_) {
        SDL_BlitScaled(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(sdl_->window);
        return;
    }
    if (whole) {
        SDL_BlitScaled(chrome_->Surface(), &chromeArea, target, nullptr);
    }
    SDL_BlitScaled(source, nullptr, target, &screenArea);
    SDL_FreeSurface(source);
    if (whole) {
        SDL_UpdateWindowSurface(sdl_->window);
    } else {
        SDL_UpdateWindowSurfaceRects(sdl_->window, &screenArea, 1);
    }
}

void DesktopWindow::Mouse(const SDL_Event& event) {
    int x = 0;
    int y = 0;
    if (event.type == SDL_MOUSEWHEEL) {
        SDL_GetMouseState(&x, &y);
    } else if (event.type == SDL_MOUSEMOTION) {
        x = event.motion.x;
        y = event.motion.y;
    } else {
        x = event.button.x;
        y = event.button.y;
    }
    x /= scale_;
    y /= scale_;
    const bool overScreen = layout_.InScreen(x, y);
    const bool toPointer = pointerHeld_ || (overScreen && !(chrome_ && chrome_->Holds()));
    const int screenX = x - layout_.screenX;
    const int screenY = y - layout_.screenY;
    if (toPointer) {
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                sdl_->pointer.Press(screenX, screenY);
                pointerHeld_ = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                sdl_->pointer.Release(screenX, screenY);
                pointerHeld_ = false;
            }
            break;
        case SDL_MOUSEMOTION:
            sdl_->pointer.Move(screenX, screenY);
            break;
        case SDL_MOUSEWHEEL:
            sdl_->pointer.Wheel(screenX, screenY, -event.wheel.y);
            break;
        default:
            break;
        }
        if (chrome_ && !pointerOverScreen_) {
            chrome_->PointerLeft();
        }
        pointerOverScreen_ = true;
        return;
    }
    pointerOverScreen_ = false;
    if (!chrome_) {
        return;
    }
    SDL_Event scaled = event;
    if (event.type == SDL_MOUSEMOTION) {
        scaled.motion.x = x;
        scaled.motion.y = y;
    } else if (event.type != SDL_MOUSEWHEEL) {
        scaled.button.x = x;
        scaled.button.y = y;
    }
    chrome_->Take(scaled);
}

void DesktopWindow::Pump(bool interactive) {
    namespace user = host::user;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            continue;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_ENTER ||
                event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                SDL_SetWindowKeyboardGrab(sdl_->window, SDL_TRUE);
            } else if (event.window.event == SDL_WINDOWEVENT_LEAVE ||
                       event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                SDL_SetWindowKeyboardGrab(sdl_->window, SDL_FALSE);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                closeRequested_ = true;
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SHOWN ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                       event.window.event == SDL_WINDOWEVENT_RESTORED) {
                mustShow_ = true;
            }
            continue;
        default:
            break;
        }
        // The panel may be shown and hidden while a script plays: it only looks on.
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == kPanelKey) {
            panelAsked_ = true;
            continue;
        }
        if (!interactive) {
            continue;
        }
        // Keys and typing go to an edit field of the chrome while it has the keyboard.
        const bool keyboardEvent =
            event.type == SDL_TEXTINPUT || event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
        const bool panelKey = (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
                              event.key.keysym.sym == kPanelKey;
        if (keyboardEvent && !panelKey && chrome_ &&
            (chrome_->WantsText() || chrome_->KeysWaiting())) {
            chrome_->Take(event);
            continue;
        }
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            Mouse(event);
            break;
        case SDL_TEXTINPUT: {
            // Characters reach an edit field with the focus as the phone's keyboard types them.
            const std::wstring typed = host::FromUtf8(event.text.text);
            if (EditHasFocus() && !typed.empty() && typed[0] >= L' ') {
                user::TypeCharacters(typed);
                if (keyboardWatch_.typed) {
                    keyboardWatch_.typed();
                }
            }
            break;
        }
        case SDL_KEYDOWN: {
            // Print Screen and Pause are the bench's: the phone has no such keys.
            if (event.key.keysym.sym == kSnapshotKey) {
                SaveSnapshot();
                break;
            }
            const SDL_Keymod mods = static_cast<SDL_Keymod>(event.key.keysym.mod);
            host::user::KeyCombo combo;
            combo.alt = (mods & KMOD_ALT) != 0;
            combo.control = (mods & KMOD_CTRL) != 0;
            combo.shift = (mods & KMOD_SHIFT) != 0;
            combo.key = VirtualKeyOf(event.key.keysym.sym);
            if (combo.key == 0) {
                break;
            }
            // In an edit field a key that types a character comes as text input (above);
            // shortcuts, Enter, Escape, Backspace and the like go as keys, as does every key
            // elsewhere (an open menu's letters, Space on a button).
            const bool types =
                host::CharacterOfKey(combo.key, combo.shift, false).value_or(0) >= L' ';
            if (types && !combo.alt && !combo.control && EditHasFocus()) {
                break;
            }
            if (keyboardWatch_.keys) {
                keyboardWatch_.keys(combo);
            }
            user::PressKeys(combo);
            if (keyboardWatch_.typed && combo.key == VK_BACK && EditHasFocus()) {
                keyboardWatch_.typed();
            }
            break;
        }
        default:
            break;
        }
    }
}

std::string DesktopWindow::BaseTitle() {
    return "Quorvix - the phone's screen (" + BackendsInUse() + ")";
}

void DesktopWindow::ShowStatus(const std::string& status) {
    const std::string title = BaseTitle() + (status.empty() ? "" : " - " + status);
    SDL_SetWindowTitle(sdl_->window, title.c_str());
}

std::string DesktopWindow::SaveSnapshot() {
    std::error_code error;
    std::string name;
    for (int number = 1;; ++number) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, "snapshot-%03d.png", number);
        // A name already taken in any way (a link, even a dangling one) is passed over.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
            name = candidate;
            break;
        }
    }
    std::string failure;
    if (!screen_.WriteSnapshotInWorkingFolder(name, failure)) {
        const std::string said = "cannot write the snapshot " + name + ": " + failure;
        PrintOnConsole(stderr, "quorvix: " + said + "\n");
        return said;
    }
    // Above the console's prompt, when a console runs beside the window.
    const auto path = std::filesystem::absolute(name, error);
    const std::string said = "snapshot " + (error ? name : path.string());
    PrintOnConsole(stderr, "quorvix: " + said + "\n");
    return said;
}

void DesktopWindow::FollowRealTime() {
    auto& scheduler = host::Scheduler::Instance();
    const std::uint64_t now = RealMicroseconds() / 1000;
    const std::uint64_t behind = std::min(now - clockSynced_, kMostCatchUpMs);
    clockSynced_ = now;
    if (scheduler.Mode() == host::ClockMode::Simulated) {
        scheduler.AdvanceBy(behind);
    }
}

bool DesktopWindow::RunUntilEnded(const host::ThreadObject& mainThread,
                                  const std::function<bool()>& eachFrame) {
    auto& scheduler = host::Scheduler::Instance();
    clockSynced_ = RealMicroseconds() / 1000;
    mainThread_ = &mainThread;
    while (!closeRequested_) {
        if (scheduler.HasEnded(mainThread)) {
            return false;
        }
        if (eachFrame && !eachFrame()) {
            return false;
        }
        Pump(true);
        FollowRealTime();
        Present();
        PlayPendingLines();
        const std::uint64_t elapsed = RealMicroseconds() - lastFrame_;
        if (elapsed < kFrameMicroseconds) {
            std::this_thread::sleep_for(std::chrono::microseconds(kFrameMicroseconds - elapsed));
        }
    }
    return true;
}

bool DesktopWindow::Wait(std::uint64_t ms) {
    auto& scheduler = host::Scheduler::Instance();
    if (scheduler.Mode() == host::ClockMode::Simulated) {
        scheduler.AdvanceBy(ms);
        Pump(false);
        Present();
        return true;
    }
    std::uint64_t left = ms;
    do {
        // On the real clock AdvanceBy sleeps the step itself.
        const std::uint64_t step = std::min<std::uint64_t>(left, kFrameMicroseconds / 1000);
        scheduler.AdvanceBy(step);
        left -= step;
        Pump(false);
        Present();
    } while (left > 0 && !closeRequested_);
    return left == 0;
}

bool DisplayNamed() {
    return Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

} // namespace sim
