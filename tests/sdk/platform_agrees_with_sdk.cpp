// platform/*.h against the Windows SDK's headers: every constant that both declare has the same
// value, and every record that both declare the same size and member offsets. Compiled, not run,
// by tools/sdk-check.sh with MinGW-w64's compilers (-I. -Iplatform/sdk): every check is a
// static_assert. The 32-bit compiler checks the phone's layouts; the 64-bit one checks the same,
// except for the records whose 4-byte fields hold what the SDK has as a pointer on a 64-bit
// target (docs/decisions.md, "The 64-bit host's records"), where it checks that the platform
// keeps the phone's 32-bit layout.
//
// platform/*.h come first, inside a namespace of their own, so that their names stay apart from
// the SDK's. The standard headers they include come before that, so that they stay outside it:
// a platform header that includes another standard header must have it added here.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace phone {
#include "platform/ddraw.h"
#include "platform/display_escape.h"
#include "platform/file_io.h"
#include "platform/hal.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "platform/waveform.h"
#include "platform/win_types.h"
} // namespace phone

// The SDK defines them again, as its calling conventions.
#undef CALLBACK
#undef WINAPI

// ---- the constants ---------------------------------------------------------------------------
// Most of the SDK's constants are macros, which would also replace the name in `phone::NAME`
// once the SDK's headers are in. So each platform value is copied to phone_NAME first; after the
// SDK's headers, NAME is the SDK's.

