// End to end: the built Keelwright.exe, started with CreateProcess as a user would start it and
// driven from outside through its windows: what the user sees at start, the keyboard and the
// pointer, the two repairs, the attempts that change nothing, closing the window, the web link.
//
// Where Wine differs from Windows, the check says so:
// - WM_GETFONT is not passed between processes (Wine's pack_message does not support it) and
//   GDI handles belong to one process, so the fonts are checked on the screen: the pixels of each
//   control's text are compared with the same text drawn here in the expected font.
// - Pointer handles of another process can be compared but not read (GetIconInfo fails), so the
//   hand is told from the arrow by its handle, not by its picture.
// - The user of a Wine prefix is an elevated administrator: CreateProcess starts the program,
//   whose manifest asks for requireAdministrator, without a prompt. On Windows an unelevated
//   caller gets ERROR_ELEVATION_REQUIRED there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "wintest_support.h"

namespace {

using kwtest::kWaitMs;

constexpr char kCaption[] = "Keelwright";
constexpr char kFs9Key[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\9.0";
constexpr char kFsxKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";
constexpr char kFs9Suffix[] =
    " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    "Simulator\\9.0\\EXE Path!";
constexpr char kFsxSuffix[] =
    " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
    "Simulator\\10.0\\SetupPath!";
constexpr char kHelpText[] =
    "This simple application will repair the Flight Simulator path in your registry. Sometimes "
    "you may move Flight Simulator to another location, or reformat your system, and the "
    "registry setting becomes lost or invalid.\r\n\r\n"
    "You will need to browse to your FSX.EXE or FS9.EXE location (depending on your sim "
    "version) when you press one of the buttons below.\r\n\r\n"
    "This tool may be freely distributed, however, by clicking the button below, you agree that "
    "Corvane is not responsible for any problems that may arise out of your use of this "
    "software.";
constexpr char kLinkCaption[] = "Visit corvane.example";
constexpr char kLinkAddress[] = "http://corvane.example/";

constexpr int kFileTypeCombo = 0x470;  // cmb1 of the Open dialog
constexpr DWORD kSettleMs = 500;       // for what must not happen after the program went idle

// Controls in the order of creation, which is their order among the window's children.
enum Control { kCommand2, kCommand1, kLabel2, kLabel1, kControlCount };

// The program's path. The build gives it as a rooted path; under Wine a rooted path lands on
// the current drive, which for a test run from the build tree is Z:, Wine's view of /.
std::string ExePath() {
  char full[MAX_PATH] = {};
  GetFullPathNameA(KW_EXE_PATH, MAX_PATH, full, nullptr);
  return full;
}

// One run of the program. A run that is still going when the test ends is killed, so that a
// failing test leaves nothing behind.
class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (info_.hProcess == nullptr) {
      return;
    }
    if (Running()) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, kWaitMs);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  // Starts the program as a user would: no arguments, the default working folder. Returns 0 or
  // CreateProcessA's error.
  DWORD Start(const std::string& exe) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string command = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info_)) {
      return GetLastError();
    }
    WaitForInputIdle(info_.hProcess, kWaitMs);
    return 0;
  }

  [[nodiscard]] bool Running() const {
    return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
  }
  // Waits for the end of the process; false on time-out.
  bool WaitForExit(DWORD* code, DWORD timeoutMs = kWaitMs) const {
    if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) {
      return false;
    }
    GetExitCodeProcess(info_.hProcess, code);
    return true;
  }
  [[nodiscard]] DWORD pid() const { return info_.dwProcessId; }
  [[nodiscard]] DWORD tid() const { return info_.dwThreadId; }

 private:
  PROCESS_INFORMATION info_{};
};

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    children.push_back(c);
  }
  return children;
}

// A child's rectangle in its parent's client coordinates.
RECT RectIn(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Describe(const RECT& r) {
  return "left " + std::to_string(r.left) + ", top " + std::to_string(r.top) + ", width " +
         std::to_string(r.right - r.left) + ", height " + std::to_string(r.bottom - r.top);
}

HWND FocusOf(DWORD tid) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(tid, &info) ? info.hwndFocus : nullptr;
}

