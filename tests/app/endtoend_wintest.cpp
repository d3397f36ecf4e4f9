// End to end: the built Keelwright.exe, started with CreateProcess as a user would start it and
// driven from outside through its windows: what the user sees at start, Tab, the two repairs,
// the attempts that change nothing, closing the window, the web link.
//
// Where Wine differs from Windows, the check says so:
// - WM_GETFONT is not passed between processes (Wine's pack_message does not support it) and
//   GDI handles belong to one process, so the fonts are checked on the screen: the pixels of each
//   control's text are compared with the same text drawn here in the expected font.
// - The user of a Wine prefix is an elevated administrator: CreateProcess starts the program,
//   whose manifest asks for requireAdministrator, without a prompt. On Windows an unelevated
//   caller gets ERROR_ELEVATION_REQUIRED there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wintest_support.h"

namespace {

using kwtest::kWaitMs;
using kwtest::WindowText;

constexpr char kCaption[] = "Keelwright";
constexpr char kFs9Key[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\9.0";
constexpr char kFsxKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";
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
constexpr int kFileTypeCombo = 0x470;  // cmb1 of the Open dialog
constexpr DWORD kSettleMs = 500;       // for what must not happen after the program went idle

// Controls in the order of creation, which is their order among the window's children.
enum Control { kCommand2, kCommand1, kLabel2, kLabel1, kControlCount };

// Waits until `predicate` holds; false on time-out.
template <typename Predicate>
bool WaitFor(Predicate predicate) {
  const ULONGLONG end = GetTickCount64() + kWaitMs;
  while (!predicate()) {
    if (GetTickCount64() >= end) {
      return false;
    }
    Sleep(50);
  }
  return true;
}

std::string Describe(const RECT& r) {
  return "left " + std::to_string(r.left) + ", top " + std::to_string(r.top) + ", width " +
         std::to_string(r.right - r.left) + ", height " + std::to_string(r.bottom - r.top);
}

// A window's client area in screen coordinates.
RECT ScreenRect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HWND FocusOf(DWORD tid) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(tid, &info) ? info.hwndFocus : nullptr;
}

// Presses `keys` together through the system's input, as from the keyboard: down in order,
// then up in reverse.
void Press(const std::vector<WORD>& keys) {
  std::vector<INPUT> inputs(2 * keys.size(), INPUT{INPUT_KEYBOARD, {}});
  for (std::size_t i = 0; i < keys.size(); ++i) {
    inputs[i].ki.wVk = inputs[inputs.size() - 1 - i].ki.wVk = keys[i];
    inputs[inputs.size() - 1 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// ---- Pixels ------------------------------------------------------------------------------

// 32-bit pixels, 0x..RRGGBB with the top byte unused, top row first.
struct Image {
  SIZE size;
  std::vector<DWORD> pixels;
};

// What `draw` leaves on a 32-bit top-down DIB of `size`.
Image Paint(SIZE size, const std::function<void(HDC)>& draw) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof info.bmiHeader, size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  draw(dc);
  GdiFlush();
  const auto* p = static_cast<const DWORD*>(bits);
  Image image{size, std::vector<DWORD>(p, p + static_cast<std::size_t>(size.cx) * size.cy)};
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return image;
}

// What the screen shows in `screen` (screen coordinates).
Image CaptureScreen(const RECT& screen) {
  return Paint({screen.right - screen.left, screen.bottom - screen.top}, [&](HDC dc) {
    HDC source = GetDC(nullptr);
    BitBlt(dc, 0, 0, screen.right - screen.left, screen.bottom - screen.top, source, screen.left,
           screen.top, SRCCOPY);
    ReleaseDC(nullptr, source);
  });
}

// Writes an image as a 32-bit BMP.
bool SaveBmp(const Image& image, const char* path) {
  const BITMAPINFOHEADER info{
      sizeof info, image.size.cx, -image.size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const auto data = static_cast<DWORD>(image.pixels.size() * sizeof(DWORD));
  const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof info;
  const BITMAPFILEHEADER file{0x4D42 /* "BM" */, offset + data, 0, 0, offset};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(image.pixels.data()), data);
  return out.good();
}

// A control as it should show at start: its text, its place in the client area in pixels at
// 96 DPI, and how its text looks in MS Sans Serif 8.25 pt, regular.
struct Shown {
  const char* name;
  const char* text;
  int left, top, width, height;
  bool underline;
  COLORREF colour;
  UINT format;  // DrawText flags
  int inset;    // pixels of a button's frame left out of the comparison
};

// The control's text drawn here as it should look on the button face, in a box of `size`.
// `needed` receives the box the text needs at that width.
Image Render(const Shown& look, SIZE size, RECT* needed) {
  return Paint(size, [&](HDC dc) {
    RECT box{0, 0, size.cx, size.cy};
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, look.underline ? TRUE : FALSE, FALSE,
                             ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, face);
    EXPECT_STREQ(face, "MS Sans Serif") << "the font is missing here, so the comparison is void";
    SetTextColor(dc, look.colour);
    SetBkMode(dc, TRANSPARENT);
    *needed = RECT{0, 0, size.cx, 0};
    DrawTextA(dc, look.text, -1, needed, look.format | DT_CALCRECT);
    DrawTextA(dc, look.text, -1, &box, look.format);
    DeleteObject(SelectObject(dc, old));
  });
}

// The pixels of one colour in an image less `inset` on each side, cut to their bounding box:
// a string a row, '#' for the colour and '.' for anything else. Empty when it is absent.
std::vector<std::string> Mask(const Image& image, COLORREF colour, int inset) {
  const DWORD want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  auto at = [&](LONG x, LONG y) {
    return (image.pixels[static_cast<std::size_t>(y) * image.size.cx + x] & 0xFFFFFF) == want;
  };
  RECT box{image.size.cx, image.size.cy, -1, -1};
  for (LONG y = inset; y < image.size.cy - inset; ++y) {
    for (LONG x = inset; x < image.size.cx - inset; ++x) {
      if (at(x, y)) {
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
               std::max(box.bottom, y)};
      }
    }
  }
  std::vector<std::string> rows;
  for (LONG y = box.top; y <= box.bottom; ++y) {
    rows.emplace_back();
    for (LONG x = box.left; x <= box.right; ++x) {
      rows.back() += at(x, y) ? '#' : '.';
    }
  }
  return rows;
}

// ---- The program under test --------------------------------------------------------------

// Starts the program with the two simulator keys absent and finds its window and controls;
// kills it at the end if it is still running.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string exe = kwtest::ProgramPath(kwtest::kBits);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string command = "\"" + exe + "\"";
    ASSERT_TRUE(CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process_))
        << "CreateProcessA(" << exe << "): " << GetLastError();
    window_ = kwtest::WaitForWindow(process_.dwProcessId, nullptr, kCaption);
    ASSERT_NE(window_, nullptr) << "no window captioned " << kCaption << " in " << kWaitMs << " ms";
    for (HWND c = GetWindow(window_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      controls_.push_back(c);
    }
    ASSERT_EQ(controls_.size(), static_cast<std::size_t>(kControlCount)) << "children";
  }
  void TearDown() override {
    TerminateProcess(process_.hProcess, 1);  // fails, harmlessly, once the program has ended
    WaitForSingleObject(process_.hProcess, kWaitMs);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  [[nodiscard]] HWND control(Control c) const { return controls_[c]; }
  // The exit code once the program has ended, waiting up to `waitMs`; STILL_ACTIVE if it has not.
  [[nodiscard]] DWORD ExitCode(DWORD waitMs = kWaitMs) const {
    WaitForSingleObject(process_.hProcess, waitMs);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  // True once the program's thread has handled a sent message, that is, waits in a message
  // loop again (its own, or that of a dialog or message box it shows).
  [[nodiscard]] bool Idle() const {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result) != 0;
  }

  // Clicks `button` and returns the Open dialog it shows, other than `besides`, after checking
  // its file type; null on time-out.
  HWND OpenDialog(Control button, const char* fileType, HWND besides = nullptr) {
    kwtest::Click(control(button));
    HWND found = nullptr;
    WaitFor([&] {
      for (HWND w : kwtest::TopWindows(process_.dwProcessId, "#32770")) {
        found = w != besides && WindowText(w) == "Open" ? w : found;
      }
      return found != nullptr;
    });
    EXPECT_EQ(found != nullptr ? WindowText(GetDlgItem(found, kFileTypeCombo)) : "no dialog",
              fileType)
        << "file type of the Open dialog";
    return found;
  }

  // Neither simulator key exists in either view, but for `written` (kFs9Key or kFsxKey) in
  // the 32-bit view. A 32-bit system has only that view.
  static void ExpectNothingWritten(const char* written = nullptr) {
    std::vector<REGSAM> views{KEY_WOW64_32KEY};
    if (kwtest::TwoRegistryViews()) {
      views.push_back(KEY_WOW64_64KEY);
    }
    for (const char* key : {kFs9Key, kFsxKey}) {
      for (REGSAM view : views) {
        HKEY opened = nullptr;
        const LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | view, &opened);
        RegCloseKey(opened);
        EXPECT_TRUE(status == ERROR_FILE_NOT_FOUND || (key == written && view == KEY_WOW64_32KEY))
            << key << (view == KEY_WOW64_32KEY ? " (32-bit view)" : " (64-bit view)")
            << " exists; RegOpenKeyExA: " << status;
      }
    }
  }

  // Nothing shown but `windows` top-level windows, nothing written, the window still there and
  // the program running.
  void ExpectUntouched(std::size_t windows = 1) const {
    ASSERT_TRUE(Idle()) << "the program did not come back to its message loop";
    Sleep(kSettleMs);
    const auto shown = kwtest::TopWindows(process_.dwProcessId);
    const auto other =
        std::find_if(shown.begin(), shown.end(), [&](HWND w) { return w != window_; });
    EXPECT_EQ(shown.size(), windows) << "top-level windows of the program; one is captioned '"
                                     << (other == shown.end() ? "" : WindowText(*other)) << "'";
    EXPECT_TRUE(IsWindowVisible(window_)) << "the main window";
    EXPECT_EQ(ExitCode(0), STILL_ACTIVE) << "the program ended";
    ExpectNothingWritten();
  }

  // Removed before the program starts and after it has been stopped.
  kwtest::ScratchKey fs9_{kFs9Key};
  kwtest::ScratchKey fsx_{kFsxKey};
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
  std::vector<HWND> controls_;
};

