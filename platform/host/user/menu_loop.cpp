/*
 * Runs the open menus as a modal loop on the thread that opened them. OpenMenus stores the
 * tracking, the path of open levels with the highlighted item, and RunLoop then takes the thread's
 * messages: keys go to MenuKey, the pointer's to MenuPointer through PointerOnMenus, and the rest
 * are dispatched or put back. The loop lasts while the tracking is not empty, so clearing it is
 * how the menus are closed, from inside or outside. A chosen command is noted in the loop and sent
 * as WM_COMMAND after the loop has ended.
 */
#include "platform/host/user/menu_loop.h"
#include "platform/host/user/mouse_messages.h"

#include <cwctype>
#include <optional>
#include <utility>
#include <vector>

#include "platform/host/user/keyboard.h"
#include "platform/host/user/menu_layout.h"
#include "platform/host/user/menu_text.h"
#include "platform/host/user/message_loop.h"
#include "platform/host/user/message_queue.h"
#include "platform/host/user/pointer_gestures.h"
#include "platform/host/user/screen_views.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

// One run of the loop. It lives on the stack of OpenMenus, with t_loop pointing to it meanwhile;
// `chosen` is filled by Choose and read when the loop is over, and `outer` is what t_loop held
// before.
struct MenuLoop {
    HWND bar = nullptr;
    HMENU menu = nullptr;
    HWND parent = nullptr;
    std::optional<WORD> chosen;
    MenuLoop* outer = nullptr;
    bool pressed = false; // the pointer pressed in the menus and has not let go
};

// The menu loop the calling thread runs, if any.
thread_local MenuLoop* t_loop = nullptr;

bool IsKeyMessage(UINT message) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        return true;
    default:
        return false;
    }
}

// Clearing the tracking makes StillOpen fail, which ends the loop. The command is not sent here,
// while the loop still runs; OpenMenus sends it afterwards.
void Choose(MenuLoop& loop, WORD id) {
    SetMenuTracking(loop.menu, MenuTracking{});
    loop.chosen = id;
}

// PassOn makes RunLoop put the message back in the queue and leave, so the program gets it with
// the menus closed. Taken swallows it.
enum class KeyUse { Taken, PassOn };