// Declared by the SDK's headers, with the same value on CE.
// clang-format off
#define SDK_CONSTANTS(X) \
    /* win_types.h */ \
    X(TRUE) X(FALSE) X(INFINITE) X(WAIT_OBJECT_0) X(WAIT_TIMEOUT) X(WAIT_FAILED) \
    X(MAXIMUM_WAIT_OBJECTS) X(ERROR_SUCCESS) X(ERROR_FILE_NOT_FOUND) X(ERROR_PATH_NOT_FOUND) \
    X(ERROR_TOO_MANY_OPEN_FILES) X(ERROR_ACCESS_DENIED) X(ERROR_INVALID_HANDLE) \
    X(ERROR_NOT_ENOUGH_MEMORY) X(ERROR_OUTOFMEMORY) X(ERROR_WRITE_FAULT) X(ERROR_READ_FAULT) \
    X(ERROR_GEN_FAILURE) X(ERROR_SHARING_VIOLATION) X(ERROR_HANDLE_EOF) X(ERROR_NOT_SUPPORTED) \
    X(ERROR_DEV_NOT_EXIST) X(ERROR_INVALID_PARAMETER) X(ERROR_DISK_FULL) \
    X(ERROR_INSUFFICIENT_BUFFER) X(ERROR_NEGATIVE_SEEK) X(ERROR_ALREADY_EXISTS) \
    /* kernel.h */ \
    X(THREAD_PRIORITY_ERROR_RETURN) X(STILL_ACTIVE) X(HEAP_ZERO_MEMORY) \
    /* file_io.h */ \
    X(GENERIC_READ) X(GENERIC_WRITE) X(FILE_SHARE_READ) X(FILE_SHARE_WRITE) X(CREATE_NEW) \
    X(CREATE_ALWAYS) X(OPEN_EXISTING) X(OPEN_ALWAYS) X(TRUNCATE_EXISTING) \
    X(FILE_ATTRIBUTE_NORMAL) X(FILE_BEGIN) X(FILE_CURRENT) X(FILE_END) \
    X(INVALID_SET_FILE_POINTER) X(FILE_DEVICE_UNKNOWN) X(METHOD_BUFFERED) X(FILE_ANY_ACCESS) \
    /* user.h */ \
    X(ERROR_INVALID_WINDOW_HANDLE) X(ERROR_INVALID_MENU_HANDLE) X(ERROR_INVALID_ACCEL_HANDLE) \
    X(ERROR_CANNOT_FIND_WND_CLASS) X(ERROR_CLASS_ALREADY_EXISTS) X(ERROR_CONTROL_ID_NOT_FOUND) \
    X(ERROR_RESOURCE_DATA_NOT_FOUND) X(ERROR_RESOURCE_TYPE_NOT_FOUND) \
    X(ERROR_RESOURCE_NAME_NOT_FOUND) \
    X(WM_NULL) X(WM_CREATE) X(WM_DESTROY) X(WM_MOVE) X(WM_SIZE) X(WM_SETFOCUS) X(WM_KILLFOCUS) \
    X(WM_ENABLE) X(WM_SETTEXT) X(WM_GETTEXT) X(WM_GETTEXTLENGTH) X(WM_PAINT) X(WM_CLOSE) \
    X(WM_QUIT) X(WM_ERASEBKGND) X(WM_SHOWWINDOW) X(WM_SETFONT) X(WM_KEYDOWN) X(WM_KEYUP) \
    X(WM_CHAR) X(WM_SYSKEYDOWN) X(WM_SYSKEYUP) X(WM_SYSCHAR) X(WM_INITDIALOG) X(WM_COMMAND) \
    X(WM_SYSCOMMAND) X(WM_TIMER) X(WM_HSCROLL) X(WM_VSCROLL) X(WM_CTLCOLORSTATIC) \
    X(WM_CTLCOLORDLG) X(WM_MOUSEMOVE) X(WM_LBUTTONDOWN) X(WM_LBUTTONUP) X(WM_USER) \
    X(BM_GETCHECK) X(BM_SETCHECK) X(BST_UNCHECKED) X(BST_CHECKED) X(BN_CLICKED) \
    X(WM_CAPTURECHANGED) X(MK_LBUTTON) \
    X(LB_ADDSTRING) X(LB_RESETCONTENT) X(LB_SETCURSEL) X(LB_GETCURSEL) X(LB_GETTEXT) \
    X(LB_GETTEXTLEN) X(LB_GETCOUNT) X(LB_ERR) X(LBN_SELCHANGE) X(EN_CHANGE) \
    X(SB_LINELEFT) X(SB_LINERIGHT) X(SB_PAGELEFT) X(SB_PAGERIGHT) X(SB_THUMBPOSITION) \
    X(SB_THUMBTRACK) X(SB_LEFT) X(SB_RIGHT) X(SB_ENDSCROLL) X(SB_CTL) X(SC_CLOSE) X(IDOK) \
    X(IDCANCEL) \
    X(WS_OVERLAPPED) X(WS_POPUP) X(WS_CHILD) X(WS_VISIBLE) X(WS_DISABLED) X(WS_CAPTION) \
    X(WS_BORDER) X(WS_DLGFRAME) X(WS_VSCROLL) X(WS_HSCROLL) X(WS_SYSMENU) X(WS_GROUP) \
    X(WS_TABSTOP) X(DS_SETFONT) X(DS_MODALFRAME) X(SS_LEFT) X(SS_CENTER) X(SS_RIGHT) X(SS_ICON) \
    X(SS_NOPREFIX) X(BS_PUSHBUTTON) X(BS_DEFPUSHBUTTON) X(BS_CHECKBOX) X(BS_AUTOCHECKBOX) \
    X(BS_RADIOBUTTON) X(BS_AUTORADIOBUTTON) X(BS_TYPEMASK) X(LBS_NOTIFY) X(LBS_SORT) \
    X(LBS_NOINTEGRALHEIGHT) X(ES_LEFT) X(ES_AUTOHSCROLL) X(ES_NUMBER) X(SBS_HORZ) X(SBS_VERT) \
    X(CS_VREDRAW) X(CS_HREDRAW) X(CW_USEDEFAULT) X(SW_HIDE) X(SW_SHOWNORMAL) X(SW_SHOW) \
    X(SWP_NOSIZE) X(SWP_NOMOVE) X(SWP_NOZORDER) \
    X(VK_BACK) X(VK_TAB) X(VK_RETURN) X(VK_SHIFT) X(VK_CONTROL) X(VK_ESCAPE) X(VK_MENU) \
    X(VK_SPACE) X(VK_F1) X(VK_F4) X(VK_OEM_2) X(FVIRTKEY) X(FNOINVERT) X(FSHIFT) X(FCONTROL) \
    X(FALT) X(MF_BYCOMMAND) X(MF_UNCHECKED) X(MF_CHECKED) X(MF_POPUP) X(MF_END) X(WHITE_BRUSH) \
    X(LTGRAY_BRUSH) X(GRAY_BRUSH) X(DKGRAY_BRUSH) X(BLACK_BRUSH) X(NULL_BRUSH) X(MB_OK) \
    X(MB_TYPEMASK) X(KEYEVENTF_KEYUP) \
    /* waveform.h */ \
    X(MMSYSERR_NOERROR) X(MMSYSERR_ERROR) X(MMSYSERR_BADDEVICEID) X(MMSYSERR_NOTENABLED) \
    X(MMSYSERR_ALLOCATED) X(MMSYSERR_INVALHANDLE) X(MMSYSERR_NODRIVER) X(MMSYSERR_NOMEM) \
    X(MMSYSERR_NOTSUPPORTED) X(MMSYSERR_INVALFLAG) X(MMSYSERR_INVALPARAM) X(WAVERR_BADFORMAT) \
    X(WAVERR_STILLPLAYING) X(WAVERR_UNPREPARED) X(WAVE_MAPPER) X(CALLBACK_TYPEMASK) \
    X(CALLBACK_NULL) X(CALLBACK_EVENT) X(WAVE_FORMAT_QUERY) X(WAVE_FORMAT_PCM) X(WHDR_DONE) \
    X(WHDR_PREPARED) X(WHDR_BEGINLOOP) X(WHDR_ENDLOOP) X(WHDR_INQUEUE) \
    /* ddraw.h */ \
    X(S_OK) X(DD_OK) X(E_NOTIMPL) X(E_NOINTERFACE) X(E_POINTER) X(E_FAIL) X(E_OUTOFMEMORY) \
    X(E_INVALIDARG) X(DDERR_GENERIC) X(DDERR_UNSUPPORTED) X(DDERR_OUTOFMEMORY) \
    X(DDERR_INVALIDPARAMS) X(DDERR_INVALIDOBJECT) X(DDERR_INVALIDPIXELFORMAT) \
    X(DDERR_INVALIDRECT) X(DDERR_NOCOOPERATIVELEVELSET) X(DDERR_NOOVERLAYHW) \
    X(DDERR_OUTOFVIDEOMEMORY) X(DDERR_SURFACEBUSY) X(DDERR_SURFACELOST) \
    X(DDERR_WASSTILLDRAWING) X(DDERR_PRIMARYSURFACEALREADYEXISTS) X(DDERR_NOTAOVERLAYSURFACE) \
    X(DDERR_NOTFLIPPABLE) X(DDERR_NOTLOCKED) X(DDSCL_NORMAL) X(DDSD_CAPS) X(DDSD_HEIGHT) \
    X(DDSD_WIDTH) X(DDSD_PITCH) X(DDSD_BACKBUFFERCOUNT) X(DDSD_LPSURFACE) X(DDSD_PIXELFORMAT) \
    X(DDSCAPS_COMPLEX) X(DDSCAPS_FLIP) X(DDSCAPS_OVERLAY) X(DDSCAPS_PRIMARYSURFACE) \
    X(DDSCAPS_VIDEOMEMORY) X(DDPF_FOURCC) X(DDCAPS_ALIGNSIZEDEST) X(DDCAPS_ALIGNSIZESRC) \
    X(DDCAPS_OVERLAY) X(DDOVER_HIDE) X(DDOVER_SHOW) X(DDLOCK_WAIT)