// Status of opening `path` below HKEY_LOCAL_MACHINE in `view`: 0 when the key exists.
LONG OpenStatus(const std::string& path, REGSAM view) {
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key);
  if (status == ERROR_SUCCESS) {
    RegCloseKey(key);
  }
  return status;
}

// Keys pressed and released through the system's input, as from the keyboard.
void PressKey(WORD key, bool shift = false) {
  std::vector<INPUT> inputs;
  auto add = [&inputs](WORD vk, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  if (shift) {
    add(VK_SHIFT, 0);
  }
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) {
    add(VK_SHIFT, KEYEVENTF_KEYUP);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A left click at a point of the screen, as from the mouse.
void ClickAt(POINT at) {
  SetCursorPos(at.x, at.y);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// Returns once the program's thread has handled a sent message, that is, once it waits in a
// message loop again (its own, or that of a dialog or message box it shows).
bool WaitUntilIdle(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result) != 0;
}

// Waits until `predicate` holds; false on time-out.
template <typename Predicate>
bool WaitFor(Predicate predicate, DWORD timeoutMs = kWaitMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!predicate()) {
    if (GetTickCount64() >= end) {
      return false;
    }
    Sleep(50);
  }
  return true;
}

// ---- Pixels ------------------------------------------------------------------------------

// A picture of 32-bit pixels, 0x00RRGGBB, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;
};

DWORD Pixel(COLORREF colour) {
  return (static_cast<DWORD>(GetRValue(colour)) << 16) | (GetGValue(colour) << 8) |
         GetBValue(colour);
}

