// What can go wrong in a call of the window system, as the host code names it. SetLastErrorFor
// turns it into the platform's last-error code, here and nowhere else, so that every call of
// the window system answers the same failure with the same code.
#pragma once

#include <optional>

namespace host {

enum class WindowError {
    NoSuchWindow,       // the handle names no live window (of the kind the call needs)
    BadArgument,        // a null pointer, or a value out of range or of no use to the call
    WrongThread,        // windows, queues and timers belong to a platform thread, the owner
    ClassTaken,         // a class of that name is registered already
    NoSuchClass,        // no class of that name or atom
    NoSuchControl,      // the dialog has no control with that id
    NoSuchAccelerators, // the handle names no accelerator table
    NoSuchMenu,         // the handle names no menu
    NoSuchObject,       // the handle names no brush or module
    NotSupported,       // a form the phone's program never uses (a message box with buttons)
    BadResourceData,    // a resource that does not parse
    NoSuchResource,     // no resource of that name
    NoSuchResourceType, // no resource of that type at all
};

void SetLastErrorFor(WindowError error);

// What an operation of the window system gives: its value, or what went wrong with the value
// the call answers then.
template <class T>
struct WindowResult {
    WindowResult(T answer) : value(answer) {}
    WindowResult(WindowError failure, T answer) : value(answer), error(failure) {}
    T value;
    std::optional<WindowError> error;
};
template <class T>
WindowResult<T> Failure(WindowError error, T answer) {
    return WindowResult<T>(error, answer);
}
// `answer`, failing as `step` failed: for an operation that ends with another one.
template <class T, class U>
WindowResult<T> Carrying(const WindowResult<U>& step, T answer) {
    return step.error ? WindowResult<T>(*step.error, answer) : WindowResult<T>(answer);
}
// The exported calls' one way out: the value, with the last-error set for a failure.
template <class T>
T Answer(const WindowResult<T>& result) {
    if (result.error) {
        SetLastErrorFor(*result.error);
    }
    return result.value;
}

} // namespace host