// CE's own, which the desktop's headers lack or define otherwise (CE's thread priorities): they
// are checked against platform/sdk/ce/, which carries CE's declarations.
#define CE_CONSTANTS(X) \
    X(THREAD_PRIORITY_TIME_CRITICAL) X(THREAD_PRIORITY_HIGHEST) X(THREAD_PRIORITY_ABOVE_NORMAL) \
    X(THREAD_PRIORITY_NORMAL) X(THREAD_PRIORITY_BELOW_NORMAL) X(THREAD_PRIORITY_LOWEST) \
    X(THREAD_PRIORITY_ABOVE_IDLE) X(THREAD_PRIORITY_IDLE) X(IOCTL_HAL_REBOOT) \
    X(WS_EX_CAPTIONOKBTN) X(VK_OFF) X(KEYEVENTF_SILENT)
// clang-format on

// Not compared: IID_IDirectDraw and IID_IUnknown, which the SDK declares as objects without a
// value at compile time (and whose IID_IDirectDraw is another interface than CE's:
// docs/decisions.md), and INVALID_HANDLE_VALUE and the RT_ names, which are pointers made by a
// cast.

#define COPY_PLATFORM_VALUE(name) inline constexpr auto phone_##name = phone::name;
SDK_CONSTANTS(COPY_PLATFORM_VALUE)
CE_CONSTANTS(COPY_PLATFORM_VALUE)

