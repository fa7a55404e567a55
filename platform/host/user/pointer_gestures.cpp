/*
 * Hands each pointer gesture to the one observer set for the whole process, or drops it when there
 * is none. The overloads and TellMenus build a gesture and end in the same TellPointerGesture,
 * which alone calls the observer.
 */
#include "platform/host/user/pointer_gestures.h"

#include <memory>
#include <mutex>

#include "platform/host/user/screen_views.h"
#include "platform/host/user/window_manager.h"

namespace host::user {

namespace {

std::mutex observerLock;
std::shared_ptr<const PointerGestureObserver> observer;

} // namespace

void ObservePointerGestures(PointerGestureObserver watcher) {
    std::lock_guard guard(observerLock);
    // An empty function is stored as null, since calling it would throw.
    observer =
        watcher ? std::make_shared<const PointerGestureObserver>(std::move(watcher)) : nullptr;
}

void TellPointerGesture(const PointerGesture& gesture) {
    std::shared_ptr<const PointerGestureObserver> told;
    {
        // Only the pointer is copied under the lock; the observer then runs unlocked, and the copy
        // keeps it alive if another replaces it meanwhile.
        std::lock_guard guard(observerLock);
        told = observer;
    }
    if (told) {
        (*told)(gesture);
    }
}

void TellPointerGesture(PointerGesture::Kind kind, int control) {
    PointerGesture gesture;
    gesture.kind = kind;
    gesture.control = control;
    TellPointerGesture(gesture);
}

int GestureControlId(HWND window) {
    return WindowManager::Instance()
        .ReadWindow(window, [](const Window& found) { return found.id; })
        .value;
}

void TellMenus(const MenuTemplate& menu, const MenuTracking& tracking) {
    PointerGesture gesture;
    gesture.kind = PointerGesture::Kind::MenusClosed;
    for (std::size_t depth = 0; depth < tracking.open.size(); ++depth) {
        const std::vector<MenuItem>* items = MenuLevel(menu, tracking.open, depth);
        // A negative index becomes a huge unsigned one, so the range check below catches it too.
        const auto index = static_cast<std::size_t>(tracking.open[depth]);
        if (items == nullptr || index >= items->size()) {
            return; // nothing the menus can show
        }
        gesture.titles.push_back(MenuTextShown((*items)[index].text));
    }
    if (!gesture.titles.empty()) {
        gesture.kind = PointerGesture::Kind::MenusOpened;
        gesture.highlight = tracking.highlight;
    }
    TellPointerGesture(gesture);
}

} // namespace host::user