// What a key does to the open menus.
KeyUse MenuKey(MenuLoop& loop, const MSG& message) {
    switch (message.message) {
    case WM_KEYDOWN:
        break;
    case WM_SYSKEYDOWN:
        return KeyUse::PassOn; // Alt
    default:
        return KeyUse::Taken; // releases, and characters nobody translated
    }
    const auto key = static_cast<BYTE>(message.wParam & 0xFF);
    if (key == VK_SHIFT) {
        return KeyUse::Taken; // Shift with a letter still chooses
    }
    const auto queue = CurrentQueue();
    // A combination such as Ctrl+C belongs to the program: the menus close and the key goes back.
    // keyDown also catches a Control that was already held when the menus opened.
    if (key == VK_CONTROL || key == VK_MENU || (queue && queue->keyDown[VK_CONTROL])) {
        SetMenuTracking(loop.menu, MenuTracking{});
        return KeyUse::PassOn;
    }
    // A working copy: the changes below show once SetMenuTracking stores them.
    MenuTracking tracking = MenuTrackingOf(loop.menu);
    // `items` and `titles` point into this snapshot, which must live as long as they are used.
    const auto menu = MenuSnapshot(loop.menu);
    if (tracking.open.empty() || !menu) {
        return KeyUse::PassOn;
    }
    // The items of the innermost open level, which the highlight is an index into.
    const std::vector<MenuItem>* items = MenuLevel(*menu, tracking.open, tracking.open.size());
    const std::vector<MenuItem>& titles = menu->items;
    if (items == nullptr || items->empty()) {
        SetMenuTracking(loop.menu, MenuTracking{});
        return KeyUse::PassOn;
    }
    const int count = static_cast<int>(items->size());
    // Acts on an item as Enter does. A sub-menu opens as a new level with its first item
    // highlighted, or -1 when it has none; another item is chosen.
    auto openItem = [&](int index) {
        const MenuItem& item = (*items)[static_cast<std::size_t>(index)];
        if (item.flags & kMenuGrayed) {
            return KeyUse::Taken; // a greyed item does nothing
        }
        if (item.flags & kMenuPopup) {
            tracking.open.push_back(index);
            tracking.highlight = item.items.empty() ? -1 : 0;
            SetMenuTracking(loop.menu, tracking);
            return KeyUse::Taken;
        }
        Choose(loop, item.id);
        return KeyUse::Taken;
    };
    // Moves to a neighbouring title, round the ends. Adding the count before the remainder keeps a
    // step to the left from going negative: with 4 titles, left of title 0 is (0 - 1 + 4) % 4 = 3.
    // The path is replaced whole, so open sub-menus close.
    auto switchTitle = [&](int step) {
        const int titleCount = static_cast<int>(titles.size());
        tracking.open = {(tracking.open[0] + step + titleCount) % titleCount};
        tracking.highlight = 0;
        SetMenuTracking(loop.menu, tracking);
        return KeyUse::Taken;
    };
    switch (key) {
    case VK_ESCAPE:
        // Goes back one level and highlights the item that had opened it: path {1, 3} becomes {1}
        // with item 3 highlighted. At the outermost level the empty tracking closes the menus.
        if (tracking.open.size() > 1) {
            tracking.highlight = tracking.open.back();
            tracking.open.pop_back();
        } else {
            tracking = MenuTracking{};
        }
        SetMenuTracking(loop.menu, tracking);
        return KeyUse::Taken;
    case kVirtualKeyUp:
    case kVirtualKeyDown: {
        const int step = key == kVirtualKeyDown ? 1 : -1;
        // With nothing highlighted, Down starts from -1 and lands on item 0, while Up starts from
        // 0 and wraps to the last item.
        const int from = tracking.highlight < 0 ? (step > 0 ? -1 : 0) : tracking.highlight;
        tracking.highlight = (from + step + count) % count;
        SetMenuTracking(loop.menu, tracking);
        return KeyUse::Taken;
    }
    case kVirtualKeyRight:
        // On an item with a sub-menu, Right opens it; elsewhere it goes to the next title, from a
        // deep level too.
        if (tracking.highlight >= 0 && tracking.highlight < count &&
            ((*items)[static_cast<std::size_t>(tracking.highlight)].flags & kMenuPopup)) {
            return openItem(tracking.highlight);
        }
        return switchTitle(1);
    case kVirtualKeyLeft:
        if (tracking.open.size() > 1) {
            tracking.highlight = tracking.open.back();
            tracking.open.pop_back();
            SetMenuTracking(loop.menu, tracking);
            return KeyUse::Taken;
        }
        return switchTitle(-1);
    case VK_RETURN:
    case VK_SPACE:
        // With nothing highlighted the key is swallowed and the menus stay open.
        if (tracking.highlight >= 0 && tracking.highlight < count) {
            return openItem(tracking.highlight);
        }
        return KeyUse::Taken;
    default:
        break;
    }
    // Read as if Shift were up, so Shift with a letter finds the same item as the letter alone.
    const auto typed = CharacterOfKey(key, false, false);
    if (typed && std::iswalnum(static_cast<wint_t>(*typed))) {
        for (int i = 0; i < count; ++i) {
            if (IsMenuMnemonic((*items)[static_cast<std::size_t>(i)].text, *typed)) {
                return openItem(i);
            }
        }
        return KeyUse::Taken; // no item has that letter: the menu stays as it is
    }
    // Keys that type no letter or digit and have no meaning above close the menus and go back to
    // the program.
    SetMenuTracking(loop.menu, MenuTracking{});
    return KeyUse::PassOn;
}

// ---- the pointer on the menus --------------------------------------------------------------

bool IsPointerMessage(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP ||
           message == WM_MOUSEWHEEL;
}

// The menus as the screen shows them: the bar's titles and close box, the open panels.
struct MenuScene {
    // Copies, so the scene stays as it was while the stored tracking changes. MenuHit::item points
    // into this menu.
    MenuTemplate menu;
    MenuTracking tracking;
    MenuBarParts parts;
    std::vector<MenuPanel> panels;
};

// Collects the bar's place, the menu and its tracking, then lays them out, the bar first because
// the panels hang from its titles. Empty when the bar or the menu is gone. The menu and the
// tracking are read one after the other and may disagree, so the layout checks the indices itself.
std::optional<MenuScene> SceneOf(const MenuLoop& loop, const SystemTextWidth& font) {
    struct Bar {
        RECT rect{};
        bool closeBox = false;
    };
    const auto bar = WindowManager::Instance().Read([&](const WindowsInSight& windows) {
        const Window* found = windows.Find(loop.bar);
        const auto* state = found != nullptr ? found->StateOf<CommandBarState>() : nullptr;
        return state != nullptr
                   ? std::optional<Bar>(Bar{windows.ScreenRect(*found), state->closeBox})
                   : std::nullopt;
    });
    auto menu = MenuSnapshot(loop.menu);
    if (!bar || !menu) {
        return std::nullopt;
    }
    MenuScene scene{std::move(*menu), MenuTrackingOf(loop.menu), {}, {}};
    scene.parts = MenuBarLayout(font, bar->rect, scene.menu, bar->closeBox);
    scene.panels = MenuPanelsLayout(font, scene.parts, scene.menu, scene.tracking);
    return scene;
}