#include "ce/windows.h"
#include <ddraw.h>

// Equal as numbers, whatever the two types (an enumerator is promoted by the unary +).
#define SAME_VALUE(name)                                                                           \
    static_assert(std::cmp_equal(+phone_##name, +(name)), #name " differs from the SDK's value");
SDK_CONSTANTS(SAME_VALUE)
CE_CONSTANTS(SAME_VALUE)

// The platform's procedures that stand for the SDK's macros compute the same at a few values.
// A name in parentheses is not taken for the macro.
static_assert(std::cmp_equal((phone::CTL_CODE)(0x22, 0x801, 0, 0), CTL_CODE(0x22, 0x801, 0, 0)));
static_assert(std::cmp_equal((phone::CTL_CODE)(0x101, 15, 3, 2), CTL_CODE(0x101, 15, 3, 2)));
static_assert(std::cmp_equal((phone::MAKEWPARAM)(0x1234, 0xFEDC), MAKEWPARAM(0x1234, 0xFEDC)));
static_assert(std::cmp_equal((phone::MAKELPARAM)(0x1234, 0x0567), MAKELPARAM(0x1234, 0x0567)));
static_assert(std::cmp_equal((phone::LOWORD)(0x12345678u), LOWORD(0x12345678u)));
static_assert(std::cmp_equal((phone::HIWORD)(0x12345678u), HIWORD(0x12345678u)));
static_assert(std::cmp_equal((phone::LOBYTE)(0x1234u), LOBYTE(0x1234u)));
static_assert(std::cmp_equal((phone::RGB)(0x12, 0x34, 0xFE), RGB(0x12, 0x34, 0xFE)));
static_assert(std::cmp_equal((phone::MAKEFOURCC)('U', 'Y', 'V', 'Y'),
                             MAKEFOURCC('U', 'Y', 'V', 'Y')));
static_assert(std::cmp_equal((phone::MAKE_DDHRESULT)(450), MAKE_DDHRESULT(450)));
static_assert((phone::SUCCEEDED)(0) == SUCCEEDED(0) && (phone::FAILED)(0) == FAILED(0));
static_assert((phone::SUCCEEDED)(E_FAIL) == SUCCEEDED(E_FAIL));
static_assert((phone::FAILED)(E_FAIL) == FAILED(E_FAIL));

// ---- the basic types -------------------------------------------------------------------------
#define SAME_TYPE_SIZE(type)                                                                       \
    static_assert(sizeof(phone::type) == sizeof(::type), #type " differs from the SDK's size");    \
    static_assert(std::is_signed_v<phone::type> == std::is_signed_v<::type>,                       \
                  #type " differs from the SDK's signedness");
SAME_TYPE_SIZE(BYTE)
SAME_TYPE_SIZE(WORD)
SAME_TYPE_SIZE(DWORD)
SAME_TYPE_SIZE(UINT)
SAME_TYPE_SIZE(INT)
SAME_TYPE_SIZE(LONG)
SAME_TYPE_SIZE(ULONG)
SAME_TYPE_SIZE(SHORT)
SAME_TYPE_SIZE(USHORT)
SAME_TYPE_SIZE(BOOL)
SAME_TYPE_SIZE(BOOLEAN)
SAME_TYPE_SIZE(SIZE_T)
SAME_TYPE_SIZE(UINT_PTR)
SAME_TYPE_SIZE(LONG_PTR)
SAME_TYPE_SIZE(ULONG_PTR)
SAME_TYPE_SIZE(DWORD_PTR)
SAME_TYPE_SIZE(WPARAM)
SAME_TYPE_SIZE(LPARAM)
SAME_TYPE_SIZE(LRESULT)
SAME_TYPE_SIZE(ATOM)
SAME_TYPE_SIZE(HRESULT)
SAME_TYPE_SIZE(COLORREF)
SAME_TYPE_SIZE(MMRESULT)
// Under these compilers WCHAR is 16 bits, as on the phone; on the Linux host it is 32
// (docs/decisions.md, "Wide characters").
static_assert(sizeof(phone::WCHAR) == 2 && sizeof(::WCHAR) == 2);
static_assert(sizeof(phone::HANDLE) == sizeof(::HANDLE) && sizeof(phone::HWND) == sizeof(::HWND));

// ---- the records -----------------------------------------------------------------------------
#define SAME_SIZE(ours, sdks)                                                                      \
    static_assert(sizeof(phone::ours) == sizeof(::sdks), #ours " differs from the SDK's size");
#define SAME_OFFSET(ours, sdks, member)                                                            \
    static_assert(offsetof(phone::ours, member) == offsetof(::sdks, member),                       \
                  #ours "::" #member " is not where the SDK's " #sdks " has it");

SAME_SIZE(RECT, RECT)
SAME_OFFSET(RECT, RECT, left)
SAME_OFFSET(RECT, RECT, top)
SAME_OFFSET(RECT, RECT, right)
SAME_OFFSET(RECT, RECT, bottom)

SAME_SIZE(POINT, POINT)
SAME_OFFSET(POINT, POINT, x)
SAME_OFFSET(POINT, POINT, y)

SAME_SIZE(MSG, MSG)
SAME_OFFSET(MSG, MSG, hwnd)
SAME_OFFSET(MSG, MSG, message)
SAME_OFFSET(MSG, MSG, wParam)
SAME_OFFSET(MSG, MSG, lParam)
SAME_OFFSET(MSG, MSG, time)
SAME_OFFSET(MSG, MSG, pt)

SAME_SIZE(WNDCLASSW, WNDCLASSW)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, style)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, lpfnWndProc)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, cbClsExtra)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, cbWndExtra)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, hInstance)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, hIcon)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, hCursor)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, hbrBackground)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, lpszMenuName)
SAME_OFFSET(WNDCLASSW, WNDCLASSW, lpszClassName)