// ---- At start ----------------------------------------------------------------------------

class EndToEndStart : public EndToEnd {};

// The window, and each control's text and place in pixels at 96 DPI; then its text on the
// screen, pixel for pixel, against the same text drawn here as it should look: the font's
// face, size, weight and underline, the link's blue, and that each text fits its box.
TEST_F(EndToEndStart, WindowControlsFontsAndFocus) {
  HDC desktop = GetDC(nullptr);
  const int dpi = GetDeviceCaps(desktop, LOGPIXELSY);
  ReleaseDC(nullptr, desktop);
  ASSERT_EQ(dpi, 96) << "the pixel sizes below are those of 96 DPI, Wine's default";

  EXPECT_EQ(WindowText(window_), kCaption);
  const LONG style = GetWindowLongA(window_, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_MAXIMIZEBOX),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
      << std::hex << "style 0x" << style;
  const RECT client = ScreenRect(window_);
  EXPECT_TRUE(client.right - client.left == 500 && client.bottom - client.top == 237)
      << "client area " << Describe(client);
  // Centred on the work area, to the pixel that an odd difference leaves.
  RECT frame{};
  RECT work{};
  GetWindowRect(window_, &frame);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const LONG dx = frame.left - work.left - (work.right - frame.right);
  const LONG dy = frame.top - work.top - (work.bottom - frame.bottom);
  EXPECT_TRUE(std::abs(dx) <= 1 && std::abs(dy) <= 1)
      << "window " << Describe(frame) << " in work area " << Describe(work);
  HWND focus = FocusOf(process_.dwThreadId);
  EXPECT_EQ(focus, control(kCommand2)) << "focus on '" << WindowText(focus) << "'";

  ASSERT_TRUE(Idle()) << "the window was not painted";
  // The window as it shows at start, for a look by eye.
  EXPECT_TRUE(SaveBmp(CaptureScreen(client), "endtoend-window.bmp")) << "endtoend-window.bmp";

  constexpr UINT kButton = DT_SINGLELINE;
  constexpr UINT kLabel = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS;
  const COLORREF buttonText = GetSysColor(COLOR_BTNTEXT);
  const Shown expected[kControlCount] = {
      {"Command2", "Repair FSX Registry Path", 178, 129, 141, 31, false, buttonText, kButton, 4},
      {"Command1", "Repair FS9 Registry Path", 178, 171, 141, 31, false, buttonText, kButton, 4},
      {"Label2", kLinkCaption, 394, 219, 105, 16, true, RGB(0, 0, 255), kLabel, 0},
      {"Label1", kHelpText, 2, 4, 495, 122, false, GetSysColor(COLOR_WINDOWTEXT), kLabel, 0},
  };
  for (int i = 0; i < kControlCount; ++i) {
    const Shown& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(WindowText(controls_[i]), e.text);
    const RECT screen = ScreenRect(controls_[i]);
    const SIZE box{screen.right - screen.left, screen.bottom - screen.top};
    RECT at{};  // the whole control, frame included, in the window's client area
    GetWindowRect(controls_[i], &at);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&at), 2);
    const RECT want{e.left, e.top, e.left + e.width, e.top + e.height};
    EXPECT_TRUE(EqualRect(&at, &want)) << Describe(at) << ", expected " << Describe(want);

    RECT needed{};
    const auto asDrawn = Mask(Render(e, box, &needed), e.colour, 0);
    const auto onScreen = Mask(CaptureScreen(screen), e.colour, e.inset);
    const auto row =
        std::mismatch(onScreen.begin(), onScreen.end(), asDrawn.begin(), asDrawn.end());
    EXPECT_TRUE(onScreen == asDrawn)
        << "text pixels differ from row " << (row.first - onScreen.begin()) << " of "
        << onScreen.size() << " (drawn: " << asDrawn.size() << "):\n  shown    "
        << (row.first != onScreen.end() ? *row.first : "") << "\n  expected "
        << (row.second != asDrawn.end() ? *row.second : "");
    EXPECT_TRUE(needed.right <= box.cx && needed.bottom <= box.cy)
        << "the text needs " << Describe(needed) << ", the box is " << box.cx << " x " << box.cy;
  }
}