// Where the pointer is on the open menus and the bar.
struct MenuHit {
    // Panel is a point inside a panel but on none of its items, such as the border.
    enum class Kind { None, Title, Item, Panel, CloseBox } kind = Kind::None;
    int index = 0; // the title, or the item in its panel
    std::size_t depth = 0;
    // Set for Kind::Item and null otherwise. It points into the scene, so a hit must not outlive
    // it.
    const MenuItem* item = nullptr;
};

// Tries the panels from the innermost outwards, because a sub-menu lies over the edge of its
// parent, then the titles, then the close box. The first match wins.
MenuHit HitMenus(const MenuScene& scene, POINT at) {
    MenuHit hit;
    // The comparison sees the value before the decrement, so the body runs from the last index
    // down to 0 and an empty scene is skipped without wrapping round.
    for (std::size_t depth = scene.panels.size(); depth-- > 0;) {
        const MenuPanel& panel = scene.panels[depth];
        if (!Contains(panel.panel, at.x, at.y)) {
            continue;
        }
        // The panel at depth 0 shows level 1: with path {1, 3}, panel 0 has the items of title 1
        // and panel 1 those of its item 3.
        const auto* items = MenuLevel(scene.menu, scene.tracking.open, depth + 1);
        for (std::size_t i = 0; items != nullptr && i < panel.items.size() && i < items->size();
             ++i) {
            if (Contains(panel.items[i], at.x, at.y)) {
                hit.kind = MenuHit::Kind::Item;
                hit.depth = depth;
                hit.index = static_cast<int>(i);
                hit.item = &(*items)[i];
                return hit;
            }
        }
        // Stops here, so that a point on a panel's border does not reach a parent panel or title
        // underneath.
        hit.kind = MenuHit::Kind::Panel;
        return hit;
    }
    for (std::size_t i = 0; i < scene.parts.titles.size(); ++i) {
        if (Contains(scene.parts.titles[i], at.x, at.y)) {
            hit.kind = MenuHit::Kind::Title;
            hit.index = static_cast<int>(i);
            return hit;
        }
    }
    if (scene.parts.closeBox && Contains(*scene.parts.closeBox, at.x, at.y)) {
        hit.kind = MenuHit::Kind::CloseBox;
    }
    return hit;
}

// What an item under the pointer opens or highlights.
MenuTracking TrackingFor(const MenuTracking& now, const MenuHit& hit) {
    // Keeps the path down to the panel that was hit and drops deeper levels. From {1, 3}, item 2
    // of panel 0 gives {1} with 2 highlighted, or {1, 2} with nothing highlighted when item 2 has
    // a sub-menu. The hit must be on an item.
    MenuTracking tracking;
    tracking.open.assign(now.open.begin(),
                         now.open.begin() + static_cast<std::ptrdiff_t>(hit.depth + 1));
    if (hit.item->flags & kMenuPopup) {
        tracking.open.push_back(hit.index);
        tracking.highlight = -1;
    } else {
        tracking.highlight = hit.index;
    }
    return tracking;
}

// The menus opened as the pointer asks, when the menu has what it names.
void Track(const MenuLoop& loop, const MenuScene& scene, const MenuTracking& tracking) {
    if (MenuCanShow(scene.menu, tracking)) {
        SetMenuTracking(loop.menu, tracking);
    }
}