SAME_SIZE(CREATESTRUCTW, CREATESTRUCTW)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, lpCreateParams)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, hInstance)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, hMenu)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, hwndParent)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, cy)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, cx)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, y)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, x)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, style)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, lpszName)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, lpszClass)
SAME_OFFSET(CREATESTRUCTW, CREATESTRUCTW, dwExStyle)

SAME_SIZE(PAINTSTRUCT, PAINTSTRUCT)
SAME_OFFSET(PAINTSTRUCT, PAINTSTRUCT, hdc)
SAME_OFFSET(PAINTSTRUCT, PAINTSTRUCT, fErase)
SAME_OFFSET(PAINTSTRUCT, PAINTSTRUCT, rcPaint)
SAME_OFFSET(PAINTSTRUCT, PAINTSTRUCT, fRestore)
SAME_OFFSET(PAINTSTRUCT, PAINTSTRUCT, fIncUpdate)
SAME_OFFSET(PAINTSTRUCT, PAINTSTRUCT, rgbReserved)

SAME_SIZE(GUID, GUID)
SAME_OFFSET(GUID, GUID, Data1)
SAME_OFFSET(GUID, GUID, Data2)
SAME_OFFSET(GUID, GUID, Data3)
SAME_OFFSET(GUID, GUID, Data4)

