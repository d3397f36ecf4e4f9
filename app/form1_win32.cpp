// Form1: one fixed-size window with two repair buttons, the help text and the web link.
//
// The window procedure only dispatches; each message has a small handler on the Form1 object,
// which belongs to RunForm1 and is attached to the window at WM_NCCREATE. No exception leaves
// the window procedure: Guarded catches it, shows the run-time's report and ends the program.
//
// The window is per-monitor DPI aware (its manifest): it lays itself out at the DPI of the
// monitor that it opens on, and again when Windows tells it of another (WM_DPICHANGED).
#include "app/form1.h"

#include <windows.h>

#include <new>
#include <utility>

#include "app/platform.h"
#include "app/resource.h"
#include "common/system_dll.h"
#include "filedialog/filedialog.h"
#include "repair/repair.h"

namespace kw {

namespace {

constexpr char kClassName[] = "KeelwrightForm";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;
// WM_GETDPISCALEDSIZE of Windows 10 1703, newer than the headers' Windows 7.
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

// Layout, in twips from the top-left corner of the client area.
constexpr int kClientWidth = 7500;
constexpr int kClientHeight = 3555;
constexpr int kTwipsPerInch = 1440;

// Twips in pixels at `dpi` dots per inch.
int Pixels(int twips, int dpi) { return MulDiv(twips, dpi, kTwipsPerInch); }

constexpr StringView kHelpText =
    u"This simple application will repair the Flight Simulator path in your registry. Sometimes "
    u"you may move Flight Simulator to another location, or reformat your system, and the "
    u"registry setting becomes lost or invalid."
    u"\r\n\r\n"
    u"You will need to browse to your FSX.EXE or FS9.EXE location (depending on your sim "
    u"version) when you press one of the buttons below."
    u"\r\n\r\n"
    u"This tool may be freely distributed, however, by clicking the button below, you agree that "
    u"Corvane is not responsible for any problems that may arise out of your use of this "
    u"software.";

// The maker's home page, and the link that names its host.
constexpr StringView kLinkCaption = u"Visit corvane.test";
constexpr StringView kLinkAddress = u"http://corvane.test/";
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

// A control of the form: its class, style, caption and place in twips.
struct ControlLayout {
  int id;
  const char* className;
  DWORD style;
  StringView caption;
  int left, top, width, height;
};

// In the order of creation, which is also the order of Tab between the buttons.
constexpr ControlLayout kControls[] = {
    {IDC_COMMAND2, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, u"Repair FSX Registry Path", 2670, 1935,
     2115, 465},
    {IDC_COMMAND1, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, u"Repair FS9 Registry Path", 2670, 2565,
     2115, 465},
    {IDC_LABEL2, "STATIC", SS_LEFT | SS_NOTIFY, kLinkCaption, 5910, 3285, 1575, 240},
    {IDC_LABEL1, "STATIC", SS_LEFT, u"", 30, 60, 7425, 1830},
};

// Run-time error numbers for exceptions that are not run-time errors of the tool.
constexpr Long kErrOutOfMemory = 7;
constexpr Long kErrInternal = 51;

// Owns a GDI font; deleted with its owner.
class GdiFont {
 public:
  explicit GdiFont(HFONT font) : font_(font) {}
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;
  ~GdiFont() {
    if (font_ != nullptr) {
      DeleteObject(font_);
    }
  }
  [[nodiscard]] HFONT get() const { return font_; }
  void swap(GdiFont& other) noexcept { std::swap(font_, other.font_); }

