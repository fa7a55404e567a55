#include "simulator/window_chrome.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <vector>

#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_sdlrenderer.h>
#include <imgui.h>

#include "platform/host/screen/font.h"

namespace sim {

namespace {

// Frames run after the last input, for hover and release to show.
constexpr int kSettlingFrames = 6;
// The chrome's text: the phone's own face, a little smaller than its dialogs.
constexpr float kTextPixels = 14.0f;
// Under the chrome: the desk the phone stands on.
constexpr SDL_Color kDesk = {48, 52, 58, 255};

std::uint64_t Mix(std::uint64_t hash, const void* bytes, std::size_t size) {
    const auto* byte = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ byte[i]) * 0x100000001b3ull; // FNV-1a
    }
    return hash;
}

// What a frame would draw: two frames of the same hash draw the same picture.
std::uint64_t HashOf(const ImDrawData& data) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        hash = Mix(hash, list.VtxBuffer.Data,
                   static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        hash = Mix(hash, list.IdxBuffer.Data,
                   static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& command : list.CmdBuffer) {
            hash = Mix(hash, &command.ClipRect, sizeof command.ClipRect);
            const ImTextureID texture = command.GetTexID();
            hash = Mix(hash, &texture, sizeof texture);
            hash = Mix(hash, &command.VtxOffset, sizeof command.VtxOffset);
            hash = Mix(hash, &command.IdxOffset, sizeof command.IdxOffset);
            hash = Mix(hash, &command.ElemCount, sizeof command.ElemCount);
        }
    }
    return hash;
}

// Whether a key pressed types a character (which comes as text input too) rather than acting.
bool Types(const SDL_Keysym& key) {
    return (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0 && key.sym >= SDLK_SPACE &&
           key.sym < SDLK_DELETE;
}

int ButtonIndex(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

} // namespace

std::unique_ptr<WindowChrome> WindowChrome::Create(SDL_Window* window, int width, int height,
                                                   std::string& why) {
    std::unique_ptr<WindowChrome> chrome(new WindowChrome());
    chrome->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (chrome->surface_ == nullptr) {
        why = SDL_GetError();
        return nullptr;
    }
    chrome->renderer_ = SDL_CreateSoftwareRenderer(chrome->surface_);
    if (chrome->renderer_ == nullptr) {
        why = SDL_GetError();
        return nullptr;
    }
    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    chrome->context_ = context;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing of the chrome is written to the working folder
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 0.0f;
    std::error_code error;
    if (std::filesystem::exists(host::kRegularFontPath, error)) {
        io.Fonts->AddFontFromFileTTF(host::kRegularFontPath, kTextPixels);
    }
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(chrome->renderer_);
    return chrome;
}

WindowChrome::~WindowChrome() {
    if (context_ != nullptr) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(static_cast<ImGuiContext*>(context_));
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
    }
}

void WindowChrome::Take(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        if (const int index = ButtonIndex(event.button.button); index >= 0) {
            const unsigned bit = 1u << index;
            held_ = event.type == SDL_MOUSEBUTTONDOWN ? (held_ | bit) : (held_ & ~bit);
        }
    }
    queued_.push_back(event);
}

void WindowChrome::PointerLeft() {
    SDL_Event gone{};
    gone.type = SDL_MOUSEMOTION;
    gone.motion.x = -100000;
    gone.motion.y = -100000;
    queued_.push_back(gone);
}

bool WindowChrome::WantsText() const {
    return wantsText_;
}

bool WindowChrome::KeysWaiting() const {
    return std::any_of(queued_.begin(), queued_.end(), [](const SDL_Event& event) {
        return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
    });
}