SAME_SIZE(WAVEFORMATEX, WAVEFORMATEX)
SAME_OFFSET(WAVEFORMATEX, WAVEFORMATEX, wFormatTag)
SAME_OFFSET(WAVEFORMATEX, WAVEFORMATEX, nChannels)
SAME_OFFSET(WAVEFORMATEX, WAVEFORMATEX, nSamplesPerSec)
SAME_OFFSET(WAVEFORMATEX, WAVEFORMATEX, nAvgBytesPerSec)
SAME_OFFSET(WAVEFORMATEX, WAVEFORMATEX, nBlockAlign)
SAME_OFFSET(WAVEFORMATEX, WAVEFORMATEX, wBitsPerSample)
SAME_OFFSET(WAVEFORMATEX, WAVEFORMATEX, cbSize)

SAME_SIZE(DDCOLORKEY, DDCOLORKEY)
SAME_OFFSET(DDCOLORKEY, DDCOLORKEY, dwColorSpaceLowValue)
SAME_OFFSET(DDCOLORKEY, DDCOLORKEY, dwColorSpaceHighValue)

SAME_SIZE(DDPIXELFORMAT, DDPIXELFORMAT)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwSize)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwFlags)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwFourCC)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwRGBBitCount)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwRBitMask)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwGBitMask)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwBBitMask)
SAME_OFFSET(DDPIXELFORMAT, DDPIXELFORMAT, dwRGBAlphaBitMask)

SAME_SIZE(DDSCAPS2, DDSCAPS2)
SAME_OFFSET(DDSCAPS2, DDSCAPS2, dwCaps)
SAME_OFFSET(DDSCAPS2, DDSCAPS2, dwCaps2)
SAME_OFFSET(DDSCAPS2, DDSCAPS2, dwCaps3)
SAME_OFFSET(DDSCAPS2, DDSCAPS2, dwCaps4)

// The capabilities block: the phone's is 436 bytes, longer than the SDK's 380-byte DDCAPS
// (docs/decisions.md). Every word the platform names, the program's among them, is where the
// SDK has it.
static_assert(sizeof(phone::DDCAPS) == 436 && sizeof(::DDCAPS) < sizeof(phone::DDCAPS));
SAME_OFFSET(DDCAPS, DDCAPS, dwSize)
SAME_OFFSET(DDCAPS, DDCAPS, dwCaps)
SAME_OFFSET(DDCAPS, DDCAPS, dwCaps2)
SAME_OFFSET(DDCAPS, DDCAPS, dwCKeyCaps)
SAME_OFFSET(DDCAPS, DDCAPS, dwFXCaps)
SAME_OFFSET(DDCAPS, DDCAPS, dwFXAlphaCaps)
SAME_OFFSET(DDCAPS, DDCAPS, dwPalCaps)
SAME_OFFSET(DDCAPS, DDCAPS, dwSVCaps)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlphaBltConstBitDepths)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlphaBltPixelBitDepths)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlphaBltSurfaceBitDepths)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlphaOverlayConstBitDepths)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlphaOverlayPixelBitDepths)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlphaOverlaySurfaceBitDepths)
SAME_OFFSET(DDCAPS, DDCAPS, dwZBufferBitDepths)
SAME_OFFSET(DDCAPS, DDCAPS, dwVidMemTotal)
SAME_OFFSET(DDCAPS, DDCAPS, dwVidMemFree)
SAME_OFFSET(DDCAPS, DDCAPS, dwMaxVisibleOverlays)
SAME_OFFSET(DDCAPS, DDCAPS, dwCurrVisibleOverlays)
SAME_OFFSET(DDCAPS, DDCAPS, dwNumFourCCCodes)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlignBoundarySrc)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlignSizeSrc)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlignBoundaryDest)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlignSizeDest)
SAME_OFFSET(DDCAPS, DDCAPS, dwAlignStrideAlign)