// Owns a memory DC with a 32-bit top-down DIB selected into it.
class Canvas {
 public:
  Canvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    image_.width = width;
    image_.height = height;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  [[nodiscard]] HDC dc() const { return dc_; }
  Image Take() {
    GdiFlush();
    const auto* p = static_cast<const DWORD*>(bits_);
    image_.pixels.assign(p, p + static_cast<std::size_t>(image_.width) * image_.height);
    for (DWORD& pixel : image_.pixels) {
      pixel &= 0xFFFFFF;
    }
    return image_;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  Image image_;
};

// What the screen shows in `screen` (screen coordinates).
Image CaptureScreen(const RECT& screen) {
  Canvas canvas(screen.right - screen.left, screen.bottom - screen.top);
  HDC source = GetDC(nullptr);
  BitBlt(canvas.dc(), 0, 0, screen.right - screen.left, screen.bottom - screen.top, source,
         screen.left, screen.top, SRCCOPY);
  ReleaseDC(nullptr, source);
  return canvas.Take();
}

RECT ScreenRect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The window's font as the program should use it: MS Sans Serif 8.25 pt at 96 DPI, regular.
HFONT CreateExpectedFont(bool underline) {
  return CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE, FALSE, ANSI_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

struct TextLook {
  bool underline;
  COLORREF colour;
  UINT format;  // DrawText flags
};

// `text` drawn here in the expected font on the button face colour, in a box of `size`.
Image Render(const std::string& text, SIZE size, const TextLook& look) {
  Canvas canvas(size.cx, size.cy);
  RECT box{0, 0, size.cx, size.cy};
  FillRect(canvas.dc(), &box, GetSysColorBrush(COLOR_BTNFACE));
  HFONT font = CreateExpectedFont(look.underline);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetTextColor(canvas.dc(), look.colour);
  SetBkMode(canvas.dc(), TRANSPARENT);
  DrawTextA(canvas.dc(), text.c_str(), -1, &box, look.format);
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  return canvas.Take();
}

// The pixels of one colour in a part of an image, cut to their bounding box: one string a
// row, '#' for the colour and '.' for anything else. Empty when the colour is absent.
std::vector<std::string> Mask(const Image& image, COLORREF colour, int inset = 0) {
  const DWORD want = Pixel(colour);
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = inset; y < image.height - inset; ++y) {
    for (int x = inset; x < image.width - inset; ++x) {
      if (image.pixels[static_cast<std::size_t>(y) * image.width + x] == want) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  std::vector<std::string> rows;
  for (int y = top; y <= bottom; ++y) {
    std::string row;
    for (int x = left; x <= right; ++x) {
      row += image.pixels[static_cast<std::size_t>(y) * image.width + x] == want ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

::testing::AssertionResult SameText(const std::vector<std::string>& shown,
                                    const std::vector<std::string>& expected) {
  auto size = [](const std::vector<std::string>& m) {
    return std::to_string(m.empty() ? 0 : m[0].size()) + " x " + std::to_string(m.size());
  };
  if (shown == expected) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure()
                 << "text shown " << size(shown) << " px, expected " << size(expected) << " px";
  for (std::size_t y = 0; y < std::min(shown.size(), expected.size()); ++y) {
    if (shown[y] != expected[y]) {
      failure << "; first different row " << y << ":\n  shown    " << shown[y] << "\n  expected "
              << expected[y];
      break;
    }
  }
  return failure;
}

// Writes an image as a 32-bit BMP.
bool SaveBmp(const Image& image, const std::string& path) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = image.width;
  info.biHeight = -image.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  const DWORD data = static_cast<DWORD>(image.pixels.size() * sizeof(DWORD));
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + data;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  bool ok = WriteFile(h, &file, sizeof file, &written, nullptr) &&
            WriteFile(h, &info, sizeof info, &written, nullptr) &&
            WriteFile(h, image.pixels.data(), data, &written, nullptr);
  CloseHandle(h);
  return ok;
}

// The pointer the system shows once it has settled after a move to `at`.
HCURSOR PointerAt(POINT at) {
  SetCursorPos(at.x, at.y);
  HCURSOR last = nullptr;
  int same = 0;
  WaitFor([&] {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    GetCursorInfo(&info);
    same = info.hCursor == last ? same + 1 : 0;
    last = info.hCursor;
    return same >= 4;
  });
  return last;
}

// ---- The program under test --------------------------------------------------------------

// Starts the program with the two simulator keys absent, and finds its window and controls.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string exe = ExePath();
    const DWORD error = program_.Start(exe);
    ASSERT_EQ(error, 0u) << "CreateProcessA(" << exe << ")";
    window_ = kwtest::WaitForWindow(program_.pid(), nullptr, kCaption);
    ASSERT_NE(window_, nullptr) << "no window captioned " << kCaption << " within " << kWaitMs
                                << " ms";
    controls_ = Children(window_);
    ASSERT_EQ(controls_.size(), static_cast<std::size_t>(kControlCount))
        << "children of the window";
  }

  [[nodiscard]] HWND control(Control c) const { return controls_[c]; }

  // The Open dialog that the program shows, other than `besides`.
  [[nodiscard]] HWND WaitForOpenDialog(HWND besides = nullptr) const {
    HWND found = nullptr;
    WaitFor([&] {
      for (HWND w : kwtest::TopWindows(program_.pid(), "#32770")) {
        if (w != besides && kwtest::WindowText(w) == "Open") {
          found = w;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  [[nodiscard]] HWND WaitForMessageBox() const {
    return kwtest::WaitForWindow(program_.pid(), "#32770", kCaption);
  }

  // Nothing shown, nothing written, the window still there and the program running.
  void ExpectUntouched() const {
    ASSERT_TRUE(WaitUntilIdle(window_)) << "the program did not come back to its message loop";
    Sleep(kSettleMs);
    const auto windows = kwtest::TopWindows(program_.pid());
    EXPECT_EQ(windows.size(), 1u) << "top-level windows of the program; another one is captioned '"
                                  << (windows.size() > 1 ? kwtest::WindowText(windows[1]) : "")
                                  << "'";
    EXPECT_TRUE(IsWindowVisible(window_)) << "the main window";
    EXPECT_TRUE(program_.Running()) << "the program ended";
    for (const char* key : {kFs9Key, kFsxKey}) {
      for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        EXPECT_EQ(OpenStatus(key, view), ERROR_FILE_NOT_FOUND)
            << key << (view == KEY_WOW64_32KEY ? " (32-bit view)" : " (64-bit view)");
      }
    }
  }

  // Removed before the program starts and after it has been stopped.
  kwtest::ScratchKey fs9_{kFs9Key};
  kwtest::ScratchKey fsx_{kFsxKey};
  Program program_;
  HWND window_ = nullptr;
  std::vector<HWND> controls_;
};

// ---- At start ----------------------------------------------------------------------------

class EndToEndStart : public EndToEnd {};

TEST_F(EndToEndStart, WindowFrameSizeAndPlace) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96) << "the pixel sizes below are those of 96 DPI, Wine's default";

  EXPECT_EQ(kwtest::WindowText(window_), kCaption);
  const LONG style = GetWindowLongA(window_, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
      << std::hex << "style 0x" << style;
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << std::hex << "style 0x" << style;

  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right, 500) << "client width";
  EXPECT_EQ(client.bottom, 237) << "client height";

  // Centred on the work area, to the pixel that an odd difference leaves.
  RECT frame{};
  RECT work{};
  GetWindowRect(window_, &frame);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const LONG dx = (frame.left - work.left) - (work.right - frame.right);
  const LONG dy = (frame.top - work.top) - (work.bottom - frame.bottom);
  EXPECT_LE(std::abs(dx), 1) << "window " << Describe(frame) << " in work area " << Describe(work);
  EXPECT_LE(std::abs(dy), 1) << "window " << Describe(frame) << " in work area " << Describe(work);

  // The window as it shows at start, for a look by eye.
  const Image shown = CaptureScreen(ScreenRect(window_));
  EXPECT_TRUE(SaveBmp(shown, "endtoend-window.bmp")) << "endtoend-window.bmp";
}

TEST_F(EndToEndStart, ControlsInOrderWithCaptionsPlacesAndStyles) {
  struct Expected {
    const char* name;
    const char* cls;
    const char* text;
    RECT at;  // pixels at 96 DPI: left, top, right, bottom
    bool tabStop;
  };
  const Expected expected[kControlCount] = {
      {"Command2", "Button", "Repair FSX Registry Path", {178, 129, 178 + 141, 129 + 31}, true},
      {"Command1", "Button", "Repair FS9 Registry Path", {178, 171, 178 + 141, 171 + 31}, true},
      {"Label2", "Static", kLinkCaption, {394, 219, 394 + 105, 219 + 16}, false},
      {"Label1", "Static", kHelpText, {2, 4, 2 + 495, 4 + 122}, false},
  };
  for (int i = 0; i < kControlCount; ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    HWND c = controls_[i];
    EXPECT_EQ(_stricmp(kwtest::ClassName(c).c_str(), e.cls), 0)
        << "class " << kwtest::ClassName(c) << ", expected " << e.cls;
    EXPECT_EQ(kwtest::WindowText(c), e.text);
    const RECT at = RectIn(window_, c);
    EXPECT_TRUE(EqualRect(&at, &e.at)) << Describe(at) << ", expected " << Describe(e.at);
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    EXPECT_EQ((style & WS_TABSTOP) != 0, e.tabStop) << std::hex << "style 0x" << style;
    EXPECT_TRUE(IsWindowVisible(c) && IsWindowEnabled(c));
    if (std::strcmp(e.cls, "Button") == 0) {
      // A plain push button: neither is the default button.
      EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON) << std::hex << "style 0x" << style;
    } else {
      // Left-aligned text that breaks at word boundaries; only the link reports clicks.
      EXPECT_EQ(style & SS_TYPEMASK, SS_LEFT) << std::hex << "style 0x" << style;
      EXPECT_EQ((style & SS_NOTIFY) != 0, i == kLabel2) << std::hex << "style 0x" << style;
    }
  }
}

TEST_F(EndToEndStart, FocusOnTheFsxButton) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(program_.tid(), &info)) << "GetGUIThreadInfo: " << GetLastError();
  EXPECT_EQ(info.hwndActive, window_) << "active window";
  EXPECT_EQ(info.hwndFocus, control(kCommand2))
      << "focus on '" << kwtest::WindowText(info.hwndFocus) << "'";
}

// Each control's text on the screen, pixel for pixel, against the same text drawn here in MS
// Sans Serif 8.25 pt (underlined for the link) in the expected colour. This checks the font's
// face, size, weight and underline, the link's blue, and that the texts fit their boxes.
TEST_F(EndToEndStart, FontsAndColoursOnTheScreen) {
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateExpectedFont(false);
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    ASSERT_STREQ(face, "MS Sans Serif")
        << "the font is missing here, so the comparisons below would prove nothing";
  }
  // Wait until the window has been painted.
  ASSERT_TRUE(WaitUntilIdle(window_));

  const COLORREF blue = RGB(0, 0, 255);
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF buttonText = GetSysColor(COLOR_BTNTEXT);
  constexpr UINT kLabel = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS;
  constexpr UINT kButton = DT_SINGLELINE;
  struct Case {
    const char* name;
    Control control;
    const char* text;
    TextLook look;
    int inset;  // a button's frame is left out
  };
  const Case cases[] = {
      {"Label1", kLabel1, kHelpText, {false, text, kLabel}, 0},
      {"Label2", kLabel2, kLinkCaption, {true, blue, kLabel}, 0},
      {"Command2", kCommand2, "Repair FSX Registry Path", {false, buttonText, kButton}, 4},
      {"Command1", kCommand1, "Repair FS9 Registry Path", {false, buttonText, kButton}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT screen = ScreenRect(control(c.control));
    const SIZE box{screen.right - screen.left, screen.bottom - screen.top};
    const Image shown = CaptureScreen(screen);
    const Image expected = Render(c.text, box, c.look);
    EXPECT_TRUE(SameText(Mask(shown, c.look.colour, c.inset), Mask(expected, c.look.colour)));
  }

  // The texts fit: the help text within Label1's height, the link on Label2's one line.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateExpectedFont(true);
  HGDIOBJ old = SelectObject(dc, font);
  RECT help{0, 0, 495, 0};
  DrawTextA(dc, kHelpText, -1, &help, kLabel | DT_CALCRECT);
  RECT link{0, 0, 105, 0};
  DrawTextA(dc, kLinkCaption, -1, &link, kLabel | DT_CALCRECT);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  EXPECT_LE(help.bottom, 122) << "height of the help text";
  EXPECT_EQ(link.bottom, metrics.tmHeight) << "height of the link's caption";
}

// ---- Keyboard and pointer ----------------------------------------------------------------

class EndToEndKeyboard : public EndToEnd {};

TEST_F(EndToEndKeyboard, TabMovesBetweenTheButtonsOnly) {
  ASSERT_EQ(GetForegroundWindow(), window_) << "keys go to the foreground window";
  struct Step {
    const char* keys;
    bool shift;
    Control focus;
  };
  const Step steps[] = {
      {"Tab", false, kCommand1},
      {"Tab", false, kCommand2},
      {"Shift+Tab", true, kCommand1},
      {"Shift+Tab", true, kCommand2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    HWND before = FocusOf(program_.tid());
    PressKey(VK_TAB, step.shift);
    EXPECT_TRUE(WaitFor([&] { return FocusOf(program_.tid()) != before; }));
    HWND focus = FocusOf(program_.tid());
    EXPECT_EQ(focus, control(step.focus)) << "focus on '" << kwtest::WindowText(focus) << "'";
  }
}

// No button is the cancel button: Escape does nothing. Enter presses the focused button, as
// in a dialog; neither button is the default one that Enter would press wherever the focus is.
TEST_F(EndToEndKeyboard, EscapeDoesNothingAndEnterPressesTheFocusedButton) {
  ASSERT_EQ(GetForegroundWindow(), window_) << "keys go to the foreground window";
  PressKey(VK_ESCAPE);
  ExpectUntouched();
  EXPECT_EQ(FocusOf(program_.tid()), control(kCommand2)) << "focus after Escape";

  struct Step {
    const char* name;
    bool tabFirst;
    const char* fileType;
    Control focus;
  };
  const Step steps[] = {
      {"Enter on Command2", false, "FSX Executable (FSX.EXE)", kCommand2},
      {"Tab, Enter on Command1", true, "FS9 Executable (FS9.EXE)", kCommand1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(GetForegroundWindow(), window_) << "keys go to the foreground window";
    if (step.tabFirst) {
      PressKey(VK_TAB);
      ASSERT_TRUE(WaitFor([&] { return FocusOf(program_.tid()) == control(step.focus); }));
    }
    PressKey(VK_RETURN);
    HWND dialog = WaitForOpenDialog();
    ASSERT_NE(dialog, nullptr) << "no Open dialog after Enter";
    EXPECT_EQ(kwtest::WindowText(GetDlgItem(dialog, kFileTypeCombo)), step.fileType);
    ASSERT_TRUE(kwtest::CancelDialog(dialog));
    ASSERT_TRUE(kwtest::WaitForGone(dialog));
    ExpectUntouched();
    // The button keeps the focus once the window is active again.
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == window_; })) << "foreground";
    EXPECT_TRUE(WaitFor([&] { return FocusOf(program_.tid()) == control(step.focus); }))
        << "focus on '" << kwtest::WindowText(FocusOf(program_.tid())) << "'";
  }
}

class EndToEndPointer : public EndToEnd {};

// The hand over the link's whole box, its empty part right of and below the text included;
// the arrow just outside it and elsewhere in the window.
TEST_F(EndToEndPointer, HandOverTheWholeLinkBoxArrowElsewhere) {
  const RECT link = ScreenRect(control(kLabel2));
  const RECT client = ScreenRect(window_);
  const RECT help = ScreenRect(control(kLabel1));
  const RECT button = ScreenRect(control(kCommand1));
  struct Place {
    const char* name;
    POINT at;
  };
  const Place inside[] = {
      {"link, top left", {link.left, link.top}},
      {"link, text", {link.left + 10, link.top + 6}},
      {"link, bottom right, below and right of the text", {link.right - 1, link.bottom - 1}},
      {"link, top right, right of the text", {link.right - 1, link.top}},
  };
  const Place outside[] = {
      {"left of the link", {link.left - 1, link.top + 6}},
      {"above the link", {link.left + 10, link.top - 1}},
      {"window background", {client.left + 20, client.bottom - 10}},
      {"help text", {help.left + 10, help.top + 5}},
      {"button", {(button.left + button.right) / 2, (button.top + button.bottom) / 2}},
  };
  const HCURSOR hand = PointerAt(inside[0].at);
  const HCURSOR arrow = PointerAt(outside[0].at);
  EXPECT_NE(hand, nullptr) << "no pointer over the link";
  EXPECT_NE(hand, arrow) << "the same pointer over the link and beside it";
  for (const Place& p : inside) {
    EXPECT_EQ(PointerAt(p.at), hand) << p.name;
  }
  for (const Place& p : outside) {
    EXPECT_EQ(PointerAt(p.at), arrow) << p.name;
  }
}

// ---- Repairs -----------------------------------------------------------------------------

struct Row {
  const char* name;
  Control button;
  const char* fileType;
  const char* exe;
  const char* key;
  const char* value;
  const char* suffix;
  const char* otherKey;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row kRows[] = {
    {"FSX", kCommand2, "FSX Executable (FSX.EXE)", "FSX.EXE", kFsxKey, "SetupPath", kFsxSuffix,
     kFs9Key},
    {"FS9", kCommand1, "FS9 Executable (FS9.EXE)", "FS9.EXE", kFs9Key, "EXE Path", kFs9Suffix,
     kFsxKey},
};

class EndToEndRepair : public EndToEnd {
 protected:
  // Confirms `exe` in `dialog`; then the success message, the value, OK and the end.
  void ExpectSuccess(const Row& row, HWND dialog, const std::string& folder) {
    const std::string exe = folder + "\\" + row.exe;
    ASSERT_TRUE(kwtest::TypeFileNameAndConfirm(dialog, exe)) << "file-name box or OK not found";
    HWND box = WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no message box captioned " << kCaption;
    EXPECT_EQ(kwtest::MessageBoxText(box), folder + row.suffix);

    // Written before the message is shown: REG_SZ with its NUL, in the 32-bit view only.
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(kwtest::ReadValue(row.key, row.value, KEY_WOW64_32KEY, &type, &data), ERROR_SUCCESS)
        << row.key << "\\" << row.value;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data, folder + '\0');
    EXPECT_EQ(OpenStatus(row.key, KEY_WOW64_64KEY), ERROR_FILE_NOT_FOUND) << "64-bit view";
    EXPECT_EQ(OpenStatus(row.otherKey, KEY_WOW64_32KEY), ERROR_FILE_NOT_FOUND) << row.otherKey;
    EXPECT_TRUE(program_.Running()) << "ended before the message was closed";

    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(ok, nullptr) << "OK button of the message box";
    kwtest::Click(ok);
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(program_.WaitForExit(&code)) << "the program did not end after OK";
    EXPECT_EQ(code, 0u) << "exit code";
  }
};

class EndToEndRepairRow : public EndToEndRepair, public ::testing::WithParamInterface<Row> {};

TEST_P(EndToEndRepairRow, ChosenExecutableWrittenAndReported) {
  const Row& row = GetParam();
  kwtest::ScratchDir dir(std::string("keelwright-e2e-") + row.name);
  dir.AddFile(row.exe);
  kwtest::Click(control(row.button));
  HWND dialog = WaitForOpenDialog();
  ASSERT_NE(dialog, nullptr) << "no Open dialog";
  EXPECT_EQ(kwtest::WindowText(GetDlgItem(dialog, kFileTypeCombo)), row.fileType);
  // No owner: the window stays enabled while the dialog is open.
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr) << "owner of the Open dialog";
  EXPECT_TRUE(IsWindowEnabled(window_)) << "main window while the dialog is open";
  ExpectSuccess(row, dialog, dir.path());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndRepairRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// A click while the first dialog is open runs a second handler with a dialog of its own; each
// goes on with its own row.
TEST_F(EndToEndRepair, SecondClickWhileTheDialogIsOpen) {
  kwtest::ScratchDir dir("keelwright-e2e-both");
  dir.AddFile("FSX.EXE");
  kwtest::Click(control(kCommand2));
  HWND first = WaitForOpenDialog();
  ASSERT_NE(first, nullptr) << "no Open dialog for Command2";

  kwtest::Click(control(kCommand1));
  HWND second = WaitForOpenDialog(first);
  ASSERT_NE(second, nullptr) << "no second Open dialog for Command1";
  EXPECT_EQ(kwtest::WindowText(GetDlgItem(second, kFileTypeCombo)), "FS9 Executable (FS9.EXE)");
  EXPECT_EQ(kwtest::WindowText(GetDlgItem(first, kFileTypeCombo)), "FSX Executable (FSX.EXE)");

  // The second one, cancelled, ends without a trace; the first is still open.
  ASSERT_TRUE(kwtest::CancelDialog(second));
  ASSERT_TRUE(kwtest::WaitForGone(second));
  ASSERT_TRUE(WaitUntilIdle(window_));
  Sleep(kSettleMs);
  EXPECT_EQ(kwtest::TopWindows(program_.pid()).size(), 2u) << "the window and the first dialog";
  EXPECT_TRUE(IsWindow(first)) << "the first dialog";
  EXPECT_EQ(OpenStatus(kFs9Key, KEY_WOW64_32KEY), ERROR_FILE_NOT_FOUND) << kFs9Key;

  ExpectSuccess(kRows[0], first, dir.path());
}

// Cancel, a name that does not exist and a hidden file: nothing shown, nothing written, and
// the window stays for another try.
TEST_F(EndToEndRepair, CancelMissingAndHiddenChangeNothing) {
  kwtest::ScratchDir dir("keelwright-e2e-none");
  const std::string hidden = dir.AddFile("FSX.EXE", FILE_ATTRIBUTE_HIDDEN);
  struct Case {
    const char* name;
    const Row& row;
    std::string typed;  // empty: Cancel
  };
  const Case cases[] = {
      {"cancel, FSX", kRows[0], ""},
      {"cancel, FS9", kRows[1], ""},
      {"missing file", kRows[1], dir.path() + "\\FS9.EXE"},
      {"hidden file", kRows[0], hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwtest::Click(control(c.row.button));
    HWND dialog = WaitForOpenDialog();
    ASSERT_NE(dialog, nullptr) << "no Open dialog";
    EXPECT_EQ(kwtest::WindowText(GetDlgItem(dialog, kFileTypeCombo)), c.row.fileType);
    if (c.typed.empty()) {
      ASSERT_TRUE(kwtest::CancelDialog(dialog));
    } else {
      ASSERT_TRUE(kwtest::TypeFileNameAndConfirm(dialog, c.typed));
    }
    ASSERT_TRUE(kwtest::WaitForGone(dialog)) << "the dialog did not close";
    ExpectUntouched();
  }
}

// ---- Closing and the web link ------------------------------------------------------------

class EndToEndClose : public EndToEnd {};

TEST_F(EndToEndClose, ClosingTheWindowEndsTheProgramAndWritesNothing) {
  PostMessageA(window_, WM_CLOSE, 0, 0);
  DWORD code = STILL_ACTIVE;
  ASSERT_TRUE(program_.WaitForExit(&code)) << "the program did not end";
  EXPECT_EQ(code, 0u) << "exit code";
  for (const char* key : {kFs9Key, kFsxKey}) {
    EXPECT_EQ(OpenStatus(key, KEY_WOW64_32KEY), ERROR_FILE_NOT_FOUND) << key;
  }
}

// Points the http protocol's open command at a recorder for the length of a test, and puts
// the previous command back afterwards. Wine's ShellExecute reads the machine's classes only.
class HttpRecorder {
 public:
  explicit HttpRecorder(const std::string& file) {
    status_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr);
    if (status_ != ERROR_SUCCESS) {
      return;
    }
    char old[1024] = {};
    DWORD size = sizeof old - 1;
    hadOld_ = RegQueryValueExA(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                               &size) == ERROR_SUCCESS;
    old_ = old;
    const std::string command = "C:\\windows\\system32\\cmd.exe /c echo %1>\"" + file + "\"";
    status_ =
        RegSetValueExA(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1));
  }
  HttpRecorder(const HttpRecorder&) = delete;
  HttpRecorder& operator=(const HttpRecorder&) = delete;
  ~HttpRecorder() {
    if (key_ == nullptr) {
      return;
    }
    if (hadOld_) {
      RegSetValueExA(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                     static_cast<DWORD>(old_.size() + 1));
    } else {
      RegDeleteValueA(key_, nullptr);
    }
    RegCloseKey(key_);
  }
  [[nodiscard]] LONG status() const { return status_; }

