#include "platform/host/screen/pointer_input.h"

#include "platform/host/user/control_layout.h"
#include "platform/host/user/menu_layout.h"
#include "platform/host/user/user_actions.h"

namespace host {

namespace {

constexpr std::uint64_t kRepeatDelayMs = 400;
constexpr std::uint64_t kRepeatPeriodMs = 100;
constexpr int kWheelRows = 3;

// Where the pointer is on the open menus and the bar.
struct MenuHit {
    enum class Kind { None, Title, Item, Panel, CloseBox } kind = Kind::None;
    int index = 0; // the title, or the item in its panel
    std::size_t depth = 0;
    const MenuItem* item = nullptr;
};

struct MenuScene {
    screen::CommandBarView bar;
    MenuBarParts parts;
    std::vector<MenuPanel> panels;
};

std::optional<MenuScene> MenusNow(const Fonts& fonts) {
    auto bar = screen::CommandBar();
    if (!bar || !bar->items || !bar->bar.shown) {
        return std::nullopt;
    }
    MenuScene scene{*bar, MenuBarLayout(fonts, bar->bar.rect, *bar->items, bar->closeBox), {}};
    scene.panels = MenuPanelsLayout(fonts, scene.parts, *scene.bar.items, bar->tracking);
    return scene;
}

MenuHit HitMenus(const MenuScene& scene, int x, int y) {
    MenuHit hit;
    const auto& menu = *scene.bar.items;
    const auto& open = scene.bar.tracking.open;
    const std::vector<MenuItem>* levels[8] = {};
    const std::vector<MenuItem>* items = &menu.items;
    for (std::size_t depth = 0; depth < scene.panels.size() && depth < 8; ++depth) {
        items = &(*items)[static_cast<std::size_t>(open[depth])].items;
        levels[depth] = items;
    }
    for (std::size_t depth = scene.panels.size(); depth-- > 0;) {
        const auto& panel = scene.panels[depth];
        if (!Contains(panel.panel, x, y)) {
            continue;
        }
        for (std::size_t i = 0; i < panel.items.size(); ++i) {
            if (Contains(panel.items[i], x, y)) {
                hit.kind = MenuHit::Kind::Item;
                hit.depth = depth;
                hit.index = static_cast<int>(i);
                hit.item = &(*levels[depth])[i];
                return hit;
            }
        }
        hit.kind = MenuHit::Kind::Panel;
        return hit;
    }
    for (std::size_t i = 0; i < scene.parts.titles.size(); ++i) {
        if (Contains(scene.parts.titles[i], x, y)) {
            hit.kind = MenuHit::Kind::Title;
            hit.index = static_cast<int>(i);
            return hit;
        }
    }
    if (scene.parts.closeBox && Contains(*scene.parts.closeBox, x, y)) {
        hit.kind = MenuHit::Kind::CloseBox;
    }
    return hit;
}

// What an item under the pointer opens or highlights.
MenuTracking TrackingFor(const MenuTracking& now, const MenuHit& hit) {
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

} // namespace

class PointerInput::Handler {
public:
    explicit Handler(const Fonts& fonts) : fonts_(fonts) {}

    void Press(int x, int y, std::uint64_t now);
    void Move(int x, int y);
    void Release(int x, int y);
    void Wheel(int x, int y, int lines);
    void Tick(std::uint64_t now);

    PointerState State() const {
        std::lock_guard guard(lock_);
        return state_;
    }
    std::optional<std::string> LastRefusal() const {
        std::lock_guard guard(lock_);
        return refusal_;
    }
    void Note(const std::optional<std::string>& refusal) {
        if (refusal) {
            std::lock_guard guard(lock_);
            refusal_ = refusal;
        }
    }
    // When a held arrow or trough repeats next (0: nothing repeats), for the front-end's clock.
    std::uint64_t RepeatDue() const { return repeatDue_.load(); }
    // One repeat at a time waits in the queue.
    bool AskForRepeat() { return !repeatAsked_.exchange(true); }
    void RepeatTaken() { repeatAsked_.store(false); }

private:
    enum class Held {
        Nothing,
        Button,
        CaptionClose,
        CaptionOk,
        BarClose,
        Arrow,
        Trough,
        Thumb,
        ListArrow,
        ListTrough,
        ListThumb,
        Menu
    };

