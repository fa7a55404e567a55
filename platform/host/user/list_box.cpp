// The list box: its entries, its selection and the entry in its top row (the LB_ messages), and
// the pointer on it, as the phone's list box takes it: a press on a row selects its entry; the
// list's own scroll bar, shown when the entries do not all fit, scrolls a row for an arrow and a
// page for the trough beside the thumb, again while either is held, and follows its thumb while
// it is dragged; the wheel scrolls three rows a notch.
#include <algorithm>
#include <cwctype>
#include <optional>

#include "platform/host/user/control_layout.h"
#include "platform/host/user/control_support.h"
#include "platform/host/user/controls.h"
#include "platform/host/user/mouse_input.h"
#include "platform/host/user/mouse_messages.h"
#include "platform/host/user/pointer_gestures.h"
#include "platform/host/user/system_classes.h"
#include "platform/host/user/window_manager.h"

namespace host {

namespace {

// The rows one notch of the wheel scrolls; WM_MOUSEWHEEL in ListPointer multiplies whole notches
// by it.
constexpr int kWheelRows = 3;

WindowManager& Windows() {
    return WindowManager::Instance();
}

// Compares by lower-cased characters, so "apple" and "Apple" count as equal, neither less than the
// other. LB_ADDSTRING searches a sorted list with it, which works while the entries already stand
// in this same order.
bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
            return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
        });
}

int ListClientHeight(const Window& list) {
    return static_cast<int>(WindowManager::ClientRect(list).bottom);
}

// A list box's answer to one of its messages, its state in hand.
LRESULT ListBoxAnswer(const KindInHand<ListBoxState>& box, UINT message, WPARAM wParam,
                      LPARAM lParam) {
    ListBoxState& list = box.state;
    auto& entries = list.entries;
    const auto count = static_cast<int>(entries.size());
    // A caller's -1 arrives in wParam as a huge unsigned value; narrowed to int it is -1 again,
    // which the range checks below rely on.
    const int index = static_cast<int>(wParam);
    switch (message) {
    case LB_ADDSTRING: {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        std::wstring entry = text == nullptr ? std::wstring() : std::wstring(text);
        auto at = entries.end();
        // upper_bound puts a new entry behind those equal to it, so equals keep the order they
        // were added in: "b" added to a, b, c goes to position 2. Without LBS_SORT the entry goes
        // to the end.
        if (box.window.style & LBS_SORT) {
            at = std::upper_bound(entries.begin(), entries.end(), entry, LessIgnoringCase);
        }
        // Worked out before the insert, which invalidates the iterator.
        const auto position = static_cast<int>(at - entries.begin());
        entries.insert(at, std::move(entry));
        // An entry put at or above the selected one pushes that one down a row, and the index
        // follows so that the same text stays selected: selection 2 becomes 3 after an insert at
        // 1. With nothing selected, -1 is below every position and stays.
        if (list.selection >= position) {
            ++list.selection;
        }
        box.Invalidate(true);
        return position;
    }
    case LB_RESETCONTENT:
        entries.clear();
        // The old selection and top row would point at entries that are gone.
        list.selection = -1;
        list.scroll.position = 0;
        box.Invalidate(true);
        return 0;
    case LB_SETCURSEL: {
        // -1, or an index past the entries, leaves no entry selected.
        list.selection = index >= 0 && index < count ? index : -1;
        if (list.selection != -1) {
            // The selection comes into view, scrolling as little as it takes.
            const int rows = ListBoxVisibleRows(ListClientHeight(box.window));
            // With 5 rows in view and top 0, selecting entry 7 makes top 7 - 5 + 1 = 3, which puts
            // it in the last row. An entry above the top becomes the top itself, and one already
            // in view moves nothing.
            int& top = list.scroll.position;
            if (list.selection < top) {
                top = list.selection;
            } else if (list.selection >= top + rows) {
                top = list.selection - rows + 1;
            }
            top = ClampListBoxTop(top, count, ListClientHeight(box.window));
        }
        box.Invalidate(true);
        // A caller that passes -1 to clear the selection gets LB_ERR too, the same answer as for
        // an index past the end.
        return list.selection == -1 ? LB_ERR : index;
    }
    case LB_GETCURSEL:
        // Nothing selected is kept as -1, which is also the value of LB_ERR, so it needs no
        // translation.
        return list.selection;
    case LB_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        // The message carries no buffer size. The caller must have room for the text and its
        // closing zero, which neither LB_GETTEXTLEN nor the length returned here counts.
        if (index < 0 || index >= count || buffer == nullptr) {
            return LB_ERR;
        }
        const std::wstring& entry = entries[static_cast<std::size_t>(index)];
        std::copy(entry.begin(), entry.end(), buffer);
        buffer[entry.size()] = L'\0';
        return static_cast<LRESULT>(entry.size());
    }
    case LB_GETTEXTLEN:
        return index < 0 || index >= count
                   ? LB_ERR
                   : static_cast<LRESULT>(entries[static_cast<std::size_t>(index)].size());
    case LB_GETCOUNT:
        return count;
    default:
        return 0;
    }
}