 private:
  HFONT font_;
};

// MS Sans Serif 8.25 pt, regular, in the ANSI character set, at `dpi` dots per inch.
HFONT CreateFormFont(int dpi, bool underline) {
  return CreateFontA(-MulDiv(825, dpi, 7200), 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE,
                     FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

// The DPI that the system was started with; that of every monitor before Windows 8.1.
int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The per-monitor DPI functions of Windows 10 (1607 and later), where the system has them.
struct DpiFunctions {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  GetDpiForWindowFn getDpiForWindow =
      LoadedFunction<GetDpiForWindowFn>("user32.dll", "GetDpiForWindow");
  AdjustWindowRectExForDpiFn adjustWindowRectExForDpi =
      LoadedFunction<AdjustWindowRectExForDpiFn>("user32.dll", "AdjustWindowRectExForDpi");
};

// Where a window of `width` x `height` pixels stands centred on the work area.
POINT CentredOnWorkArea(int width, int height) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return {work.left + (work.right - work.left - width) / 2,
          work.top + (work.bottom - work.top - height) / 2};
}

std::string Ansi(StringView text) { return SystemAnsi().ToAnsi(text); }

// Shows the run-time's report, "Run-time error 'N':", an empty line and the description, in the
// message box of every message of the program, and ends the process with the error's number.
[[noreturn]] void EndWithRunTimeError(HWND owner, Long number, std::string_view description) {
  const std::string prompt =
      "Run-time error '" + std::to_string(number) + "':\n\n" + std::string(description);
  WindowsPlatform(owner).ShowMessage(SystemAnsi().FromAnsi(prompt), kAppTitle);
  ExitProcess(number != 0 ? static_cast<UINT>(number) : 1);
}

// Runs `handler`; an exception that leaves it ends the program with the run-time's report.
template <typename Handler>
LRESULT Guarded(HWND hwnd, Handler&& handler) {
  try {
    return handler();
  } catch (const RunTimeError& e) {
    EndWithRunTimeError(hwnd, e.number(), RunTimeError::Description(e.number()));
  } catch (const std::bad_alloc&) {
    EndWithRunTimeError(hwnd, kErrOutOfMemory, "Out of memory");
  } catch (...) {
    EndWithRunTimeError(hwnd, kErrInternal, "Internal error");
  }
}

class Form1 {
 public:
  explicit Form1(HINSTANCE instance)
      : instance_(instance), hand_(LoadCursorA(instance, MAKEINTRESOURCEA(IDC_LINK_POINTER))) {}
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Creates the window and its controls, hidden, centred on the work area and laid out at the
  // DPI of the monitor there.
  bool Create();
  // The load event: fills Label1.
  void OnLoad();
  void Show(int showCommand);
  [[nodiscard]] HWND hwnd() const { return hwnd_; }

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  // Twips in pixels at the window's DPI, which is the same across and down.
  [[nodiscard]] int Px(int twips) const { return Pixels(twips, dpi_); }
  // The DPI of the window's monitor; the system's where Windows knows only that.
  [[nodiscard]] int WindowDpi() const;
  // Makes both fonts at dpi_ and gives them to the controls; the fonts that the controls held
  // are deleted only once they hold the new ones. Nothing changes when a font cannot be made.
  void SetFonts(bool redraw);

  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  bool OnCreate();
  void OnCommand(int id, int code);
  bool OnSetCursor(HWND under, int hitTest);
  LRESULT OnCtlColorStatic(HDC dc, HWND control, WPARAM wParam, LPARAM lParam);
  void OnDpiChanged(int dpi, const RECT* suggested);
  bool OnGetDpiScaledSize(int dpi, SIZE* size) const;
  void OnDeactivate();
  void OnSetFocus();
  void OnRepairClick(const RepairTarget& target);

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  const DpiFunctions dpiFunctions_;
  int dpi_ = SystemDpi();
  GdiFont font_{nullptr};
  GdiFont linkFont_{nullptr};
  HCURSOR hand_;
  HWND command1_ = nullptr;
  HWND command2_ = nullptr;
  HWND label1_ = nullptr;
  HWND label2_ = nullptr;
  HWND focus_ = nullptr;  // the button that gets the focus when the window does
};

bool Form1::Create() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_APP));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  if (RegisterClassExA(&wc) == 0) {
    return false;
  }