    bool PressMenus(int x, int y);
    void MoveMenus(int x, int y);
    void ReleaseMenus(int x, int y);
    void PressDialog(int x, int y, std::uint64_t now);
    void Repeat();
    // What the screen shows of the pointer changes before anything is handed on, so that a
    // dialog a click opens does not find its button still drawn pushed.
    template <class Change>
    void Show(Change change) {
        std::lock_guard guard(lock_);
        change(state_);
    }
    void HoldRepeating(std::uint64_t due) {
        nextRepeat_ = due;
        repeatDue_.store(due);
    }
    void Let(Held held) {
        held_ = held;
        if (held == Held::Nothing) {
            repeatDue_.store(0);
        }
    }

    const Fonts& fonts_;
    mutable std::mutex lock_; // state_ and refusal_, which the front-end reads
    PointerState state_;
    std::optional<std::string> refusal_;
    std::atomic<std::uint64_t> repeatDue_{0};
    std::atomic<bool> repeatAsked_{false};

    // The thread that takes the input alone uses these.
    Held held_ = Held::Nothing;
    int control_ = 0;      // the id of the control held
    WORD code_ = 0;        // the scroll code a held arrow or trough repeats
    int step_ = 0;         // a list's rows per repeat (negative: up)
    int grab_ = 0;         // where in the thumb the pointer took it, in pixels
    int pointerAlong_ = 0; // the pointer's place along a held trough
    std::uint64_t nextRepeat_ = 0;
    RECT heldRect_{}; // the part pressed, for a release on it
};

void PointerInput::Handler::Press(int x, int y, std::uint64_t now) {
    {
        std::lock_guard guard(lock_);
        refusal_.reset();
    }
    Let(Held::Nothing);
    if (screen::FrontDialog()) {
        PressDialog(x, y, now);
        return;
    }
    PressMenus(x, y);
}

bool PointerInput::Handler::PressMenus(int x, int y) {
    const auto scene = MenusNow(fonts_);
    if (!scene) {
        return false;
    }
    const MenuTracking& tracking = scene->bar.tracking;
    const MenuHit hit = HitMenus(*scene, x, y);
    switch (hit.kind) {
    case MenuHit::Kind::Item:
        Let(Held::Menu);
        if (!(hit.item->flags & kMenuGrayed)) {
            Note(screen::TrackMenu(TrackingFor(tracking, hit)));
        }
        return true;
    case MenuHit::Kind::Panel:
        Let(Held::Menu);
        return true;
    case MenuHit::Kind::Title:
        Let(Held::Menu);
        if (!tracking.open.empty() && tracking.open[0] == hit.index) {
            screen::CloseMenus();
        } else {
            Note(screen::TrackMenu({{hit.index}, -1}));
        }
        return true;
    case MenuHit::Kind::CloseBox:
        screen::CloseMenus();
        Let(Held::BarClose);
        heldRect_ = *scene->parts.closeBox;
        Show([&](PointerState& shown) { shown.pressedBox = heldRect_; });
        return true;
    case MenuHit::Kind::None:
        break;
    }
    if (!tracking.open.empty()) {
        screen::CloseMenus(); // a press beside the menus only closes them
        return true;
    }
    return false;
}

void PointerInput::Handler::MoveMenus(int x, int y) {
    const auto scene = MenusNow(fonts_);
    if (!scene || scene->bar.tracking.open.empty()) {
        return;
    }
    const MenuTracking& tracking = scene->bar.tracking;
    const MenuHit hit = HitMenus(*scene, x, y);
    if (hit.kind == MenuHit::Kind::Item && !(hit.item->flags & kMenuGrayed)) {
        const MenuTracking wanted = TrackingFor(tracking, hit);
        if (!(wanted == tracking)) {
            Note(screen::TrackMenu(wanted));
        }
    } else if (hit.kind == MenuHit::Kind::Title && tracking.open[0] != hit.index) {
        Note(screen::TrackMenu({{hit.index}, -1}));
    }
}

void PointerInput::Handler::ReleaseMenus(int x, int y) {
    const auto scene = MenusNow(fonts_);
    if (!scene || scene->bar.tracking.open.empty()) {
        return;
    }
    const MenuHit hit = HitMenus(*scene, x, y);
    if (hit.kind == MenuHit::Kind::Item && !(hit.item->flags & (kMenuPopup | kMenuGrayed))) {
        Note(screen::ChooseMenuCommand(hit.item->id));
    }
}

void PointerInput::Handler::PressDialog(int x, int y, std::uint64_t now) {
    const auto dialog = screen::FrontDialog();
    const auto frame = FrameLayout(dialog->frame.rect, dialog->frame.style, dialog->frame.exStyle,
                                   dialog->frame.kind);
    if (frame.closeBox && Contains(*frame.closeBox, x, y)) {
        Let(Held::CaptionClose);
        heldRect_ = *frame.closeBox;
        Show([&](PointerState& shown) { shown.pressedBox = heldRect_; });
        return;
    }
    if (frame.okBox && Contains(*frame.okBox, x, y)) {
        Let(Held::CaptionOk);
        heldRect_ = *frame.okBox;
        Show([&](PointerState& shown) { shown.pressedBox = heldRect_; });
        return;
    }
    // The control on top: the one created last.
    for (auto it = dialog->controls.rbegin(); it != dialog->controls.rend(); ++it) {
        const screen::WindowView& control = *it;
        if (!control.shown || !Contains(control.rect, x, y)) {
            continue;
        }
        if (!control.enabled) {
            return;
        }
        control_ = control.id;
        switch (control.kind) {
        case WindowKind::Button:
            // The press gives the button the focus, also when the pointer then leaves it.
            Note(screen::FocusControl(control.id));
            Let(Held::Button);
            heldRect_ = control.rect;
            Show([&](PointerState& shown) { shown.pressed = control.window; });
            return;
        case WindowKind::Edit:
            Note(screen::FocusControl(control.id));
            return;
        case WindowKind::ListBox: {
            const int count = static_cast<int>(control.entries.size());
            const auto parts =
                ListBoxLayout(control.rect, control.style, count, control.scroll.position);
            if (parts.scrollBar && Contains(parts.scrollBar->bar, x, y)) {
                const auto& bar = *parts.scrollBar;
                const int along = AlongScrollBar(bar, x, y);
                if (Contains(bar.lowArrow, x, y) || Contains(bar.highArrow, x, y)) {
                    Let(Held::ListArrow);
                    step_ = Contains(bar.lowArrow, x, y) ? -1 : 1;
                    Show([&](PointerState& shown) {
                        shown.pressedBox = step_ < 0 ? bar.lowArrow : bar.highArrow;
                    });
                } else if (Contains(bar.thumb, x, y)) {
                    Let(Held::ListThumb);
                    grab_ = along - ThumbStart(bar);
                    return;
                } else {
                    Let(Held::ListTrough);
                    step_ = along < ThumbStart(bar) ? -parts.visibleRows : parts.visibleRows;
                }
                Note(screen::ScrollListBox(control.id, parts.top + step_));
                HoldRepeating(now + kRepeatDelayMs);
                return;
            }
            const int index = parts.top + (y - parts.rows.top) / kListBoxItemHeight;
            if (Contains(parts.rows, x, y) && index < count) {
                Note(screen::SelectListEntry(control.id, index));
            }
            return;
        }
        case WindowKind::ScrollBar: {
            const bool vertical = (control.style & SBS_VERT) != 0;
            const auto parts = ScrollBarLayout(control.rect, vertical, control.scroll);
            const int along = AlongScrollBar(parts, x, y);
            if (Contains(parts.thumb, x, y)) {
                Let(Held::Thumb);
                grab_ = along - ThumbStart(parts);
                Show([&](PointerState& shown) { shown.dragged = control.window; });
                Show([&](PointerState& shown) { shown.dragPosition = control.scroll.position; });
                return;
            }
            if (Contains(parts.lowArrow, x, y) || Contains(parts.highArrow, x, y)) {
                Let(Held::Arrow);
                code_ = Contains(parts.lowArrow, x, y) ? SB_LINELEFT : SB_LINERIGHT;
                Show([&](PointerState& shown) {
                    shown.pressedBox = code_ == SB_LINELEFT ? parts.lowArrow : parts.highArrow;
                });
            } else {
                Let(Held::Trough);
                code_ = along < ThumbStart(parts) ? SB_PAGELEFT : SB_PAGERIGHT;
                pointerAlong_ = along;
            }
            Note(screen::SendScroll(control.id, code_, std::nullopt));
            HoldRepeating(now + kRepeatDelayMs);
            return;
        }
        default:
            return;
        }
    }
}

void PointerInput::Handler::Move(int x, int y) {
    switch (held_) {
    case Held::Button:
        if (const auto control = screen::FindControl(control_)) {
            Show([&](PointerState& shown) {
                shown.pressed = Contains(heldRect_, x, y) ? control->window : nullptr;
            });
        }
        return;
    case Held::Trough: {
        if (const auto control = screen::FindControl(control_)) {
            const auto parts =
                ScrollBarLayout(control->rect, (control->style & SBS_VERT) != 0, control->scroll);
            pointerAlong_ = AlongScrollBar(parts, x, y);
        }
        return;
    }
    case Held::Thumb: {
        const auto control = screen::FindControl(control_);
        if (!control) {
            return;
        }
        const auto parts =
            ScrollBarLayout(control->rect, (control->style & SBS_VERT) != 0, control->scroll);
        const int position =
            ScrollPositionAt(parts, control->scroll, AlongScrollBar(parts, x, y) - grab_);
        if (position != state_.dragPosition) {
            Show([&](PointerState& shown) { shown.dragPosition = position; });
            Note(screen::SendScroll(control_, SB_THUMBTRACK, static_cast<WORD>(position)));
        }
        return;
    }
    case Held::ListThumb: {
        const auto control = screen::FindControl(control_);
        if (!control) {
            return;
        }
        const auto parts =
            ListBoxLayout(control->rect, control->style, static_cast<int>(control->entries.size()),
                          control->scroll.position);
        if (parts.scrollBar) {
            const int top = ScrollPositionAt(*parts.scrollBar, parts.scroll,
                                             AlongScrollBar(*parts.scrollBar, x, y) - grab_);
            if (top != parts.top) {
                Note(screen::ScrollListBox(control_, top));
            }
        }
        return;
    }
    default:
        break;
    }
    if (!screen::FrontDialog()) {
        MoveMenus(x, y);
    }
}

void PointerInput::Handler::Release(int x, int y) {
    const Held held = held_;
    Let(Held::Nothing);
    Show([&](PointerState& shown) { shown.pressedBox = RECT{}; });
    switch (held) {
    case Held::Button:
        Show([&](PointerState& shown) { shown.pressed = nullptr; });
        if (Contains(heldRect_, x, y)) {
            Note(screen::Click(control_));
        }
        return;
    case Held::CaptionClose:
        if (Contains(heldRect_, x, y)) {
            Note(screen::PressClose());
        }
        return;
    case Held::CaptionOk:
        if (Contains(heldRect_, x, y)) {
            Note(screen::PressOk());
        }
        return;
    case Held::BarClose:
        if (Contains(heldRect_, x, y)) {
            Note(screen::PressClose());
        }
        return;
    case Held::Arrow:
    case Held::Trough:
        Note(screen::SendScroll(control_, SB_ENDSCROLL, std::nullopt));
        return;
    case Held::Thumb: {
        Show([&](PointerState& shown) { shown.dragged = nullptr; });
        const auto position = static_cast<WORD>(state_.dragPosition);
        Note(screen::SendScroll(control_, SB_THUMBPOSITION, position));
        Note(screen::SendScroll(control_, SB_ENDSCROLL, position));
        return;
    }
    case Held::Menu:
        ReleaseMenus(x, y);
        return;
    default:
        return;
    }
}

void PointerInput::Handler::Wheel(int x, int y, int lines) {
    const auto dialog = screen::FrontDialog();
    if (!dialog) {
        return;
    }
    for (const auto& control : dialog->controls) {
        if (control.kind == WindowKind::ListBox && control.shown && Contains(control.rect, x, y)) {
            Note(screen::ScrollListBox(control.id, control.scroll.position + lines * kWheelRows));
            return;
        }
    }
}

void PointerInput::Handler::Tick(std::uint64_t now) {
    const bool repeats = held_ == Held::Arrow || held_ == Held::Trough ||
                         held_ == Held::ListArrow || held_ == Held::ListTrough;
    if (!repeats || now < nextRepeat_) {
        return;
    }
    HoldRepeating(now + kRepeatPeriodMs);
    Repeat();
}

void PointerInput::Handler::Repeat() {
    const auto control = screen::FindControl(control_);
    if (!control) {
        Let(Held::Nothing);
        return;
    }
    if (held_ == Held::ListArrow || held_ == Held::ListTrough) {
        Note(screen::ScrollListBox(control_, control->scroll.position + step_));
        return;
    }
    if (held_ == Held::Trough) {
        // The trough repeats until the thumb has come to the pointer.
        const auto parts =
            ScrollBarLayout(control->rect, (control->style & SBS_VERT) != 0, control->scroll);
        if (code_ == SB_PAGELEFT ? pointerAlong_ >= ThumbStart(parts)
                                 : pointerAlong_ < ThumbEnd(parts)) {
            return;
        }
    }
    Note(screen::SendScroll(control_, code_, std::nullopt));
}

PointerInput::PointerInput(const Fonts& fonts) : handler_(std::make_shared<Handler>(fonts)) {}

PointerInput::~PointerInput() = default;

void PointerInput::Post(std::function<void(Handler&)> input) {
    // Input still waiting when the front-end has gone finds no handler and does nothing.
    std::weak_ptr<Handler> weak = handler_;
    handler_->Note(screen::PostPointerInput([weak, input = std::move(input)] {
        if (const auto handler = weak.lock()) {
            input(*handler);
        }
    }));
}

void PointerInput::Press(int x, int y, std::uint64_t now) {
    Post([x, y, now](Handler& handler) { handler.Press(x, y, now); });
}

void PointerInput::Move(int x, int y) {
    Post([x, y](Handler& handler) { handler.Move(x, y); });
}

void PointerInput::Release(int x, int y) {
    Post([x, y](Handler& handler) { handler.Release(x, y); });
}

void PointerInput::Wheel(int x, int y, int lines) {
    Post([x, y, lines](Handler& handler) { handler.Wheel(x, y, lines); });
}

void PointerInput::Tick(std::uint64_t now) {
    const std::uint64_t due = handler_->RepeatDue();
    if (due == 0 || now < due || !handler_->AskForRepeat()) {
        return;
    }
    Post([now](Handler& handler) {
        handler.RepeatTaken();
        handler.Tick(now);
    });
}

PointerState PointerInput::State() const {
    return handler_->State();
}

std::optional<std::string> PointerInput::LastRefusal() const {
    return handler_->LastRefusal();
}

} // namespace host