// ---- the pointer on the list ---------------------------------------------------------------

ListBoxParts PartsOf(const UnderPointer<ListBoxState>& list) {
    return ListBoxLayout(list.rect, list.style, static_cast<int>(list.state.entries.size()),
                         list.state.scroll.position);
}

// The rows a held part of the list's scroll bar scrolls by each time.
int StepOf(ScrollBarPart part, int visibleRows) {
    switch (part) {
    case ScrollBarPart::LowArrow:
        return -1;
    case ScrollBarPart::HighArrow:
        return 1;
    case ScrollBarPart::LowTrough:
        return -visibleRows;
    case ScrollBarPart::HighTrough:
        return visibleRows;
    // The thumb has no step of its own, since Drag moves it; with nothing held the step is 0 as
    // well.
    default:
        return 0;
    }
}

// Notes which part of the scroll bar is held, so that the Drag and Repeat of later messages know
// what the press began. An empty ScrollBarHold lets go.
void Hold(HWND list, const ScrollBarHold& hold) {
    Windows().EditKind<ListBoxState>(
        list, [&](const KindInHand<ListBoxState>& inHand) { inHand.state.hold = hold; });
}

// The pointer scrolls the list, and says where it went, for a recording of the session.
void PointerScrollList(HWND list, int top) {
    UserScrollList(list, top);
    // The position is read back because UserScrollList clamps what it is asked for, and leaves a
    // disabled list where it was. The gesture so tells where the list stands, not where it was
    // sent.
    const auto shown = Windows().ReadKind<ListBoxState>(
        list, [](const Window&, const ListBoxState& state) { return state.scroll.position; });
    if (!shown.error) {
        user::PointerGesture gesture;
        gesture.kind = user::PointerGesture::Kind::ListScrolled;
        gesture.control = user::GestureControlId(list);
        gesture.position = shown.value;
        user::TellPointerGesture(gesture);
    }
}

// Handles a press. On the scroll bar it notes the part held and takes the capture, and an arrow or
// a trough scrolls at once and starts the repeat timer. On a row it selects the entry.
void Press(HWND list, LPARAM lParam) {
    const auto seen = ReadUnderPointer<ListBoxState>(list, lParam);
    if (!seen) {
        return;
    }
    const auto parts = PartsOf(*seen);
    const POINT at = seen->at;
    if (parts.scrollBar && Contains(parts.scrollBar->bar, at.x, at.y)) {
        const ScrollBarParts& bar = *parts.scrollBar;
        const int along = AlongScrollBar(bar, at.x, at.y);
        ScrollBarHold hold;
        if (Contains(bar.lowArrow, at.x, at.y)) {
            hold.part = ScrollBarPart::LowArrow;
        } else if (Contains(bar.highArrow, at.x, at.y)) {
            hold.part = ScrollBarPart::HighArrow;
        } else if (Contains(bar.thumb, at.x, at.y)) {
            hold.part = ScrollBarPart::Thumb;
            // How far into the thumb the press was. Drag takes it off again, so the thumb does not
            // jump to the pointer: pressed at 46 on a thumb that starts at 40, grab is 6, and a
            // move to 56 puts the thumb's start at 50.
            hold.grab = along - ThumbStart(bar);
        } else {
            // The arrows and the thumb are ruled out by now, so the point is in the trough and the
            // thumb's start is enough to tell the side.
            hold.part =
                along < ThumbStart(bar) ? ScrollBarPart::LowTrough : ScrollBarPart::HighTrough;
        }
        // The hold has to stand before the timer's first tick, because Repeat stops the timer when
        // it finds nothing held.
        Hold(list, hold);
        SetCapture(list);
        if (hold.part != ScrollBarPart::Thumb) {
            PointerScrollList(list, parts.top + StepOf(hold.part, parts.visibleRows));
            SetTimer(list, kRepeatTimer, kRepeatDelayMs, nullptr);
        }
        return;
    }
    // The division gives the row within the view: with top 4, a press in the third row is entry 4
    // + 2 = 6. For a point outside the rows the number means nothing, so it is used only after the
    // test below, which also turns away the empty space under the last entry.
    const int index = parts.top + (at.y - parts.rows.top) / kListBoxItemHeight;
    if (Contains(parts.rows, at.x, at.y) && index < static_cast<int>(seen->state.entries.size())) {
        user::PointerGesture gesture;
        gesture.kind = user::PointerGesture::Kind::ListSelected;
        gesture.control = user::GestureControlId(list);
        gesture.position = index;
        // Told before the selection is made, so the gesture comes ahead of whatever the parent
        // does on LBN_SELCHANGE.
        user::TellPointerGesture(gesture);
        UserSelectEntry(list, index);
    }
}

// A dragged thumb scrolls the list as it moves.
void Drag(HWND list, LPARAM lParam) {
    const auto seen = ReadUnderPointer<ListBoxState>(list, lParam);
    if (!seen || seen->state.hold.part != ScrollBarPart::Thumb) {
        return;
    }
    const auto parts = PartsOf(*seen);
    if (parts.scrollBar) {
        const int top = ScrollPositionAt(*parts.scrollBar, parts.scroll,
                                         AlongScrollBar(*parts.scrollBar, seen->at.x, seen->at.y) -
                                             seen->state.hold.grab);
        // Many small moves fall on the same row; without this test each of them would tell a
        // gesture.
        if (top != parts.top) {
            PointerScrollList(list, top);
        }
    }
}