// What a press, a move or a release does to the open menus.
KeyUse MenuPointer(MenuLoop& loop, const MSG& message) {
    const SystemTextWidth* font = PointerMenuFont();
    // Without a font the menus have no known places, so the message is swallowed with no effect.
    const auto scene = font != nullptr ? SceneOf(loop, *font) : std::nullopt;
    if (!scene || scene->tracking.open.empty()) {
        return KeyUse::Taken;
    }
    const MenuTracking& tracking = scene->tracking;
    // Uses the message's screen position, as the scene's rectangles are in screen coordinates too.
    const MenuHit hit = HitMenus(*scene, message.pt);
    const bool usable = hit.item != nullptr && !(hit.item->flags & kMenuGrayed);
    switch (message.message) {
    case WM_LBUTTONDOWN:
        switch (hit.kind) {
        case MenuHit::Kind::Item:
            // Noted even on a greyed item. The press itself highlights an item or opens its
            // sub-menu; the choice waits for the release.
            loop.pressed = true;
            if (usable) {
                Track(loop, *scene, TrackingFor(tracking, hit));
            }
            return KeyUse::Taken;
        case MenuHit::Kind::Panel:
            loop.pressed = true;
            return KeyUse::Taken;
        case MenuHit::Kind::Title:
            loop.pressed = true;
            if (tracking.open[0] == hit.index) {
                SetMenuTracking(loop.menu, MenuTracking{}); // a second press closes it
            } else {
                Track(loop, *scene, MenuTracking{{hit.index}, -1});
            }
            return KeyUse::Taken;
        case MenuHit::Kind::CloseBox:
            SetMenuTracking(loop.menu, MenuTracking{});
            return KeyUse::PassOn; // the bar holds its close box down
        case MenuHit::Kind::None:
            SetMenuTracking(loop.menu, MenuTracking{}); // a press beside the menus only closes
            return KeyUse::Taken;
        }
        return KeyUse::Taken;
    case WM_MOUSEMOVE:
        if (hit.kind == MenuHit::Kind::Item && usable) {
            const MenuTracking wanted = TrackingFor(tracking, hit);
            // Moves within one item ask for what is already shown, and need no new tracking.
            if (wanted != tracking) {
                Track(loop, *scene, wanted);
            }
        } else if (hit.kind == MenuHit::Kind::Title && tracking.open[0] != hit.index) {
            Track(loop, *scene, MenuTracking{{hit.index}, -1});
        }
        return KeyUse::Taken;
    case WM_LBUTTONUP:
        // A release chooses only after a press that began in the menus, or one that OpenMenus was
        // told of, so a press on a title, a drag and a release on an item works as one gesture.
        // The exchange comes first in the condition so that the flag is cleared wherever the
        // release falls.
        if (std::exchange(loop.pressed, false) && hit.kind == MenuHit::Kind::Item && usable &&
            !(hit.item->flags & kMenuPopup)) {
            Choose(loop, hit.item->id);
        }
        return KeyUse::Taken;
    default:
        return KeyUse::Taken; // the wheel does nothing to the menus
    }
}

// What the pointer's message did to the menus, told for a recording of the session: the item
// chosen, or the menus as they show open now when that changed.
KeyUse PointerOnMenus(MenuLoop& loop, const MSG& message) {
    const MenuTracking before = MenuTrackingOf(loop.menu);
    const bool wasChosen = loop.chosen.has_value();
    const KeyUse use = MenuPointer(loop, message);
    // Choosing empties the tracking too, so the choice is tested first and is not told a second
    // time as a change of the menus.
    if (!wasChosen && loop.chosen) {
        user::PointerGesture chosen;
        chosen.kind = user::PointerGesture::Kind::MenuChosen;
        chosen.command = *loop.chosen;
        user::TellPointerGesture(chosen);
    } else if (const MenuTracking after = MenuTrackingOf(loop.menu); after != before) {
        if (const auto menu = MenuSnapshot(loop.menu)) {
            user::TellMenus(*menu, after);
        }
    }
    return use;
}

// Looks at the stored tracking rather than at a flag in the loop, so a dispatched message that
// closes the menus or destroys the bar ends the loop as well.
bool StillOpen(const MenuLoop& loop) {
    return IsWindow(loop.bar) && !MenuTrackingOf(loop.menu).open.empty();
}

void RunLoop(MenuLoop& loop) {
    const auto queue = CurrentQueue();
    if (!queue) {
        return;
    }
    // The loop holds the capture, so that the pointer's input anywhere comes to it.
    SetCapture(loop.bar);
    MSG message{};
    // StillOpen is asked first: once the menus are closed, no further message is taken from the
    // program.
    while (StillOpen(loop) && TakeModalMessage(message)) {
        if (IsPointerMessage(message.message) && message.hwnd == loop.bar) {
            if (PointerOnMenus(loop, message) == KeyUse::PassOn) {
                PutBack(*queue, message);
                break;
            }
            continue;
        }
        if (IsKeyMessage(message.message)) {
            if (MenuKey(loop, message) == KeyUse::PassOn) {
                PutBack(*queue, message);
                break;
            }
            continue;
        }
        // An action of kind WindowInput is left for the program and closes the menus; other
        // actions are dispatched while they stay open.
        if (message.message == kUserActionMessage &&
            ActionKindOf(message) == ActionKind::WindowInput) {
            PutBack(*queue, message);
            break;
        }
        DispatchMessageW(&message);
    }
    // Some ways out of the loop leave the menus open, such as Alt, which MenuKey passes on without
    // clearing anything.
    SetMenuTracking(loop.menu, MenuTracking{});
    // A dispatched message may have given the capture to another window, which then keeps it.
    if (GetCapture() == loop.bar) {
        ReleaseCapture();
    }
}

} // namespace