// ---- the records with a pointer-sized field --------------------------------------------------
// The surface description is the phone's 124 bytes: member for member the SDK's DDSURFACEDESC2.
// The SDK's DDSURFACEDESC is the older 108-byte record, whose every member is where the
// platform's has it (docs/decisions.md).
// clang-format off
#define SURFACE_DESCRIPTION_MEMBERS(X) \
    X(dwSize) X(dwFlags) X(dwHeight) X(dwWidth) X(lPitch) X(dwBackBufferCount) X(dwRefreshRate) \
    X(dwAlphaBitDepth) X(dwReserved) X(lpSurface) X(ddckCKDestOverlay) X(ddckCKDestBlt) \
    X(ddckCKSrcOverlay) X(ddckCKSrcBlt) X(ddpfPixelFormat)
// clang-format on
#define SAME_AS_SURFACEDESC2(member) SAME_OFFSET(DDSURFACEDESC, DDSURFACEDESC2, member)
#define SAME_AS_SURFACEDESC(member) SAME_OFFSET(DDSURFACEDESC, DDSURFACEDESC, member)

// clang-format off
#define WAVE_HEADER_MEMBERS(X) \
    X(lpData) X(dwBufferLength) X(dwBytesRecorded) X(dwUser) X(dwFlags) X(dwLoops) X(lpNext) \
    X(reserved)
// clang-format on
#define SAME_AS_WAVEHDR(member) SAME_OFFSET(WAVEHDR, WAVEHDR, member)

#ifndef _WIN64
// The phone's 32-bit layouts.
SAME_SIZE(DDSURFACEDESC, DDSURFACEDESC2)
SURFACE_DESCRIPTION_MEMBERS(SAME_AS_SURFACEDESC2)
SAME_AS_SURFACEDESC2(ddsCaps)
SAME_AS_SURFACEDESC2(dwTextureStage)
SURFACE_DESCRIPTION_MEMBERS(SAME_AS_SURFACEDESC)
SAME_AS_SURFACEDESC(ddsCaps)

SAME_SIZE(WAVEHDR, WAVEHDR)
WAVE_HEADER_MEMBERS(SAME_AS_WAVEHDR)

// Its inside is the platform's own: only the size is the SDK's.
SAME_SIZE(CRITICAL_SECTION, CRITICAL_SECTION)
#else
// A 64-bit target: the SDK's pointers are 8 bytes, and the platform keeps the phone's 4-byte
// fields (docs/decisions.md, "The 64-bit host's records"). Up to the first pointer the records
// agree; the platform's sizes and offsets stay the phone's.
SAME_OFFSET(DDSURFACEDESC, DDSURFACEDESC2, dwReserved)
SAME_OFFSET(DDSURFACEDESC, DDSURFACEDESC, dwReserved)
static_assert(offsetof(phone::DDSURFACEDESC, lpSurface) == 36);
static_assert(sizeof(phone::DDSURFACEDESC) == 124 && sizeof(::DDSURFACEDESC2) == 136);
SAME_OFFSET(WAVEHDR, WAVEHDR, lpData)
static_assert(sizeof(phone::WAVEHDR) == 32 && sizeof(::WAVEHDR) == 48);
static_assert(sizeof(phone::CRITICAL_SECTION) == 24 && sizeof(::CRITICAL_SECTION) == 40);
#endif