 private:
  static constexpr char kKey[] = "SOFTWARE\\Classes\\http\\shell\\open\\command";
  HKEY key_ = nullptr;
  LONG status_ = 0;
  bool hadOld_ = false;
  std::string old_;
};

std::string ReadFileText(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return {};
  }
  char buffer[512] = {};
  DWORD read = 0;
  ReadFile(h, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(h);
  return std::string(buffer, read);
}

class EndToEndLink : public EndToEnd {};

// A click on the link's empty part opens the home page that its caption names, and the window
// stays as it was.
TEST_F(EndToEndLink, OpensTheHomePageAndTheWindowStays) {
  kwtest::ScratchDir dir("keelwright-e2e-link");
  const std::string recorded = dir.path() + "\\address.txt";
  HttpRecorder recorder(recorded);
  ASSERT_EQ(recorder.status(), ERROR_SUCCESS) << "http open command";
  ASSERT_EQ(GetForegroundWindow(), window_) << "the click goes to the foreground window";

  const RECT link = ScreenRect(control(kLabel2));
  ClickAt({link.right - 2, link.bottom - 2});
  EXPECT_TRUE(WaitFor([&] { return !ReadFileText(recorded).empty(); })) << "nothing opened";
  EXPECT_EQ(ReadFileText(recorded), std::string(kLinkAddress) + "\r\n") << "address opened";
  EXPECT_EQ(kwtest::WindowText(control(kLabel2)), std::string("Visit corvane.example"));
  EXPECT_EQ(kwtest::WindowText(control(kLabel1)), kHelpText);
  ExpectUntouched();
}

}  // namespace