// Opens, changes or closes a bar's menus. The thread's first call returns only when its loop is
// over and the chosen command has been handled. A call made while that loop runs just stores the
// tracking, and an empty tracking closes the menus.
void OpenMenus(HWND bar, MenuTracking tracking, bool pressed) {
    const auto links = CommandBarLinksOf(bar);
    if (!links || links->menu == nullptr) {
        return;
    }
    if (tracking.open.empty()) {
        SetMenuTracking(links->menu, MenuTracking{});
        return;
    }
    // Must come before the loop, which would otherwise find nothing open and end at once.
    SetMenuTracking(links->menu, std::move(tracking));
    if (t_loop != nullptr) {
        return;
    }
    MenuLoop loop{bar, links->menu, links->parent, std::nullopt, t_loop, pressed};
    t_loop = &loop;
    RunLoop(loop);
    // Restored before the command is sent, so that its handler can open menus in a loop of its own
    // and t_loop does not point at a finished one.
    t_loop = loop.outer;
    if (loop.chosen) {
        // The high word 0 marks a menu's command; an accelerator's has 1 there.
        SendMessageW(loop.parent, WM_COMMAND, MAKEWPARAM(*loop.chosen, 0), 0);
    }
}

// Clears the tracking and does not wait: a loop running for these menus ends when it next asks
// StillOpen.
void CloseMenusOf(HWND bar) {
    if (const auto links = CommandBarLinksOf(bar); links && links->menu != nullptr) {
        SetMenuTracking(links->menu, MenuTracking{});
    }
}

void ChooseMenuItem(HWND bar, WORD id) {
    const auto links = CommandBarLinksOf(bar);
    if (!links || links->menu == nullptr) {
        return;
    }
    // The loop this thread runs for the same menu takes the choice and sends the command once it
    // has ended. Otherwise there is no such loop to wait for, and the command is sent right here.
    if (t_loop != nullptr && t_loop->menu == links->menu) {
        Choose(*t_loop, id);
        return;
    }
    SetMenuTracking(links->menu, MenuTracking{});
    SendMessageW(links->parent, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// Opens the title that has the letter and returns true, which is after the menus have closed again
// when OpenMenus runs the loop. False means that no bar or usable title was found and nothing was
// opened.
bool OpenMenuOfMnemonic(HWND window, wchar_t letter) {
    auto& windows = WindowManager::Instance();
    const HWND top = windows.TopLevelOf(window);
    // The first command bar of the top-level window that shows a menu; none while the window is
    // disabled.
    const HWND bar = windows.Read([top](const WindowsInSight& seen) -> HWND {
        const Window* found = seen.Find(top);
        if (found == nullptr || (found->style & WS_DISABLED)) {
            return nullptr;
        }
        for (std::uint32_t child : found->children) {
            const Window* control = seen.Find(child);
            const CommandBarState* state =
                control != nullptr ? control->StateOf<CommandBarState>() : nullptr;
            if (state != nullptr && !control->destroying && state->menu != nullptr &&
                seen.IsShown(*control)) {
                return ToWindowHandle(control->handle);
            }
        }
        return nullptr;
    });
    const auto links = bar == nullptr ? std::nullopt : CommandBarLinksOf(bar);
    const auto menu = links ? MenuSnapshot(links->menu) : std::nullopt;
    if (!menu) {
        return false;
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& title = menu->items[i];
        // A greyed title is passed over, and a later one with the same letter can still match.
        if ((title.flags & kMenuGrayed) || !IsMenuMnemonic(title.text, letter)) {
            continue;
        }
        // Opened from the keyboard, the menu starts with its first item highlighted, whereas a
        // title pressed with the pointer starts with none.
        OpenMenus(bar, MenuTracking{{static_cast<int>(i)}, title.items.empty() ? -1 : 0});
        return true;
    }
    return false;
}

} // namespace host