  // Sized for the system DPI first: the place decides the monitor, and so the window's DPI.
  const int systemDpi = dpi_;
  RECT frame{0, 0, Px(kClientWidth), Px(kClientHeight)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  const POINT at = CentredOnWorkArea(frame.right - frame.left, frame.bottom - frame.top);
  const std::string caption = Ansi(kAppTitle);
  if (CreateWindowExA(kExStyle, kClassName, caption.c_str(), kStyle, at.x, at.y,
                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                      instance_, this) == nullptr) {
    return false;
  }
  if (dpi_ != systemDpi) {
    // The frame as the window draws it, around the client area at the monitor's DPI.
    RECT window{};
    RECT client{};
    GetWindowRect(hwnd_, &window);
    GetClientRect(hwnd_, &client);
    const int width = window.right - window.left - client.right + Px(kClientWidth);
    const int height = window.bottom - window.top - client.bottom + Px(kClientHeight);
    const POINT centred = CentredOnWorkArea(width, height);
    SetWindowPos(hwnd_, nullptr, centred.x, centred.y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

int Form1::WindowDpi() const {
  const UINT dpi =
      dpiFunctions_.getDpiForWindow != nullptr ? dpiFunctions_.getDpiForWindow(hwnd_) : 0;
  return dpi != 0 ? static_cast<int>(dpi) : SystemDpi();
}

void Form1::SetFonts(bool redraw) {
  GdiFont font(CreateFormFont(dpi_, false));
  GdiFont linkFont(CreateFormFont(dpi_, true));
  if (font.get() == nullptr || linkFont.get() == nullptr) {
    return;
  }
  for (const ControlLayout& c : kControls) {
    const HFONT given = c.id == IDC_LABEL2 ? linkFont.get() : font.get();
    SendMessageA(GetDlgItem(hwnd_, c.id), WM_SETFONT, reinterpret_cast<WPARAM>(given),
                 redraw ? TRUE : FALSE);
  }
  font_.swap(font);
  linkFont_.swap(linkFont);
}

bool Form1::OnCreate() {
  dpi_ = WindowDpi();
  for (const ControlLayout& c : kControls) {
    const std::string caption = Ansi(c.caption);
    HWND control =
        CreateWindowExA(0, c.className, caption.c_str(), WS_CHILD | WS_VISIBLE | c.style,
                        Px(c.left), Px(c.top), Px(c.width), Px(c.height), hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
    if (control == nullptr) {
      return false;
    }
  }
  SetFonts(false);
  command1_ = GetDlgItem(hwnd_, IDC_COMMAND1);
  command2_ = GetDlgItem(hwnd_, IDC_COMMAND2);
  label1_ = GetDlgItem(hwnd_, IDC_LABEL1);
  label2_ = GetDlgItem(hwnd_, IDC_LABEL2);
  focus_ = command2_;
  return true;
}

void Form1::OnLoad() {
  const std::string text = Ansi(kHelpText);
  SetWindowTextA(label1_, text.c_str());
}

void Form1::Show(int showCommand) {
  ShowWindow(hwnd_, showCommand);
  SetFocus(command2_);
  UpdateWindow(hwnd_);
}

void Form1::OnCommand(int id, int code) {
  switch (id) {
    case IDC_COMMAND1:
      if (code == BN_CLICKED) {
        OnRepairClick(FS9);
      }
      break;
    case IDC_COMMAND2:
      if (code == BN_CLICKED) {
        OnRepairClick(FSX);
      }
      break;
    case IDC_LABEL2:
      if (code == STN_CLICKED) {
        OpenWebAddress(hwnd_, kLinkAddress);
      }
      break;
    case IDOK: {
      // Enter, as the dialog manager passes it on when no button is the default: it presses
      // the focused button, as in a dialog. Escape (IDCANCEL) does nothing.
      HWND focus = GetFocus();
      if (focus == command1_ || focus == command2_) {
        OnCommand(GetDlgCtrlID(focus), BN_CLICKED);
      }
      break;
    }
    default:
      break;
  }
}

// A fresh dialog object per click, with only its filter set: no owner window, so the window
// stays enabled and a click meanwhile runs another handler with a dialog of its own.
void Form1::OnRepairClick(const RepairTarget& target) {
  cFileDialog dialog(Comdlg32Dialogs(), SystemAnsi());
  dialog.Filter(target.DialogFilter);
  dialog.ShowOpen();
  WindowsPlatform platform(hwnd_);
  RepairRegistryPath(target, dialog.FileName(), platform);
}

bool Form1::OnSetCursor(HWND under, int hitTest) {
  if (under != label2_ || hitTest != HTCLIENT) {
    return false;
  }
  SetCursor(hand_);
  return true;
}

// Both labels say their colours themselves: under a visual style the common controls would
// otherwise give a label the background of a themed dialog, not that of this window.
LRESULT Form1::OnCtlColorStatic(HDC dc, HWND control, WPARAM wParam, LPARAM lParam) {
  if (control != label1_ && control != label2_) {
    return DefWindowProcA(hwnd_, WM_CTLCOLORSTATIC, wParam, lParam);
  }
  SetTextColor(dc, control == label2_ ? kLinkColour : GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// The window has moved to a monitor of another DPI: it takes the place and size that Windows
// suggests, and its controls their twips and fonts at the new DPI. Texts, focus, colours and
// the pointer are left as they are.
void Form1::OnDpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0) {
    return;
  }
  dpi_ = dpi;
  if (suggested != nullptr) {
    SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (const ControlLayout& c : kControls) {
    SetWindowPos(GetDlgItem(hwnd_, c.id), nullptr, Px(c.left), Px(c.top), Px(c.width), Px(c.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetFonts(true);
}

// Asked before WM_DPICHANGED (Windows 10 1703 and later): the window's size at `dpi` is that of
// its client area there in the frame of that DPI, which scaling the whole window would miss by
// the rounding of the frame.
bool Form1::OnGetDpiScaledSize(int dpi, SIZE* size) const {
  RECT frame{0, 0, Pixels(kClientWidth, dpi), Pixels(kClientHeight, dpi)};
  if (dpi <= 0 || size == nullptr || dpiFunctions_.adjustWindowRectExForDpi == nullptr ||
      dpiFunctions_.adjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle,
                                             static_cast<UINT>(dpi)) == FALSE) {
    return false;
  }
  *size = {frame.right - frame.left, frame.bottom - frame.top};
  return true;
}

// The button that had the focus gets it back when the window is active again, as in a dialog.
void Form1::OnDeactivate() {
  HWND focus = GetFocus();
  if (focus == command1_ || focus == command2_) {
    focus_ = focus;
  }
}

void Form1::OnSetFocus() { SetFocus(focus_); }

LRESULT Form1::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate() ? 0 : -1;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_SETCURSOR:
      if (OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) {
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), wParam,
                              lParam);
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        OnDeactivate();
      }
      break;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case kWmGetDpiScaledSize:
      return OnGetDpiScaledSize(static_cast<int>(wParam), reinterpret_cast<SIZE*>(lParam)) ? TRUE
                                                                                           : FALSE;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_.get());
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK Form1::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  }
  if (form == nullptr) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return Guarded(hwnd, [&] { return form->Dispatch(msg, wParam, lParam); });
}

}  // namespace

int RunForm1(void* instance, int showCommand) {
  Form1 form(static_cast<HINSTANCE>(instance));
  if (!form.Create()) {
    return 1;
  }
  // The load event runs before the window is first shown.
  Guarded(form.hwnd(), [&] {
    form.OnLoad();
    return LRESULT{0};
  });
  form.Show(showCommand);

  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Tab and Shift+Tab move between the buttons.
    if (IsDialogMessageA(form.hwnd(), &msg)) {
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace kw
