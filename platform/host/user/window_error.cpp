/*
 * Picks the platform's last-error code for one failure of the window system and stores it for the
 * calling thread with SetLastError. Host operations hand failures back as values; Answer comes
 * here only for a result that carries one, so a call that succeeds leaves the last error as it
 * was.
 */
#include "platform/host/user/window_error.h"

#include "platform/user.h"

namespace host {

void SetLastErrorFor(WindowError error) {
    // Stays in force for a value outside the enumerators, for which no case runs, so that
    // SetLastError gets a defined code.
    DWORD code = ERROR_INVALID_PARAMETER;
    switch (error) {
    case WindowError::NoSuchWindow:
        code = ERROR_INVALID_WINDOW_HANDLE;
        break;
    case WindowError::BadArgument:
        code = ERROR_INVALID_PARAMETER;
        break;
    case WindowError::WrongThread:
        code = ERROR_ACCESS_DENIED;
        break;
    case WindowError::ClassTaken:
        code = ERROR_CLASS_ALREADY_EXISTS;
        break;
    case WindowError::NoSuchClass:
        code = ERROR_CANNOT_FIND_WND_CLASS;
        break;
    case WindowError::NoSuchControl:
        code = ERROR_CONTROL_ID_NOT_FOUND;
        break;
    case WindowError::NoSuchAccelerators:
        code = ERROR_INVALID_ACCEL_HANDLE;
        break;
    case WindowError::NoSuchMenu:
        code = ERROR_INVALID_MENU_HANDLE;
        break;
    case WindowError::NoSuchObject:
        code = ERROR_INVALID_HANDLE;
        break;
    case WindowError::NotSupported:
        code = ERROR_NOT_SUPPORTED;
        break;
    case WindowError::BadResourceData:
        code = ERROR_RESOURCE_DATA_NOT_FOUND;
        break;
    case WindowError::NoSuchResource:
        code = ERROR_RESOURCE_NAME_NOT_FOUND;
        break;
    case WindowError::NoSuchResourceType:
        code = ERROR_RESOURCE_TYPE_NOT_FOUND;
        break;
    }
    SetLastError(code);
}

} // namespace host