// One tick of the repeat timer. The held part and the next top row come from a single read, so
// they belong together. The timer stops itself when the list cannot be read, nothing is held, or
// the thumb is.
void Repeat(HWND list) {
    const auto held = Windows().ReadKind<ListBoxState>(list, [](const Window& found,
                                                                const ListBoxState& state) {
        return std::pair{state.hold.part,
                         state.scroll.position +
                             StepOf(state.hold.part, ListBoxVisibleRows(ListClientHeight(found)))};
    });
    if (held.error || held.value.first == ScrollBarPart::None ||
        held.value.first == ScrollBarPart::Thumb) {
        KillTimer(list, kRepeatTimer);
        return;
    }
    // Setting a timer with an id in use replaces it, so the first tick ends the longer wait set by
    // Press and goes over to the repeat period.
    SetTimer(list, kRepeatTimer, kRepeatPeriodMs, nullptr);
    PointerScrollList(list, held.value.second);
}

LRESULT ListPointer(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        Press(list, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == list) {
            Drag(list, lParam);
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == list) {
            ReleaseCapture(); // which lets go of what was held
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Both the release above and another window taking the capture arrive here, so the timer
        // and the hold end in one place.
        KillTimer(list, kRepeatTimer);
        Hold(list, ScrollBarHold{});
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            Repeat(list);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // A notch away from the user is +120 and must scroll up: it gives -1, three rows up, while
        // -240 gives 2, six rows down. Less than a whole notch divides to 0.
        const int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA; // positive: down
        const auto top = Windows().ReadKind<ListBoxState>(
            list, [](const Window&, const ListBoxState& state) { return state.scroll.position; });
        if (!top.error) {
            PointerScrollList(list, top.value + lines * kWheelRows);
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

// Whole rows only; one cut off at the bottom is not counted. At least 1, so that a page step still
// moves a list lower than a row.
int ListBoxVisibleRows(int clientHeight) {
    return std::max(1, clientHeight / kListBoxItemHeight);
}

// The last entry may not rise above the bottom row: 10 entries with 4 rows in view allow a top of
// 0 to 6. When all fit, the inner max makes the upper bound 0, as std::clamp needs a bound that is
// not below the lower one.
int ClampListBoxTop(int top, int count, int clientHeight) {
    return std::clamp(top, 0, std::max(0, count - ListBoxVisibleRows(clientHeight)));
}

// Answers the LB_ messages with the list's state in hand. Pointer and timer messages go to
// ListPointer outside that edit, and take the state themselves in short reads and edits between
// the messages they send.
LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case LB_ADDSTRING:
    case LB_RESETCONTENT:
    case LB_SETCURSEL:
    case LB_GETCURSEL:
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
    case LB_GETCOUNT:
        break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
        return ListPointer(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const auto answer =
        Windows().EditKind<ListBoxState>(window, [&](const KindInHand<ListBoxState>& box) {
            return ListBoxAnswer(box, message, wParam, lParam);
        });
    return answer.error ? LB_ERR : answer.value;
}

// ---- the user's actions ----------------------------------------------------------------------

void UserSelectEntry(HWND list, int index) {
    // What is still needed once the read is over. The messages below are sent outside it, since
    // LB_SETCURSEL edits this same list and LBN_SELCHANGE runs the parent's code.
    struct Selection {
        Notify target;
        bool notify = false;
    };
    const auto selection =
        Windows()
            .ReadKind<ListBoxState>(
                list,
                [&](const Window& found, const ListBoxState& state) -> std::optional<Selection> {
                    if ((found.style & WS_DISABLED) || index < 0 ||
                        index >= static_cast<int>(state.entries.size())) {
                        return std::nullopt;
                    }
                    return Selection{NotifyTargetOf(found), (found.style & LBS_NOTIFY) != 0};
                })
            .value;
    if (!selection) {
        return;
    }
    // LB_SETCURSEL notifies nobody, so a selection made by the program stays silent and the user's
    // is announced separately. The order matters: a parent that asks LB_GETCURSEL in its handler
    // must get the new entry.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (selection->notify) {
        SendNotification(selection->target, LBN_SELCHANGE, list);
    }
}

// Takes a top row past either end and clamps it, so callers can add a step without checking. The
// selection does not move with the view, and an unchanged top causes no redraw.
void UserScrollList(HWND list, int top) {
    Windows().EditKind<ListBoxState>(list, [&](const KindInHand<ListBoxState>& box) {
        if (box.window.style & WS_DISABLED) {
            return;
        }
        ListBoxState& state = box.state;
        const int clamped = ClampListBoxTop(top, static_cast<int>(state.entries.size()),
                                            ListClientHeight(box.window));
        if (clamped != state.scroll.position) {
            state.scroll.position = clamped;
            box.Invalidate(true);
        }
    });
}

} // namespace host
