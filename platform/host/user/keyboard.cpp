// Keys: characters from key messages, accelerator tables, and synthesised key events. The
// exported calls check their arguments and make one call here.
#include <cstdio>

#include "platform/host/hal.h"
#include "platform/host/trace.h"
#include "platform/host/user/keyboard.h"
#include "platform/host/user/module_resources.h"
#include "platform/host/user/window_error.h"
#include "platform/host/user/window_manager.h"

namespace host {

// Control counts for letters only and wins over Shift: Control with C gives 'C' - 'A' + 1 = 3.
// Digits come out the same with Shift held. An empty result means that the key types nothing, and
// TranslateKey then queues no character.
std::optional<wchar_t> CharacterOfKey(BYTE key, bool shift, bool control) {
    if (key >= 'A' && key <= 'Z') {
        if (control) {
            return static_cast<wchar_t>(key - 'A' + 1);
        }
        return static_cast<wchar_t>(shift ? key : key - 'A' + 'a');
    }
    if (key >= '0' && key <= '9') {
        return static_cast<wchar_t>(key);
    }
    switch (key) {
    case VK_SPACE:
        return L' ';
    case VK_RETURN:
        return L'\r';
    case VK_ESCAPE:
        return static_cast<wchar_t>(0x1B);
    case VK_BACK:
        return L'\b';
    case VK_TAB:
        return L'\t';
    case VK_OEM_2:
        return shift ? L'?' : L'/';
    case kVirtualKeyMinus:
        return shift ? L'_' : L'-';
    case kVirtualKeyPeriod:
        return shift ? L'>' : L'.';
    default:
        return std::nullopt;
    }
}

namespace {

// The result says whether this was a key message, not whether a character was queued: F1 going
// down answers TRUE as well. Shift and Control come from the queue's key state, which changes as
// GetMessageW hands out keys, so the call belongs before the next message is taken.
BOOL TranslateKey(const MSG& message) {
    const bool system = message.message == WM_SYSKEYDOWN;
    if (message.message != WM_KEYDOWN && !system) {
        return message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    }
    auto queue = CurrentQueue();
    if (!queue) {
        return FALSE;
    }
    const auto character = CharacterOfKey(static_cast<BYTE>(message.wParam & 0xFF),
                                          queue->keyDown[VK_SHIFT], queue->keyDown[VK_CONTROL]);
    if (character) {
        // The copy keeps the key's window and lParam, so the Alt bit is still there when
        // TranslateAccelerator sees the character.
        MSG translated = message;
        translated.message = system ? WM_SYSCHAR : WM_CHAR;
        translated.wParam = static_cast<WPARAM>(*character);
        // The character comes next, before anything already waiting.
        PutBack(*queue, translated);
    }
    return TRUE;
}

// The table is looked up first, so an unknown one is an error even when the window or the message
// is null.
WindowResult<int> TranslateAccelerator(HWND window, HACCEL table, const MSG* message) {
    const auto entries = AcceleratorEntries(table);
    if (!entries) {
        return Failure<int>(WindowError::NoSuchAccelerators, 0);
    }
    if (window == nullptr || message == nullptr) {
        return 0;
    }
    bool virtualKey = false;
    switch (message->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        virtualKey = true;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        break;
    default:
        return 0;
    }
    auto queue = CurrentQueue();
    const bool shift = queue && queue->keyDown[VK_SHIFT];
    const bool control = queue && queue->keyDown[VK_CONTROL];
    const bool alt = (message->lParam & kAltDownBit) != 0;
    const auto key = static_cast<std::uint16_t>(message->wParam & 0xFFFF);
    for (const auto& entry : *entries) {
        // The kind must agree as well as the value: the virtual key C and the character 'C' are
        // both 67, and only FVIRTKEY tells them apart.
        if (((entry.flags & FVIRTKEY) != 0) != virtualKey || entry.key != key) {
            continue;
        }
        if (((entry.flags & FALT) != 0) != alt) {
            continue;
        }
        // A character entry names the character itself, which already says whether Shift or
        // Control made it; a virtual-key entry names the modifiers.
        if (virtualKey && (((entry.flags & FSHIFT) != 0) != shift ||
                           ((entry.flags & FCONTROL) != 0) != control)) {
            continue;
        }
        // The first matching entry in table order wins and ends the search. The value returned is
        // 1 whatever the window procedure answered to the command.
        const auto sent =
            WindowManager::Instance().Send(window, WM_COMMAND, MAKEWPARAM(entry.command, 1), 0);
        return Carrying(sent, 1);
    }
    return 0;
}

void RecordKeyEvent(BYTE virtualKey, DWORD flags) {
    char record[64];
    // The longest record, "key 0xff down flags=4294967295", has 30 characters and fits the buffer.
    std::snprintf(record, sizeof record, "key 0x%02x %s flags=%u", virtualKey,
                  (flags & KEYEVENTF_KEYUP) ? "up" : "down", static_cast<unsigned>(flags));
    Trace::Instance().Record(record);
    // Press and release are both noted; the argument is true for the release.
    if (virtualKey == VK_OFF) {
        NotePowerKey((flags & KEYEVENTF_KEYUP) != 0);
    }
}

} // namespace

} // namespace host

BOOL TranslateMessage(const MSG* message) {
    return message == nullptr ? FALSE : host::TranslateKey(*message);
}

int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG message) {
    return host::Answer(host::TranslateAccelerator(window, table, message));
}

// The scan code and the extra information are dropped and do not reach the trace.
void keybd_event(BYTE virtualKey, BYTE, DWORD flags, DWORD_PTR) {
    host::RecordKeyEvent(virtualKey, flags);
}