TEST_F(EndToEndStart, TabAndShiftTabMoveBetweenTheButtonsOnly) {
  ASSERT_EQ(GetForegroundWindow(), window_) << "keys go to the foreground window";
  const std::pair<bool, Control> steps[] = {
      {false, kCommand1}, {false, kCommand2}, {true, kCommand1}, {true, kCommand2}};
  for (const auto& [shift, next] : steps) {
    SCOPED_TRACE(shift ? "Shift+Tab" : "Tab");
    Press(shift ? std::vector<WORD>{VK_SHIFT, VK_TAB} : std::vector<WORD>{VK_TAB});
    HWND want = control(next);
    WaitFor([&] { return FocusOf(process_.dwThreadId) == want; });
    HWND focus = FocusOf(process_.dwThreadId);
    EXPECT_EQ(focus, want) << "focus on '" << WindowText(focus) << "'";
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
  const char* suffix;  // of the message, after the folder
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row kRows[] = {
    {"FSX", kCommand2, "FSX Executable (FSX.EXE)", "FSX.EXE", kFsxKey, "SetupPath",
     " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
     "Simulator\\10.0\\SetupPath!"},
    {"FS9", kCommand1, "FS9 Executable (FS9.EXE)", "FS9.EXE", kFs9Key, "EXE Path",
     " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
     "Simulator\\9.0\\EXE Path!"},
};

class EndToEndRepair : public EndToEnd, public ::testing::WithParamInterface<Row> {
 protected:
  // Confirms the row's executable in `folder` in `dialog`; then the success message, the
  // value, OK and the end of the program.
  void ExpectSuccess(const Row& row, HWND dialog, const std::string& folder) {
    ASSERT_TRUE(kwtest::TypeFileNameAndConfirm(dialog, folder + "\\" + row.exe))
        << "file-name box or OK not found";
    HWND box = kwtest::WaitForWindow(process_.dwProcessId, "#32770", kCaption);
    ASSERT_NE(box, nullptr) << "no message box captioned " << kCaption;
    EXPECT_EQ(kwtest::MessageBoxText(box), folder + row.suffix);

    // Written before the message is shown: REG_SZ with its NUL, in the 32-bit view only.
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(kwtest::ReadValue(row.key, row.value, KEY_WOW64_32KEY, &type, &data), ERROR_SUCCESS)
        << row.key << "\\" << row.value;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << "type";
    EXPECT_EQ(data, folder + '\0');
    ExpectNothingWritten(row.key);
    EXPECT_EQ(ExitCode(0), STILL_ACTIVE) << "the program ended before the message was closed";

    kwtest::Click(GetDlgItem(box, IDOK));
    EXPECT_EQ(ExitCode(), 0u) << "exit code after OK (" << STILL_ACTIVE << ": still running)";
  }
};

TEST_P(EndToEndRepair, ChosenExecutableWrittenAndReported) {
  const Row& row = GetParam();
  kwtest::ScratchDir dir(std::string("keelwright-e2e-") + row.name);
  dir.AddFile(row.exe);
  HWND dialog = OpenDialog(row.button, row.fileType);
  ASSERT_NE(dialog, nullptr);
  ExpectSuccess(row, dialog, dir.path());
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndRepair, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The Open dialog has no owner: a click while the first one is open runs a second handler with
// a dialog of its own; cancelled, it leaves no trace, and the first goes on with its own row.
TEST_F(EndToEndRepair, SecondClickWhileTheDialogIsOpen) {
  kwtest::ScratchDir dir("keelwright-e2e-both");
  dir.AddFile("FSX.EXE");
  HWND first = OpenDialog(kCommand2, kRows[0].fileType);
  ASSERT_NE(first, nullptr);
  HWND second = OpenDialog(kCommand1, kRows[1].fileType, first);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(kwtest::CancelDialog(second)) << "Cancel not found";
  ASSERT_TRUE(kwtest::WaitForGone(second)) << "the second dialog did not close";
  ExpectUntouched(2);  // the window and the first dialog
  ExpectSuccess(kRows[0], first, dir.path());
}

// Cancel, a name that does not exist and a hidden file: nothing shown, nothing written, and
// the window stays for another try.
TEST_F(EndToEndRepair, CancelMissingAndHiddenChangeNothing) {
  kwtest::ScratchDir dir("keelwright-e2e-none");
  const struct {
    const char* name;
    const Row& row;
    std::string typed;  // empty: Cancel
  } cases[] = {
      {"cancel, FSX", kRows[0], ""},
      {"cancel, FS9", kRows[1], ""},
      {"missing file", kRows[1], dir.path() + "\\FS9.EXE"},
      {"hidden file", kRows[0], dir.AddFile("FSX.EXE", FILE_ATTRIBUTE_HIDDEN)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND dialog = OpenDialog(c.row.button, c.row.fileType);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(c.typed.empty() ? kwtest::CancelDialog(dialog)
                                : kwtest::TypeFileNameAndConfirm(dialog, c.typed))
        << "Cancel, or the file-name box or OK, not found";
    ASSERT_TRUE(kwtest::WaitForGone(dialog)) << "the dialog did not close";
    ExpectUntouched();
  }
}

TEST_F(EndToEndRepair, ClosingTheWindowEndsTheProgramAndWritesNothing) {
  PostMessageA(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(), 0u) << "exit code (" << STILL_ACTIVE << ": still running)";
  ExpectNothingWritten();
}

// ---- The web link ------------------------------------------------------------------------

// A click on the link's empty part opens the home page that its caption names, and the window
// stays as it was. The http protocol's open command is pointed at the test recorder meanwhile.
class EndToEndLink : public EndToEnd {};

TEST_F(EndToEndLink, OpensTheHomePageAndTheWindowStays) {
  const kwtest::LinkRecorder recorder;
  ASSERT_EQ(recorder.status(), ERROR_SUCCESS) << "pointing the http command at the recorder";
  ASSERT_EQ(GetForegroundWindow(), window_) << "the click goes to the foreground window";

  const RECT link = ScreenRect(control(kLabel2));
  SetCursorPos(link.right - 2, link.bottom - 2);  // the link's empty part, as from the mouse
  INPUT click{INPUT_MOUSE, {}};
  click.mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP;
  SendInput(1, &click, sizeof click);
  kwtest::LinkRecorder::Opened opened;
  EXPECT_TRUE(recorder.Wait(&opened)) << "nothing opened";
  EXPECT_EQ(opened.address, "http://corvane.example/") << "address opened";
  ExpectUntouched();
}

}  // namespace
