// Portable layer: the Win32, GDI, shell, COM and kernel subset that zuvo
// calls, declared from what the program expects of each call. The functions
// run against the simulated desktop of port/desktop.h. Names, values and
// layouts follow the platform's documented interface so the same program
// source compiles against either.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
// Placed after a method's parameter list, it expands to the pure specifier, so an interface method
// declared with it has to be overridden.
#define PURE = 0

// An int rather than bool, because GetMessageW can also answer -1, which a plain truth test would
// take for success.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
// Fixed at 32 bits, since a plain long is 64 bits on 64-bit Linux and would change the layout of
// POINT, RECT and BITMAPINFOHEADER.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef float FLOAT;
typedef uint64_t ULONGLONG;
typedef uint64_t UINT64;
// The _PTR types are as wide as a pointer, so WPARAM and LPARAM can carry an address or a handle
// without losing its upper half.
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// Signed, so a code with its top bit set reads as negative; SUCCEEDED and FAILED test nothing but
// that sign.
typedef int32_t HRESULT;
typedef WORD ATOM;
// wchar_t is 16 bits on Windows but usually 32 elsewhere, so buffer lengths have to be counted in
// characters, never assumed from bytes.
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef void* HANDLE;
// An untyped pointer, so an HBITMAP converts to it implicitly, while what SelectObject returns
// needs a cast to become an HBITMAP again.
typedef void* HGDIOBJ;

// Gives each handle its own incomplete struct, so passing an HDC where an HWND is expected fails
// to compile. HANDLE and HGDIOBJ are void* and get no such check.
#define ZUVO_PORT_HANDLE(name) \
    struct name##__;           \
    typedef struct name##__* name
ZUVO_PORT_HANDLE(HWND);
ZUVO_PORT_HANDLE(HINSTANCE);
ZUVO_PORT_HANDLE(HICON);
ZUVO_PORT_HANDLE(HBRUSH);
ZUVO_PORT_HANDLE(HMENU);
ZUVO_PORT_HANDLE(HDC);
ZUVO_PORT_HANDLE(HBITMAP);
ZUVO_PORT_HANDLE(HMONITOR);
ZUVO_PORT_HANDLE(DPI_AWARENESS_CONTEXT);
#undef ZUVO_PORT_HANDLE
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// A placeholder signature; cast the pointer to the function's real type before calling it.
typedef INT_PTR (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define S_OK ((HRESULT)0)
// As a 32-bit signed value this is -2147467259, hence FAILED holds for it.
#define E_FAIL ((HRESULT)0x80004005)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
// Each half is cut to 16 bits before packing: (-5, 10) gives 0x000AFFFB. Going through DWORD
// leaves the upper half of a 64-bit LPARAM zero.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
// The cast to short restores the sign: the low word 0xFFFB of 0x000AFFFB reads as -5, not 65531.
// Coordinates are negative on monitors left of or above the primary one.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// Carries a 16-bit resource id in a pointer's value, so the result is below 0x10000 and must not
// be read as a string.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// By the platform's convention right and bottom are exclusive, so the width is right - left with
// nothing added.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
// The fields add up to 16 bytes (4 + 2 + 2 + 8) with no padding between them.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;
// Only declared, so callers can pass a pointer, such as null, but cannot build one.
struct SECURITY_ATTRIBUTES;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, RECT*, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// By the platform's convention the caller sets cbSize to the size of the struct before registering
// the class.
struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

// uFlags tells which members count: NIF_MESSAGE for uCallbackMessage, NIF_ICON for hIcon, NIF_TIP
// for szTip. The tip's 128 characters include the terminator, so 127 are left for text.
struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    UINT uTimeout;
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};

struct CHANGEFILTERSTRUCT {
    DWORD cbSize;
    DWORD ExtStatus;
};

// biHeight carries a direction as well as a size: positive stores the bottom row first, negative
// the top row first.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Blue comes first in memory, so on a little-endian machine a pixel read as a DWORD is 0xAARRGGBB.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_CONTEXTMENU 0x007B
#define WM_DISPLAYCHANGE 0x007E
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_CAPTURECHANGED 0x0215
#define WM_DPICHANGED 0x02E0
#define WM_QUIT 0x0012
// Start of the range for a program's own messages, clear of the system's numbers.
#define WM_APP 0x8000

#define MA_NOACTIVATE 3
#define HTCAPTION 2
// The system uses the low four bits of WM_SYSCOMMAND's wParam, so mask with 0xFFF0 before
// comparing: 0xF012 becomes SC_MOVE.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_CLOSE 0xF060
#define HTTRANSPARENT (-1)
#define HTCLIENT 1
#define MK_LBUTTON 0x0001

