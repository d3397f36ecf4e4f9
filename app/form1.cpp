// Form1: one fixed-size window with two repair buttons, the help text and the web link.
//
// The window procedure only dispatches; each message has a small handler on the Form1 object,
// which belongs to RunForm1 and is attached to the window at WM_NCCREATE. No exception leaves
// the window procedure: Guarded catches it, shows the run-time's report and ends the program.
#include "app/form1.h"

#include <windows.h>

#include <new>

#include "app/platform.h"
#include "app/resource.h"
#include "filedialog/filedialog.h"
#include "repair/repair.h"

namespace kw {

namespace {

constexpr char kClassName[] = "KeelwrightForm";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

// Layout, in twips from the top-left corner of the client area.
constexpr int kClientWidth = 7500;
constexpr int kClientHeight = 3555;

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
constexpr StringView kLinkCaption = u"Visit corvane.example";
constexpr StringView kLinkAddress = u"http://corvane.example/";
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

struct ControlSpec {
  int id;
  const char* className;
  DWORD style;
  StringView caption;
  int left, top, width, height;
};

// In the order of creation, which is also the order of Tab between the buttons.
constexpr ControlSpec kControls[] = {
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

 private:
  HFONT font_;
};

// MS Sans Serif 8.25 pt, regular, in the ANSI character set, at `dpi` dots per inch.
HFONT CreateFormFont(int dpi, bool underline) {
  return CreateFontA(-MulDiv(825, dpi, 7200), 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE,
                     FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

struct Dpi {
  int x;
  int y;
};

Dpi SystemDpi() {
  HDC screen = GetDC(nullptr);
  const Dpi dpi{GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY)};
  ReleaseDC(nullptr, screen);
  return dpi;
}

std::string Ansi(StringView text) { return SystemAnsi().ToAnsi(text); }

// Shows the run-time's report and ends the process with the error's number.
[[noreturn]] void EndWithRunTimeError(HWND owner, Long number, std::string_view description) {
  const std::string prompt = RunTimeErrorPrompt(number, description);
  const std::string caption = Ansi(kAppTitle);
  MessageBoxA(owner, prompt.c_str(), caption.c_str(), MB_OK);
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
      : instance_(instance),
        dpi_(SystemDpi()),
        font_(CreateFormFont(dpi_.y, false)),
        linkFont_(CreateFormFont(dpi_.y, true)),
        hand_(LoadCursorA(instance, MAKEINTRESOURCEA(IDC_LINK_POINTER))) {}
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Creates the window and its controls, hidden, centred on the work area.
  bool Create();
  // The load event: fills Label1.
  void OnLoad();
  void Show(int showCommand);
  [[nodiscard]] HWND hwnd() const { return hwnd_; }

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  [[nodiscard]] int X(int twips) const { return MulDiv(twips, dpi_.x, 1440); }
  [[nodiscard]] int Y(int twips) const { return MulDiv(twips, dpi_.y, 1440); }

  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
  bool OnCreate();
  void OnCommand(int id, int code);
  bool OnSetCursor(HWND under, int hitTest);
  LRESULT OnCtlColorStatic(HDC dc, HWND control, WPARAM wParam, LPARAM lParam);
  void OnDeactivate();
  void OnSetFocus();
  void OnRepairClick(const RepairTarget& target);

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  Dpi dpi_;
  GdiFont font_;
  GdiFont linkFont_;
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

  RECT frame{0, 0, X(kClientWidth), Y(kClientHeight)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int left = work.left + (work.right - work.left - width) / 2;
  const int top = work.top + (work.bottom - work.top - height) / 2;

  const std::string caption = Ansi(kAppTitle);
  return CreateWindowExA(kExStyle, kClassName, caption.c_str(), kStyle, left, top, width, height,
                         nullptr, nullptr, instance_, this) != nullptr;
}

bool Form1::OnCreate() {
  for (const ControlSpec& c : kControls) {
    const std::string caption = Ansi(c.caption);
    HWND control =
        CreateWindowExA(0, c.className, caption.c_str(), WS_CHILD | WS_VISIBLE | c.style, X(c.left),
                        Y(c.top), X(c.width), Y(c.height), hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
    if (control == nullptr) {
      return false;
    }
    const HFONT font = c.id == IDC_LABEL2 ? linkFont_.get() : font_.get();
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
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

LRESULT Form1::OnCtlColorStatic(HDC dc, HWND control, WPARAM wParam, LPARAM lParam) {
  if (control != label2_) {
    return DefWindowProcA(hwnd_, WM_CTLCOLORSTATIC, wParam, lParam);
  }
  SetTextColor(dc, kLinkColour);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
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