bool WindowChrome::FeedInput() {
    if (holding_ > 0) {
        --holding_;
        return !queued_.empty();
    }
    ImGuiIO& io = ImGui::GetIO();
    bool fed = false;
    bool buttonChanged = false;
    std::vector<SDL_Scancode> pressed; // the keys that went down in this frame
    while (!queued_.empty()) {
        const SDL_Event event = queued_.front();
        const bool button = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
        if (button && buttonChanged) {
            break; // one change of the buttons a frame
        }
        if (button && (static_cast<float>(event.button.x) != mouseX_ ||
                       static_cast<float>(event.button.y) != mouseY_)) {
            // A frame with the pointer there first, so that what it presses is hovered.
            mouseX_ = static_cast<float>(event.button.x);
            mouseY_ = static_cast<float>(event.button.y);
            fed = true;
            break;
        }
        if (event.type == SDL_KEYUP &&
            std::find(pressed.begin(), pressed.end(), event.key.keysym.scancode) != pressed.end()) {
            break; // a key pressed in this frame is let go in the next, or ImGui misses it
        }
        queued_.pop_front();
        fed = true;
        switch (event.type) {
        case SDL_MOUSEMOTION:
            mouseX_ = static_cast<float>(event.motion.x);
            mouseY_ = static_cast<float>(event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (const int index = ButtonIndex(event.button.button); index >= 0) {
                buttons_[index] = event.type == SDL_MOUSEBUTTONDOWN;
            }
            buttonChanged = true;
            break;
        case SDL_MOUSEWHEEL:
            io.MouseWheel += static_cast<float>(event.wheel.y);
            io.MouseWheelH += static_cast<float>(event.wheel.x);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            ImGui_ImplSDL2_ProcessEvent(&event);
            // The modifiers as they were with the key, not as they are now.
            const Uint16 mods = event.key.keysym.mod;
            io.KeyCtrl = (mods & KMOD_CTRL) != 0;
            io.KeyShift = (mods & KMOD_SHIFT) != 0;
            io.KeyAlt = (mods & KMOD_ALT) != 0;
            if (event.type == SDL_KEYDOWN) {
                pressed.push_back(event.key.keysym.scancode);
            }
            break;
        }
        default:
            ImGui_ImplSDL2_ProcessEvent(&event); // typing
            break;
        }
        if (event.type == SDL_KEYDOWN && !Types(event.key.keysym)) {
            // ImGui takes a frame's typing before its keys: what comes after Enter, Backspace or
            // a shortcut waits. After Enter a field that keeps the keyboard takes it again only
            // in the frame after the next, so its typing waits that long.
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                holding_ = 2;
            }
            break;
        }
    }
    return fed;
}

bool WindowChrome::Frame(int width, int height, std::uint64_t nowMs,
                         const std::function<void()>& draw) {
    const bool due =
        refresh_ || !queued_.empty() || settling_ > 0 || nowMs - lastFrame_ >= kRefreshMs;
    if (!due) {
        return false;
    }
    const bool forced = refresh_;
    refresh_ = false;
    lastFrame_ = nowMs;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    const bool fed = FeedInput();
    // The backend sizes the frame as the window and polls the pointer itself; the chrome has
    // pixels of its own and the pointer as its events said.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    const bool outside = mouseX_ < 0 || mouseY_ < 0;
    io.MousePos = outside ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(mouseX_, mouseY_);
    for (int i = 0; i < 3; ++i) {
        io.MouseDown[i] = buttons_[i];
    }
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    wantsText_ = io.WantTextInput;
    settling_ = fed || !queued_.empty() ? kSettlingFrames : settling_ - 1;
    // What is waiting after Enter goes to ImGui too: it keeps the keyboard meanwhile.
    wantsText_ = wantsText_ || (holding_ > 0 && KeysWaiting());
    ImDrawData* data = ImGui::GetDrawData();
    const std::uint64_t hash = HashOf(*data);
    if (hash == shownHash_ && !forced) {
        return false;
    }
    shownHash_ = hash;
    SDL_SetRenderDrawColor(renderer_, kDesk.r, kDesk.g, kDesk.b, kDesk.a);
    SDL_RenderClear(renderer_);
    ImGui_ImplSDLRenderer_RenderDrawData(data);
    SDL_RenderFlush(renderer_);
    return true;
}

} // namespace sim