// Window and class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_LAYERED 0x00080000u
#define WS_EX_NOACTIVATE 0x08000000u
// Negative indices name the window's built-in slots; those from zero up address the extra bytes
// reserved by cbWndExtra.
#define GWLP_USERDATA (-21)
#define GWL_EXSTYLE (-20)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOWDEFAULT 10
// A marker, not a window. The cast through LONG_PTR extends -1 to the pointer's full width.
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
// The SWP_NO flags switch parts off: with SWP_NOSIZE the cx and cy arguments are ignored, with
// SWP_NOMOVE x and y.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020

// The origin of the box around all monitors, negative when one lies left of or above the primary.
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define MONITOR_DEFAULTTONEAREST 0x00000002

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IMAGE_ICON 1
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_SHARED 0x00008000u
#define MSGFLT_ALLOW 1

// Menus.
#define MF_STRING 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_SEPARATOR 0x00000800u
#define TPM_LEFTALIGN 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_BOTTOMALIGN 0x0020u

// Notification area and shell.
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

// Kernel, COM and DPI services.
#define ERROR_ALREADY_EXISTS 183L
#define COINIT_APARTMENTTHREADED 0x2
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ((DPI_AWARENESS_CONTEXT)(LONG_PTR)-4)

// GDI.
#define BI_RGB 0L
#define DIB_RGB_COLORS 0
#define AC_SRC_OVER 0x00
// Says the source has per-pixel alpha, whose colours must already be multiplied by it.
#define AC_SRC_ALPHA 0x01
#define ULW_ALPHA 0x00000002

// Kernel.
DWORD WINAPI GetTickCount();
// 64 bits wide, so it does not wrap after about 49.7 days as the 32-bit GetTickCount does.
ULONGLONG WINAPI GetTickCount64();
// An existing name still yields a valid handle, so a non-null result does not prove this is the
// first instance; GetLastError, read before another call can change it, answers
// ERROR_ALREADY_EXISTS.
HANDLE WINAPI CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name);
DWORD WINAPI GetLastError();
BOOL WINAPI CloseHandle(HANDLE handle);
HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
FARPROC WINAPI GetProcAddress(HMODULE module, const char* procName);
// maxLength counts the terminator: 128 copies at most 127 characters.
LPWSTR WINAPI lstrcpynW(LPWSTR destination, LPCWSTR source, int maxLength);

// COM.
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coInit);

// Windowing and input.
BOOL WINAPI SetProcessDPIAware();
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass);
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
UINT WINAPI RegisterWindowMessageW(LPCWSTR name);
BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd, UINT message, DWORD action, CHANGEFILTERSTRUCT* status);
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND hwnd);
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index);
BOOL WINAPI ShowWindow(HWND hwnd, int command);
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI SetForegroundWindow(HWND hwnd);
HWND WINAPI GetForegroundWindow();
HWND WINAPI GetDesktopWindow();
BOOL WINAPI IsWindow(HWND hwnd);
// Setting a timer again with the same window and id replaces it instead of adding a second one.
UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);
// Returns 0 for WM_QUIT and -1 when the backend says no message can ever come, so a loop has to
// test for a result above 0.
BOOL WINAPI GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageW(const MSG* msg);
// Queues the message and returns at once, whereas SendMessageW returns the window procedure's
// answer after it has run.
BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI GetCursorPos(POINT* point);
HWND WINAPI SetCapture(HWND hwnd);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();
HCURSOR WINAPI SetCursor(HCURSOR cursor);
int WINAPI GetSystemMetrics(int index);
BOOL WINAPI EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags);
BOOL WINAPI UpdateLayeredWindow(HWND hwnd, HDC screenDC, POINT* destination, SIZE* size, HDC sourceDC,
                                POINT* source, DWORD colourKey, BLENDFUNCTION* blend, DWORD flags);

// Menus.
HMENU WINAPI CreatePopupMenu();
// With MF_POPUP, idOrSubmenu holds the submenu's HMENU instead of a command id.
BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR label);
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL WINAPI DestroyMenu(HMENU menu);
BOOL WINAPI EndMenu();

// Shell.
BOOL WINAPI Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);
HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                               INT showCommand);

// GDI.
HDC WINAPI GetDC(HWND hwnd);
// Pairs with GetDC; a context from CreateCompatibleDC goes to DeleteDC instead.
int WINAPI ReleaseDC(HWND hwnd, HDC dc);
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
// The pixels reached through bits belong to the bitmap, so that pointer is dead once DeleteObject
// has taken it.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
// Returns the object it displaces; keep it and select it back before deleting the new one.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
