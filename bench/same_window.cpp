// The benchmark's yardstick: Keelwright's window and nothing else. The same class, icon, frame
// and place, the same four controls in the same twips at the monitor's DPI, the same fonts, the
// same label colours and link pointer, and the same resources (app/keelwright.rc, so the same
// manifest: common controls 6 and per-monitor DPI). No repair, registry, dialog or link logic,
// no C++ library: what Keelwright costs beyond this is what its own code costs.
#include <windows.h>

#include "app/resource.h"

namespace {

constexpr char kClassName[] = "KeelwrightForm";
constexpr char kCaption[] = "Keelwright";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Client size in twips, 1440 to the inch: at 96 DPI Pixels turns 7500 into 500 pixels, at 144 DPI
// into 750.
constexpr int kClientWidth = 7500;  // twips
constexpr int kClientHeight = 3555;
constexpr int kTwipsPerInch = 1440;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

constexpr char kHelpText[] =
    "This simple application will repair the Flight Simulator path in your registry. Sometimes "
    "you may move Flight Simulator to another location, or reformat your system, and the "
    "registry setting becomes lost or invalid."
    "\r\n\r\n"
    "You will need to browse to your FSX.EXE or FS9.EXE location (depending on your sim "
    "version) when you press one of the buttons below."
    "\r\n\r\n"
    "This tool may be freely distributed, however, by clicking the button below, you agree that "
    "Corvane is not responsible for any problems that may arise out of your use of this "
    "software.";

// One child control; the four box values are in twips and become pixels through Form::Px at the
// current DPI, both at creation and after a DPI change.
struct ControlLayout {
  int id;
  const char* className;
  DWORD style;
  const char* caption;
  int left, top, width, height;
};

// Creation order is also the tab order that IsDialogMessageA follows, so the FSX button comes
// before the FS9 one.
constexpr ControlLayout kControls[] = {
    {IDC_COMMAND2, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, "Repair FSX Registry Path", 2670, 1935,
     2115, 465},
    {IDC_COMMAND1, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, "Repair FS9 Registry Path", 2670, 2565,
     2115, 465},
    {IDC_LABEL2, "STATIC", SS_LEFT | SS_NOTIFY, "Visit corvane.test", 5910, 3285, 1575, 240},
    {IDC_LABEL1, "STATIC", SS_LEFT, "", 30, 60, 7425, 1830},
};

// MulDiv rounds rather than truncates, so a half pixel goes up.
int Pixels(int twips, int dpi) { return MulDiv(twips, dpi, kTwipsPerInch); }

HFONT CreateFormFont(int dpi, bool underline) {
  // A negative height asks for the character height: at 96 DPI it is -MulDiv(825, 96, 7200) = -11,
  // eleven pixels.
  return CreateFontA(-MulDiv(825, dpi, 7200), 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE,
                     FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

// The DPI of the screen's device context, used before any window exists and where GetDpiForWindow
// cannot be had.
int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Can give a point left of or above the work area when the window is larger than it.
POINT CentredOnWorkArea(int width, int height) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return {work.left + (work.right - work.left - width) / 2,
          work.top + (work.bottom - work.top - height) / 2};
}

// The window's state, attached to it at WM_NCCREATE.
struct Form {
  HINSTANCE instance;
  HWND hwnd;
  int dpi;
  HFONT font;
  HFONT linkFont;
  // The link pointer from the program's own resources, shown over IDC_LABEL2.
  HCURSOR hand;
  // GetDpiForWindow from user32, or null on Windows that lacks it.
  UINT(WINAPI* getDpiForWindow)(HWND);

  [[nodiscard]] int Px(int twips) const { return Pixels(twips, dpi); }

  // The new fonts are given to every control before the old ones are deleted, so no control ever
  // holds a deleted font; on the first call font is null and nothing is deleted, and linkFont is
  // set and deleted together with font.
  void SetFonts(bool redraw) {
    HFONT font2 = CreateFormFont(dpi, false);
    HFONT linkFont2 = CreateFormFont(dpi, true);
    for (const ControlLayout& c : kControls) {
      SendMessageA(GetDlgItem(hwnd, c.id), WM_SETFONT,
                   reinterpret_cast<WPARAM>(c.id == IDC_LABEL2 ? linkFont2 : font2),
                   redraw ? TRUE : FALSE);
    }
    if (font != nullptr) {
      DeleteObject(font);
      DeleteObject(linkFont);
    }
    font = font2;
    linkFont = linkFont2;
  }

  bool OnCreate() {
    // A zero from GetDpiForWindow is treated like a missing function and falls back to the system
    // DPI.
    const UINT windowDpi = getDpiForWindow != nullptr ? getDpiForWindow(hwnd) : 0;
    dpi = windowDpi != 0 ? static_cast<int>(windowDpi) : SystemDpi();
    for (const ControlLayout& c : kControls) {
      if (CreateWindowExA(0, c.className, c.caption, WS_CHILD | WS_VISIBLE | c.style, Px(c.left),
                          Px(c.top), Px(c.width), Px(c.height), hwnd,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance,
                          nullptr) == nullptr) {
        // A false result makes WM_CREATE return -1, so CreateWindowExA in WinMain returns null and
        // the program exits with 1.
        return false;
      }
    }
    SetFonts(false);
    return true;
  }

  LRESULT OnCtlColorStatic(HDC dc, HWND control) {
    SetTextColor(dc,
                 GetDlgCtrlID(control) == IDC_LABEL2 ? kLinkColour : GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // The text background and the returned brush share the button-face colour, so the labels blend
    // with the form.
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }

  // suggested is the rectangle that Windows proposes for the new DPI, taken as it stands; the
  // controls are then placed again from their twips.
  void OnDpiChanged(int newDpi, const RECT* suggested) {
    dpi = newDpi;
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const ControlLayout& c : kControls) {
      SetWindowPos(GetDlgItem(hwnd, c.id), nullptr, Px(c.left), Px(c.top), Px(c.width),
                   Px(c.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetFonts(true);
  }

  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_CREATE:
        return OnCreate() ? 0 : -1;
      case WM_SETCURSOR:
        // The label carries SS_NOTIFY; without it a static control is transparent to hit testing
        // and wParam would never be the label.
        if (reinterpret_cast<HWND>(wParam) == GetDlgItem(hwnd, IDC_LABEL2) &&
            LOWORD(lParam) == HTCLIENT) {
          SetCursor(hand);
          return TRUE;
        }
        break;
      case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
};

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message with the create parameters; messages before it find no user
  // data and go to DefWindowProcA below.
  if (msg == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    form->hwnd = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return form != nullptr ? form->Dispatch(msg, wParam, lParam)
                         : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int nShowCmd) {
  Form form{hInstance, nullptr, SystemDpi(),
            nullptr,   nullptr, LoadCursorA(hInstance, MAKEINTRESOURCEA(IDC_LINK_POINTER)),
            nullptr};
  form.getDpiForWindow = reinterpret_cast<UINT(WINAPI*)(HWND)>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_APP));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  if (RegisterClassExA(&wc) == 0) {
    return 1;
  }
  // OnCreate may replace form.dpi with the window's own DPI, so the DPI that sized the frame is
  // kept for comparison.
  const int systemDpi = form.dpi;
  RECT frame{0, 0, form.Px(kClientWidth), form.Px(kClientHeight)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  const POINT at = CentredOnWorkArea(frame.right - frame.left, frame.bottom - frame.top);
  if (CreateWindowExA(0, kClassName, kCaption, kStyle, at.x, at.y, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, hInstance, &form) == nullptr) {
    return 1;
  }
  if (form.dpi != systemDpi) {
    RECT window{};
    RECT client{};
    GetWindowRect(form.hwnd, &window);
    GetClientRect(form.hwnd, &client);
    // The frame's thickness, taken from the live window, plus the client size at the new DPI: with
    // a 96 DPI system on a 144 DPI monitor the client width becomes 750 instead of 500.
    const int width = window.right - window.left - client.right + form.Px(kClientWidth);
    const int height = window.bottom - window.top - client.bottom + form.Px(kClientHeight);
    const POINT centred = CentredOnWorkArea(width, height);
    SetWindowPos(form.hwnd, nullptr, centred.x, centred.y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The label is created with an empty caption and gets its text here.
  SetWindowTextA(GetDlgItem(form.hwnd, IDC_LABEL1), kHelpText);
  ShowWindow(form.hwnd, nShowCmd);
  SetFocus(GetDlgItem(form.hwnd, IDC_COMMAND2));
  UpdateWindow(form.hwnd);

  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Tab and arrow keys move focus between the controls; the messages it handles are neither
    // translated nor dispatched.
    if (IsDialogMessageA(form.hwnd, &msg)) {
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // The code of WM_QUIT, 0 from PostQuitMessage in WM_DESTROY.
  return static_cast<int>(msg.wParam);
}
