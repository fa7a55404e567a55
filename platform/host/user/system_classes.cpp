/*
 * Puts the window system back to its starting state: clears the window manager, registers the
 * system classes again with their procedures and kinds, then resets the drawing objects, menus,
 * modules and accelerators.
 */
#include "platform/host/user/system_classes.h"

#include "platform/host/user/command_bar.h"
#include "platform/host/user/gdi.h"
#include "platform/host/user/module_resources.h"
#include "platform/host/user/window_manager.h"

namespace host {

void ResetWindowSystem() {
    auto& windows = WindowManager::Instance();
    // This has to come before the registrations below, because it forgets the classes as well as
    // the windows.
    windows.Reset();
    const struct {
        const wchar_t* name;
        WNDPROC procedure;
        WindowKind kind;
    } systemClasses[] = {
        {L"BUTTON", ButtonProcedure, WindowKind::Button},
        {L"STATIC", StaticProcedure, WindowKind::Static},
        {L"EDIT", EditProcedure, WindowKind::Edit},
        {L"LISTBOX", ListBoxProcedure, WindowKind::ListBox},
        {L"SCROLLBAR", ScrollBarProcedure, WindowKind::ScrollBar},
        {kDialogClassName, DialogProcedure, WindowKind::Dialog},
        {kCommandBarClassName, CommandBarProcedure, WindowKind::CommandBar},
    };
    for (const auto& entry : systemClasses) {
        // Fields not set here stay zero. The kind travels beside the structure, which has no
        // member for it.
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = entry.procedure;
        windowClass.lpszClassName = entry.name;
        windows.RegisterClass(windowClass, entry.kind);
    }
    ResetGdiObjects();
    ResetMenus();
    ResetModules();
    ResetAccelerators();
}

} // namespace host
