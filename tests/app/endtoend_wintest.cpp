// End to end: the built Keelwright.exe, started with CreateProcess as a user would start it and
// driven from outside through its windows: what the user sees at start, Tab, the two repairs,
// the attempts that change nothing, closing the window, the web link, and the window on
// monitors of other DPIs.
//
// Where Wine differs from Windows, the check says so:
// - WM_GETFONT is not passed between processes (Wine's pack_message does not support it) and
//   GDI handles belong to one process, so the fonts are checked on the screen: the pixels of each
//   control's text are compared with the same text drawn here in the expected font.
// - The user of a Wine prefix is an elevated administrator: CreateProcess starts the program,
//   whose manifest asks for requireAdministrator, without a prompt. On Windows an unelevated
//   caller gets ERROR_ELEVATION_REQUIRED there.
#include <windows.h>

#include <psapi.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/system_dll.h"
#include "tests/support/wintest_support.h"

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
constexpr char kLinkCaption[] = "Visit corvane.test";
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

// Writes an image as a 32-bit BMP, for a look by eye.
void SaveBmp(const Image& image, const std::string& path) {
  const BITMAPINFOHEADER info{
      sizeof info, image.size.cx, -image.size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const auto data = static_cast<DWORD>(image.pixels.size() * sizeof(DWORD));
  const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof info;
  const BITMAPFILEHEADER file{0x4D42 /* "BM" */, offset + data, 0, 0, offset};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(image.pixels.data()), data);
}

// A control as it should show: its text, and how its text looks in MS Sans Serif 8.25 pt,
// regular.
struct Shown {
  const char* name;
  const char* text;
  bool underline;
  COLORREF colour;
  UINT format;  // DrawText flags
  int inset;    // pixels of a button's frame left out of the comparison
};

// The control's text drawn here as it should look on the button face, in a box of `size`, in
// the font at `dpi`. `needed` receives the box the text needs at that width.
Image Render(const Shown& look, SIZE size, RECT* needed, int dpi) {
  return Paint(size, [&](HDC dc) {
    RECT box{0, 0, size.cx, size.cy};
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    HFONT font = CreateFontA(-MulDiv(825, dpi, 7200), 0, 0, 0, FW_NORMAL, FALSE,
                             look.underline ? TRUE : FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             "MS Sans Serif");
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

// How the text of `control` on the screen differs from `look` drawn here in the font at `dpi`:
// the first row whose pixels of the text's colour differ, or a text that does not fit its box.
// Empty when they agree.
std::string TextDifference(HWND control, const Shown& look, int dpi) {
  const RECT screen = ScreenRect(control);
  const SIZE box{screen.right - screen.left, screen.bottom - screen.top};
  RECT needed{};
  const auto asDrawn = Mask(Render(look, box, &needed, dpi), look.colour, 0);
  const auto onScreen = Mask(CaptureScreen(screen), look.colour, look.inset);
  std::string difference;
  if (onScreen != asDrawn) {
    const auto row =
        std::mismatch(onScreen.begin(), onScreen.end(), asDrawn.begin(), asDrawn.end());
    difference = "text pixels differ from row " + std::to_string(row.first - onScreen.begin()) +
                 " of " + std::to_string(onScreen.size()) +
                 " (drawn: " + std::to_string(asDrawn.size()) + "):\n  shown    " +
                 (row.first != onScreen.end() ? *row.first : "") + "\n  expected " +
                 (row.second != asDrawn.end() ? *row.second : "") + "\n";
  }
  if (needed.right > box.cx || needed.bottom > box.cy) {
    difference += "the text needs " + Describe(needed) + ", the box is " + std::to_string(box.cx) +
                  " x " + std::to_string(box.cy);
  }
  return difference;
}

// ---- The program under test --------------------------------------------------------------

// Starts the program with the two simulator keys absent and finds its window and controls;
// kills it at the end if it is still running.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs9_.ours() && fsx_.ours()) << "a simulator key that the test did not make";
    const std::string exe = kwtest::ProgramPath(kwtest::kBits);
    const DWORD error = program_.Start(exe, "", startFolder_);
    ASSERT_EQ(error, 0u) << "CreateProcessA(" << exe << ")";
    window_ = kwtest::WaitForWindow(program_.pid(), nullptr, kCaption);
    ASSERT_NE(window_, nullptr) << "no window captioned " << kCaption << " in " << kWaitMs << " ms";
    for (HWND c = GetWindow(window_, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      controls_.push_back(c);
    }
    ASSERT_EQ(controls_.size(), static_cast<std::size_t>(kControlCount)) << "children";
  }
  [[nodiscard]] HWND control(Control c) const { return controls_[c]; }
  // The exit code once the program has ended, waiting up to `waitMs`; STILL_ACTIVE if it has not.
  [[nodiscard]] DWORD ExitCode(DWORD waitMs = kWaitMs) const { return program_.ExitCode(waitMs); }
  // True once the program's thread waits in a message loop again.
  [[nodiscard]] bool Idle() const { return kwtest::Idle(window_); }
  // True once the window is the foreground window, which the system makes it a moment after it
  // shows; keys, clicks and the pointer go to that window.
  [[nodiscard]] bool Foreground() const {
    return WaitFor([&] { return GetForegroundWindow() == window_; });
  }

  // Clicks `button` and returns the Open dialog it shows, other than `besides`, after checking
  // its file type; null on time-out.
  HWND OpenDialog(Control button, const char* fileType, HWND besides = nullptr) {
    kwtest::Click(control(button));
    return ShownDialog(fileType, besides);
  }
  // The Open dialog that the program shows, other than `besides`, after checking its file type;
  // null on time-out.
  HWND ShownDialog(const char* fileType, HWND besides = nullptr) {
    HWND found = nullptr;
    WaitFor([&] {
      for (HWND w : kwtest::TopWindows(program_.pid(), "#32770")) {
        // Its file-type list tells it from a message box, in a system of any language.
        found = w != besides && GetDlgItem(w, kFileTypeCombo) != nullptr ? w : found;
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
        const kw::OpenKey owner = kwtest::Owned(opened);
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
    const auto shown = kwtest::TopWindows(program_.pid());
    const auto other =
        std::find_if(shown.begin(), shown.end(), [&](HWND w) { return w != window_; });
    EXPECT_EQ(shown.size(), windows) << "top-level windows of the program; one is captioned '"
                                     << (other == shown.end() ? "" : WindowText(*other)) << "'";
    EXPECT_TRUE(IsWindowVisible(window_)) << "the main window";
    EXPECT_EQ(ExitCode(0), STILL_ACTIVE) << "the program ended";
    ExpectNothingWritten();
  }

  std::string startFolder_;  // the program's current folder; empty: that of the tests
  // Removed before the program starts and after it has been stopped.
  kwtest::ScratchKey fs9_{kFs9Key};
  kwtest::ScratchKey fsx_{kFsxKey};
  kwtest::Child program_;  // ended, if still running, when the test is done
  HWND window_ = nullptr;
  std::vector<HWND> controls_;
};

// ---- At start ----------------------------------------------------------------------------

// Centred on the work area, to the pixel that an odd difference leaves.
void ExpectCentredOnTheWorkArea(HWND window) {
  RECT frame{};
  RECT work{};
  GetWindowRect(window, &frame);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const LONG dx = frame.left - work.left - (work.right - frame.right);
  const LONG dy = frame.top - work.top - (work.bottom - frame.bottom);
  EXPECT_TRUE(std::abs(dx) <= 1 && std::abs(dy) <= 1)
      << "window " << Describe(frame) << " in work area " << Describe(work);
}

class EndToEndStart : public EndToEnd {};

TEST_F(EndToEndStart, TabAndShiftTabMoveBetweenTheButtonsOnly) {
  ASSERT_TRUE(Foreground()) << "keys go to the foreground window";
  const std::pair<bool, Control> steps[] = {
      {false, kCommand1}, {false, kCommand2}, {true, kCommand1}, {true, kCommand2}};
  for (const auto& [shift, next] : steps) {
    SCOPED_TRACE(shift ? "Shift+Tab" : "Tab");
    Press(shift ? std::vector<WORD>{VK_SHIFT, VK_TAB} : std::vector<WORD>{VK_TAB});
    HWND want = control(next);
    WaitFor([&] { return FocusOf(program_.threadId()) == want; });
    HWND focus = FocusOf(program_.threadId());
    EXPECT_EQ(focus, want) << "focus on '" << WindowText(focus) << "'";
  }
}

// Enter and Space press the button that has the focus, as in a dialog: each opens that button's
// Open dialog; cancelled, it gives the focus back to the button.
TEST_F(EndToEndStart, EnterAndSpacePressTheFocusedButton) {
  ASSERT_TRUE(Foreground()) << "keys go to the foreground window";
  const struct {
    const char* name;
    bool tab;  // first Tab, to the other button
    WORD key;
    Control focus;
    const char* fileType;
  } steps[] = {
      {"Enter on Command2", false, VK_RETURN, kCommand2, "FSX Executable (FSX.EXE)"},
      {"Space on Command2", false, VK_SPACE, kCommand2, "FSX Executable (FSX.EXE)"},
      {"Enter on Command1", true, VK_RETURN, kCommand1, "FS9 Executable (FS9.EXE)"},
      {"Space on Command1", false, VK_SPACE, kCommand1, "FS9 Executable (FS9.EXE)"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.tab) {
      Press({VK_TAB});
    }
    HWND want = control(step.focus);
    WaitFor([&] { return FocusOf(program_.threadId()) == want; });
    ASSERT_EQ(FocusOf(program_.threadId()), want) << "focus before the key";
    Press({step.key});
    HWND dialog = ShownDialog(step.fileType);
    ASSERT_NE(dialog, nullptr) << "no Open dialog";
    ASSERT_TRUE(kwtest::CancelDialog(dialog)) << "Cancel not found";
    ASSERT_TRUE(kwtest::WaitForGone(dialog)) << "the dialog did not close";
    ExpectUntouched();
    ASSERT_TRUE(Foreground()) << "the window is not in front again";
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
  const char* closing;  // what follows a folder other than a drive root in the value
  const char* suffix;   // of the message, after the value
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row kRows[] = {
    {"FSX", kCommand2, "FSX Executable (FSX.EXE)", "FSX.EXE", kFsxKey, "SetupPath", "\\",
     " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
     "Simulator\\10.0\\SetupPath!"},
    {"FS9", kCommand1, "FS9 Executable (FS9.EXE)", "FS9.EXE", kFs9Key, "EXE Path", "",
     " successfully added to HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft Games\\Flight "
     "Simulator\\9.0\\EXE Path!"},
};

// A file made where no scratch folder can hold it, such as the root of a drive, and removed
// at the end. A file of that name that was there before is left alone and reported.
class ScratchFile {
 public:
  explicit ScratchFile(std::string path) : path_(std::move(path)) {
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    error_ = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    }
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() {
    if (error_ == ERROR_SUCCESS) {
      DeleteFileA(path_.c_str());
    }
  }
  [[nodiscard]] const std::string& path() const { return path_; }
  // CreateFileA's error, ERROR_SUCCESS once the file is made.
  [[nodiscard]] DWORD error() const { return error_; }

 private:
  std::string path_;
  DWORD error_;
};

class Repairing : public EndToEnd {
 protected:
  // Confirms `chosen` in `dialog`; then the success message with `value`, the value, OK and
  // the end of the program.
  void ExpectSuccess(const Row& row, HWND dialog, const std::string& chosen,
                     const std::string& value) {
    ASSERT_TRUE(kwtest::TypeFileNameAndConfirm(dialog, chosen)) << "file-name box or OK not found";
    HWND box = kwtest::WaitForWindow(program_.pid(), "#32770", kCaption);
    ASSERT_NE(box, nullptr) << "no message box captioned " << kCaption;
    EXPECT_EQ(kwtest::MessageBoxText(box), value + row.suffix);
    EXPECT_EQ(kwtest::MessageBoxOffers(box), "OK; no icon");

    // Written before the message is shown, as REG_SZ in the 32-bit view only. Wine's
    // RegSetValueExA adds the closing NUL itself, whatever the program passes; the unit tests
    // of the registry room show that the program passes it.
    DWORD type = 0;
    std::string text;
    ASSERT_EQ(kwtest::ReadText(row.key, row.value, KEY_WOW64_32KEY, &type, &text), ERROR_SUCCESS)
        << row.key << "\\" << row.value;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << "type";
    EXPECT_EQ(text, value);
    ExpectNothingWritten(row.key);
    EXPECT_EQ(ExitCode(0), STILL_ACTIVE) << "the program ended before the message was closed";

    kwtest::Click(GetDlgItem(box, IDOK));
    EXPECT_EQ(ExitCode(), 0u) << "exit code after OK (" << STILL_ACTIVE << ": still running)";
  }

  // Confirms `chosen` in `dialog`; then the long-name message, OK, and the window stays with
  // nothing written.
  void ExpectRefusedAsTooLong(HWND dialog, const std::string& chosen) {
    ASSERT_TRUE(kwtest::TypeFileNameAndConfirm(dialog, chosen)) << "file-name box or OK not found";
    HWND box = kwtest::WaitForWindow(program_.pid(), "#32770", kCaption);
    ASSERT_NE(box, nullptr) << "no message box captioned " << kCaption << "; exit code "
                            << ExitCode(0) << " (" << STILL_ACTIVE << ": still running)";
    EXPECT_EQ(kwtest::MessageBoxText(box),
              "The full name of the file you chose is too long for Flight Simulator and its "
              "add-ons, which take names of up to 259 characters (fewer where your system's code "
              "page uses two bytes for a character), so nothing was written. Move Flight "
              "Simulator to a folder with a shorter name, and try again.");
    EXPECT_EQ(kwtest::MessageBoxOffers(box), "OK; no icon");
    ExpectNothingWritten();
    kwtest::Click(GetDlgItem(box, IDOK));
    ASSERT_TRUE(kwtest::WaitForGone(box)) << "the message box did not close";
    ExpectUntouched();
  }
};

class EndToEndRepair : public Repairing, public ::testing::WithParamInterface<Row> {};

// In the root of a drive, both values keep the root's backslash: C: alone is a folder of its
// own, the current one on drive C. The C: drive is that of the throwaway Wine prefix.
TEST_P(EndToEndRepair, ExecutableInADriveRootWrittenAndReported) {
  const Row& row = GetParam();
  const ScratchFile exe(std::string("C:\\") + row.exe);
  ASSERT_EQ(exe.error(), static_cast<DWORD>(ERROR_SUCCESS))
      << "CreateFileA(" << exe.path() << ", CREATE_NEW); " << ERROR_FILE_EXISTS
      << ": it was there already and is left alone";
  HWND dialog = OpenDialog(row.button, row.fileType);
  ASSERT_NE(dialog, nullptr);
  ExpectSuccess(row, dialog, exe.path(), "C:\\");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndRepair, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Folders named in other scripts, one beside a folder whose name looks alike, and names typed
// in forms that the file system resolves: the value is the folder by the name that the file
// system gives it. The prefixes of these tests have a Western ANSI code page (1252); the
// program's own is UTF-8.
struct NameCase {
  const char* name;
  const Row& row;
  const char* folder;   // holds the executable; below the scratch folder, in UTF-8
  const char* besides;  // a folder with the same executable beside it, or null
  const char* typed;    // %D: the scratch folder, %S: the short (8.3) form of `folder`
  const char* value;    // below the scratch folder
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"Cyrillic", kRows[0], "Игры\\FSX", nullptr, "%D\\Игры\\FSX\\FSX.EXE", "Игры\\FSX\\"},
    {"Greek", kRows[1], "Πτήσεις", nullptr, "%D\\Πτήσεις\\FS9.EXE", "Πτήσεις"},
    {"BesideALookAlike", kRows[0], "Łódź", "Lódz", "%D\\Łódź\\FSX.EXE", "Łódź\\"},
    // Typed with the drive alone: relative to the current folder on that drive, the program's.
    {"DriveRelative", kRows[0], "Sims X", nullptr, "C:..\\Sims X\\FSX.EXE", "Sims X\\"},
    {"ShortName", kRows[1], "Sims Ninety\\Flight Simulator 9", nullptr, "%S\\FS9.EXE",
     "Sims Ninety\\Flight Simulator 9"},
    {"TrailingDot", kRows[1], "Sims 9\\Flight Simulator 9", nullptr,
     "%D\\Sims 9.\\Flight Simulator 9\\FS9.EXE", "Sims 9\\Flight Simulator 9"},
};

class EndToEndName : public Repairing, public ::testing::WithParamInterface<NameCase> {
 protected:
  EndToEndName() { startFolder_ = dir_.AddFolder("start"); }
  kwtest::ScratchDir dir_{"keelwright-e2e-names"};  // made before the program starts
};

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_P(EndToEndName, FolderWrittenAndReportedByItsOwnName) {
  const NameCase& c = GetParam();
  const std::string folder = dir_.AddFolder(c.folder);
  dir_.AddFile(std::string(c.folder) + "\\" + c.row.exe);
  if (c.besides != nullptr) {
    dir_.AddFolder(c.besides);
    dir_.AddFile(std::string(c.besides) + "\\" + c.row.exe);
  }
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(kwtest::Wide(folder).c_str(), shortName, MAX_PATH), 0u)
      << GetLastError();
  const std::string typed =
      Replaced(Replaced(c.typed, "%D", dir_.path()), "%S", kwtest::Utf8(shortName));
  HWND dialog = OpenDialog(c.row.button, c.row.fileType);
  ASSERT_NE(dialog, nullptr);
  ExpectSuccess(c.row, dialog, typed, dir_.path() + "\\" + c.value);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndName, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Open dialog has no owner: a click while the first one is open runs a second handler with
// a dialog of its own; cancelled, it leaves no trace, and the first goes on with its own row.
TEST_F(EndToEndRepair, SecondClickWhileTheDialogIsOpen) {
  kwtest::ScratchDir dir("keelwright-e2e-both");
  const std::string exe = dir.AddFile("FSX.EXE");
  HWND first = OpenDialog(kCommand2, kRows[0].fileType);
  ASSERT_NE(first, nullptr);
  HWND second = OpenDialog(kCommand1, kRows[1].fileType, first);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(kwtest::CancelDialog(second)) << "Cancel not found";
  ASSERT_TRUE(kwtest::WaitForGone(second)) << "the second dialog did not close";
  ExpectUntouched(2);  // the window and the first dialog
  ExpectSuccess(kRows[0], first, exe, dir.path() + kRows[0].closing);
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

// A file whose full name is longer than the simulators' readers hold (260 characters or more):
// the program says so, writes nothing and stays for another try. It is typed in its short (8.3)
// form, which the program resolves to the long one: Wine's Open dialog (8 and 10 alike) joins
// a name typed into it in buffers of MAX_PATH characters, which a name of 260 or more overruns,
// and Wine 10's 32-bit dialog crashes on it before it hands the name over.
TEST_F(EndToEndRepair, AFileWhoseFullNameIsTooLongIsRefusedWithAMessage) {
  const kwtest::ScratchDir dir("keelwright-e2e-long");
  ASSERT_TRUE(dir.ours()) << dir.path() << " was there already";
  const std::string folder = dir.path() + "\\" + std::string(260 - dir.path().size() - 1 - 8, 'L');
  kwtest::LongPaths made;
  ASSERT_TRUE(made.AddWithFsx(folder)) << folder << ": error " << GetLastError();
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(kwtest::Wide(folder).c_str(), shortName, MAX_PATH), 0u)
      << GetLastError();
  ASSERT_LT(wcslen(shortName) + 8, 200u) << "no short name: " << kwtest::Utf8(shortName);
  HWND dialog = OpenDialog(kCommand2, kRows[0].fileType);
  ASSERT_NE(dialog, nullptr);
  ExpectRefusedAsTooLong(dialog, kwtest::Utf8(shortName) + "\\FSX.EXE");
}

// On a Japanese system, whose ANSI code page 932 takes two bytes for a Japanese character, the
// simulators' ANSI readers hold the value in MAX_PATH bytes: a file whose full name has 260
// bytes there is refused, one of 259 written, though both are far shorter in UTF-16 characters.
// Wine takes the system's language from the Unix locale that a program starts from Unix with,
// and hands it to the programs that it starts: the CTest entry win.EndToEndJapanese starts this
// test program in the locale ja_JP.UTF-8, which promises the code page; elsewhere the test is
// skipped.
class EndToEndJapanese : public Repairing {
 protected:
  void SetUp() override {
    DWORD codePage = 0;
    GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                   reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(WCHAR));
    if (codePage != 932) {
      const char* locale = std::getenv("LC_ALL");
      ASSERT_TRUE(locale == nullptr || std::string(locale) != "ja_JP.UTF-8")
          << "started in the locale ja_JP.UTF-8, yet the system's code page is " << codePage
          << " (is the locale installed? locale -a lists it)";
      GTEST_SKIP() << "the system's code page is " << codePage << ", not 932: run as CTest's "
                   << "win.EndToEndJapanese, in the locale ja_JP.UTF-8";
    }
    Repairing::SetUp();
  }
  // A folder in `dir_` whose FSX.EXE has a full name of `bytes` bytes in code page 932: of
  // characters 飛 (two bytes each), and an 'a' where one byte is left over, in folders of 50
  // characters at most (150 bytes in UTF-8, the form of the Unix file names, whose limit is 255).
  [[nodiscard]] std::string FolderOf(std::size_t bytes) const {
    std::size_t left = bytes - dir_.path().size() - 1 - 8;
    std::string name;
    for (int run = 0; left > 0; ++run) {
      if (run == 50 && left >= 2) {
        name += '\\';
        left -= 1;
        run = -1;
      } else {
        name += left >= 2 ? "\xE9\xA3\x9B" : "a";  // 飛
        left -= left >= 2 ? 2 : 1;
      }
    }
    return dir_.path() + "\\" + name;
  }
  kwtest::ScratchDir dir_{"keelwright-e2e-ja"};
};

TEST_F(EndToEndJapanese, AFullNameIsCountedInTheBytesOfTheSystemsCodePage) {
  ASSERT_TRUE(dir_.ours()) << dir_.path() << " was there already";
  kwtest::LongPaths made;
  const std::string over = FolderOf(260);
  const std::string fits = FolderOf(259);
  for (const std::string& folder : {over, fits}) {
    ASSERT_TRUE(made.AddWithFsx(folder)) << folder << ": error " << GetLastError();
    ASSERT_LT(kwtest::Wide(folder).size(), 160u) << "in UTF-16 the name is far from too long";
  }
  HWND dialog = OpenDialog(kCommand2, kRows[0].fileType);
  ASSERT_NE(dialog, nullptr);
  {
    SCOPED_TRACE("260 bytes");
    ExpectRefusedAsTooLong(dialog, over + "\\FSX.EXE");
  }
  dialog = OpenDialog(kCommand2, kRows[0].fileType);
  ASSERT_NE(dialog, nullptr);
  SCOPED_TRACE("259 bytes");
  ExpectSuccess(kRows[0], dialog, fits + "\\FSX.EXE", fits + "\\");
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
  ASSERT_TRUE(Foreground()) << "the click goes to the foreground window";

  const RECT link = ScreenRect(control(kLabel2));
  SetCursorPos(link.right - 2, link.bottom - 2);  // the link's empty part, as from the mouse
  INPUT click{INPUT_MOUSE, {}};
  click.mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP;
  SendInput(1, &click, sizeof click);
  // Which process opens it, the desktop's shell or the program, is for elevated_wintest.cpp.
  const auto openings = recorder.Openings();
  ASSERT_EQ(openings.size(), 1u) << "times the address was opened";
  EXPECT_EQ(openings[0].address, "http://corvane.test/") << "address opened";
  ExpectUntouched();
  // Opened once, not once more later: nothing more by the time the program has ended.
  PostMessageA(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(), 0u) << "exit code (" << STILL_ACTIVE << ": still running)";
  const auto later = recorder.Remaining();
  EXPECT_EQ(later.size(), 0u) << "times the address was opened later, the first: "
                              << (later.empty() ? "" : later[0].address);
}

// ---- DPI and the common controls ---------------------------------------------------------
//
// The window keeps its twips on a monitor of any DPI, and its controls are those of the common
// controls' version 6, which follow the system's visual style. Wine 8 gives every window the
// system DPI (LogPixels, read when a process starts), Wine 10 that of its monitor (LogPixels when
// the desktop started); both draw each frame at the system DPI and never send WM_DPICHANGED or
// WM_GETDPISCALEDSIZE: the tests send the two messages as Windows sends them when the window
// moves to a monitor of another DPI, and start the program once on a desktop that started at
// 144 DPI. A new
// Wine 8 prefix has a visual style, its "Light" theme; with the theme switched off the program is
// seen once more on a classic desktop.

constexpr UINT kWmGetDpiScaledSize = 0x02E4;  // WM_GETDPISCALEDSIZE, Windows 10 1703

struct Twips {
  int left, top, width, height;
};

constexpr Twips kClient{0, 0, 7500, 3555};
// Each control's place, in the order of creation.
constexpr Twips kPlaces[kControlCount] = {{2670, 1935, 2115, 465},
                                          {2670, 2565, 2115, 465},
                                          {5910, 3285, 1575, 240},
                                          {30, 60, 7425, 1830}};

int Pixels(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

// Where `actual` (left, top, width and height) is off `twips` at `dpi`, as "width 750 (expected
// 748.5)"; empty when every part is within a pixel. At 96 DPI, where a pixel is 15 twips and
// every place here a whole number of pixels, a part is off unless it is exact.
std::string OffItsTwips(const RECT& actual, const Twips& twips, int dpi) {
  const struct {
    const char* name;
    LONG pixels;
    int twips;
  } parts[] = {{"left", actual.left, twips.left},
               {"top", actual.top, twips.top},
               {"width", actual.right - actual.left, twips.width},
               {"height", actual.bottom - actual.top, twips.height}};
  std::string off;
  for (const auto& part : parts) {
    const double expected = part.twips * dpi / 1440.0;
    if (std::abs(part.pixels - expected) > (dpi == 96 ? 0.0 : 1.0)) {
      off += std::string(off.empty() ? "" : ", ") + part.name + " " + std::to_string(part.pixels) +
             " (expected " + std::to_string(expected) + ")";
    }
  }
  return off;
}

// Each control's text and colours, as at start; its place is in kPlaces.
std::vector<Shown> Looks() {
  constexpr UINT kButtonText = DT_SINGLELINE;
  constexpr UINT kLabelText = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS;
  return {
      {"Command2", "Repair FSX Registry Path", false, GetSysColor(COLOR_BTNTEXT), kButtonText, 4},
      {"Command1", "Repair FS9 Registry Path", false, GetSysColor(COLOR_BTNTEXT), kButtonText, 4},
      {"Label2", kLinkCaption, true, RGB(0, 0, 255), kLabelText, 0},
      {"Label1", kHelpText, false, GetSysColor(COLOR_WINDOWTEXT), kLabelText, 0},
  };
}

// A value in the program's memory, for a message that carries a pointer to it. Wine passes the
// lParam of WM_DPICHANGED and WM_GETDPISCALEDSIZE to another process as it is, without what it
// points to, so the test puts the RECT or SIZE where the program can read and write it.
template <typename T>
class InProgram {
 public:
  InProgram(HANDLE process, const T& value)
      : process_(process),
        at_(VirtualAllocEx(process, nullptr, sizeof(T), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
    EXPECT_NE(at_, nullptr) << "VirtualAllocEx: error " << GetLastError();
    EXPECT_TRUE(at_ != nullptr && WriteProcessMemory(process_, at_, &value, sizeof value, nullptr))
        << "WriteProcessMemory: error " << GetLastError();
  }
  InProgram(const InProgram&) = delete;
  InProgram& operator=(const InProgram&) = delete;
  ~InProgram() {
    if (at_ != nullptr) {
      VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    }
  }
  [[nodiscard]] LPARAM address() const { return reinterpret_cast<LPARAM>(at_); }
  [[nodiscard]] T value() const {
    T value{};
    EXPECT_TRUE(ReadProcessMemory(process_, at_, &value, sizeof value, nullptr))
        << "ReadProcessMemory: error " << GetLastError();
    return value;
  }

 private:
  HANDLE process_;
  void* at_;
};

// A value under HKEY_CURRENT_USER, set for as long as the object lives and then put back as it
// was, or removed when there was none.
class UserValue {
 public:
  UserValue(const char* key, const char* name, DWORD type, const void* data, DWORD size)
      : key_(key), name_(name) {
    BYTE old[256];
    DWORD oldSize = sizeof old;
    had_ = RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &oldType_, old,
                        &oldSize) == ERROR_SUCCESS;
    old_.assign(old, old + (had_ ? oldSize : 0));
    const LONG status = RegSetKeyValueA(HKEY_CURRENT_USER, key, name, type, data, size);
    EXPECT_EQ(status, ERROR_SUCCESS) << "setting " << key << "\\" << name << ": " << status;
  }
  UserValue(const UserValue&) = delete;
  UserValue& operator=(const UserValue&) = delete;
  ~UserValue() {
    const LONG status = had_ ? RegSetKeyValueA(HKEY_CURRENT_USER, key_, name_, oldType_,
                                               old_.data(), static_cast<DWORD>(old_.size()))
                             : RegDeleteKeyValueA(HKEY_CURRENT_USER, key_, name_);
    EXPECT_EQ(status, ERROR_SUCCESS) << "putting " << key_ << "\\" << name_ << " back: " << status;
  }

 private:
  const char* key_;
  const char* name_;
  bool had_ = false;
  DWORD oldType_ = 0;
  std::vector<BYTE> old_;
};

DWORD Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The pixels of `image` at which `fits(x, y, pixel)` does not hold, as "17 pixels, the first at
// (3,5): 0xffffff"; empty when there are none.
std::string StrayPixels(const Image& image,
                        const std::function<bool(LONG x, LONG y, DWORD pixel)>& fits) {
  std::size_t stray = 0;
  std::string first;
  for (LONG y = 0; y < image.size.cy; ++y) {
    for (LONG x = 0; x < image.size.cx; ++x) {
      const DWORD pixel = image.pixels[static_cast<std::size_t>(y) * image.size.cx + x] & 0xFFFFFF;
      if (!fits(x, y, pixel) && stray++ == 0) {
        char text[64];
        std::snprintf(text, sizeof text, " the first at (%ld,%ld): 0x%06lx", x, y,
                      static_cast<unsigned long>(pixel));
        first = text;
      }
    }
  }
  return stray == 0 ? "" : std::to_string(stray) + " pixels," + first;
}

// How the push button `button` on the screen differs from one that `draw` draws here at its
// size over the button face, leaving out the pixels of its text, of colour `text`.
std::string FrameDifference(HWND button, COLORREF text,
                            const std::function<void(HDC, RECT*)>& draw) {
  const RECT screen = ScreenRect(button);
  const SIZE size{screen.right - screen.left, screen.bottom - screen.top};
  const Image drawn = Paint(size, [&](HDC dc) {
    RECT box{0, 0, size.cx, size.cy};
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    draw(dc, &box);
  });
  return StrayPixels(CaptureScreen(screen), [&](LONG x, LONG y, DWORD pixel) {
    return pixel == Rgb(text) ||
           pixel == (drawn.pixels[static_cast<std::size_t>(y) * size.cx + x] & 0xFFFFFF);
  });
}

class EndToEndDpi : public EndToEnd {
 protected:
  // A control's place, frame included, in the window's client area.
  [[nodiscard]] RECT PlaceOf(HWND c) const {
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  // The client area's pixels outside the buttons that are neither the button face nor the text
  // colour of the label that they lie in: a label in a box of another colour, say.
  [[nodiscard]] std::string BackgroundDifference(const std::vector<Shown>& looks) const {
    RECT places[kControlCount];
    for (int i = 0; i < kControlCount; ++i) {
      places[i] = PlaceOf(controls_[i]);
    }
    const DWORD face = Rgb(GetSysColor(COLOR_BTNFACE));
    return StrayPixels(CaptureScreen(ScreenRect(window_)), [&](LONG x, LONG y, DWORD pixel) {
      bool fits = pixel == face;
      for (int i = 0; i < kControlCount && !fits; ++i) {
        const bool button = i == kCommand1 || i == kCommand2;
        fits = PtInRect(&places[i], POINT{x, y}) && (button || pixel == Rgb(looks[i].colour));
      }
      return fits;
    });
  }

  // How Command1, with neither the focus nor the mouse, differs from a push button of the
  // system's visual style or, without one (`styled_` false), of the classic look.
  [[nodiscard]] std::string ButtonStyleDifference() const {
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    if (!styled_) {
      return FrameDifference(control(kCommand1), text, [](HDC dc, RECT* box) {
        DrawFrameControl(dc, box, DFC_BUTTON, DFCS_BUTTONPUSH);
      });
    }
    HTHEME theme = OpenThemeData(nullptr, L"Button");
    if (theme == nullptr) {
      return "no visual style to draw a button in here";
    }
    std::string difference = FrameDifference(control(kCommand1), text, [&](HDC dc, RECT* box) {
      DrawThemeBackground(theme, dc, BP_PUSHBUTTON, PBS_NORMAL, box, nullptr);
    });
    CloseThemeData(theme);
    return difference;
  }

  // At `dpi`: the client area of 7500 x 3555 twips and each control at its twips, within a
  // pixel; the texts and the focus as at start; the window's and the labels' background in the
  // button face; each text as drawn here in the font at `dpi`; and the buttons in the style of
  // the desktop.
  void ExpectLaidOutAt(int dpi) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    ASSERT_TRUE(Idle()) << "the program did not come back to its message loop";
    PointerAt(OverTheWindow());  // off the buttons, which light up under the mouse
    UpdateWindow(window_);       // paints now what the program has left to paint, and nothing else
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(OffItsTwips(client, kClient, dpi), "") << "client area " << Describe(client);
    const std::vector<Shown> looks = Looks();
    for (int i = 0; i < kControlCount; ++i) {
      const Shown& look = looks[i];
      SCOPED_TRACE(look.name);
      EXPECT_EQ(WindowText(controls_[i]), look.text);
      const RECT place = PlaceOf(controls_[i]);
      EXPECT_EQ(OffItsTwips(place, kPlaces[i], dpi), "") << Describe(place);
      std::string difference;
      WaitFor([&] {
        difference = TextDifference(controls_[i], look, dpi);
        return difference.empty();
      });
      EXPECT_EQ(difference, "");
    }
    std::string stray;
    WaitFor([&] {
      stray = BackgroundDifference(looks);
      return stray.empty();
    });
    EXPECT_EQ(stray, "") << "background";
    std::string frame;
    WaitFor([&] {
      frame = ButtonStyleDifference();
      return frame.empty();
    });
    EXPECT_EQ(frame, "") << "Command1 against a push button of the "
                         << (styled_ ? "visual style" : "classic look");
    HWND focus = FocusOf(program_.threadId());
    EXPECT_EQ(focus, control(kCommand2)) << "focus on '" << WindowText(focus) << "'";
  }

  // Moves the mouse to `at` (screen) through the system's input and waits until the pointer
  // that the program shows there is one that `wanted` takes, the same on two reads; returns it.
  // A move is queued for the program before the first WM_NULL, which the program takes before
  // its input, so it has handled the move once it has answered the second; under Wine the move
  // comes back through the X server a moment later, whose echo of an earlier move can also put
  // the mouse back there: the mouse is moved again until it stays.
  HCURSOR PointerAt(POINT at, const std::function<bool(HCURSOR)>& wanted = nullptr) const {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    HCURSOR shown = nullptr;
    int reads = 0;
    const bool settled = WaitFor([&] {
      GetCursorInfo(&info);
      if (info.ptScreenPos.x != at.x || info.ptScreenPos.y != at.y) {
        INPUT move{INPUT_MOUSE, {}};
        move.mi.dx = MulDiv(at.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
        move.mi.dy = MulDiv(at.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
        move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        SendInput(1, &move, sizeof move);
        reads = 0;
      }
      if (!Idle() || !Idle() || !GetCursorInfo(&info) || info.ptScreenPos.x != at.x ||
          info.ptScreenPos.y != at.y || (wanted && !wanted(info.hCursor))) {
        reads = 0;
        return false;
      }
      reads = info.hCursor == shown ? reads + 1 : 1;
      shown = info.hCursor;
      return reads == 2;
    });
    EXPECT_TRUE(settled) << "the mouse at (" << at.x << "," << at.y << ") is at ("
                         << info.ptScreenPos.x << "," << info.ptScreenPos.y << "), showing "
                         << info.hCursor;
    return info.hCursor;
  }
  [[nodiscard]] static std::function<bool(HCURSOR)> Is(HCURSOR pointer) {
    return [pointer](HCURSOR shown) { return shown == pointer; };
  }
  // Over the empty part of the link, and over the window's background left of the buttons.
  [[nodiscard]] POINT OverTheLink() const {
    const RECT link = ScreenRect(control(kLabel2));
    return {link.right - 2, link.bottom - 2};
  }
  [[nodiscard]] POINT OverTheWindow() const {
    const RECT button = ScreenRect(control(kCommand2));
    return {(ScreenRect(window_).left + button.left) / 2, button.top};
  }

  // Sends `msg` and returns the program's answer once it has handled it.
  LRESULT SendToProgram(UINT msg, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(window_, msg, wParam, lParam, SMTO_NORMAL, kWaitMs, &result), 0)
        << "message 0x" << std::hex << msg << std::dec << ": error " << GetLastError();
    return static_cast<LRESULT>(result);
  }

  // What Windows does when the window moves to a monitor of `dpi`: it asks for the window's
  // size there, which must be that of the client area of 7500 x 3555 twips in the frame of that
  // DPI, and then sends WM_DPICHANGED with the rectangle to take, at `at`, which the window
  // takes. Wine draws the frame at the system DPI whatever the window's DPI, so the rectangle
  // sent has the frame of AdjustWindowRectEx; Windows would suggest the size answered.
  void MoveToMonitorOf(int dpi, POINT at) {
    const auto adjustForDpi = kw::LoadedFunction<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>(
        "user32.dll", "AdjustWindowRectExForDpi");
    ASSERT_NE(adjustForDpi, nullptr) << "no AdjustWindowRectExForDpi";
    const auto style = static_cast<DWORD>(GetWindowLongA(window_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(window_, GWL_EXSTYLE));
    const RECT client{0, 0, Pixels(kClient.width, dpi), Pixels(kClient.height, dpi)};
    RECT frame = client;
    adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
    const InProgram<SIZE> size(program_.process(), SIZE{-1, -1});  // a sentinel
    EXPECT_EQ(SendToProgram(kWmGetDpiScaledSize, static_cast<WPARAM>(dpi), size.address()), TRUE)
        << "WM_GETDPISCALEDSIZE answered";
    const SIZE answered = size.value();
    EXPECT_TRUE(answered.cx == frame.right - frame.left && answered.cy == frame.bottom - frame.top)
        << "size at that DPI " << answered.cx << " x " << answered.cy << ", expected "
        << Describe(frame);

    RECT suggested = client;
    AdjustWindowRectEx(&suggested, style, FALSE, exStyle);
    OffsetRect(&suggested, at.x - suggested.left, at.y - suggested.top);
    const InProgram<RECT> rect(program_.process(), suggested);
    SendToProgram(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), rect.address());
    RECT taken{};
    GetWindowRect(window_, &taken);
    EXPECT_TRUE(EqualRect(&taken, &suggested))
        << "window " << Describe(taken) << ", suggested " << Describe(suggested);
  }

  bool styled_ = true;  // the desktop has a visual style
};

// The manifest reached the system: the window is per-monitor DPI aware, and its buttons and
// labels are not the system's own classes of their names but those that the common controls of
// version 6 register: user32 has loaded them from the side-by-side store, though the program
// does not import them.
TEST_F(EndToEndDpi, PerMonitorAwareWithTheCommonControlsOfVersion6) {
  using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using GetAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto context = kw::LoadedFunction<GetContext>("user32.dll", "GetWindowDpiAwarenessContext");
  const auto awareness =
      kw::LoadedFunction<GetAwareness>("user32.dll", "GetAwarenessFromDpiAwarenessContext");
  ASSERT_TRUE(context != nullptr && awareness != nullptr) << "no DPI awareness functions";
  // Wine keeps the awareness of a window, not the version of the per-monitor kind.
  EXPECT_EQ(awareness(context(window_)), DPI_AWARENESS_PER_MONITOR_AWARE)
      << "0 unaware, 1 system DPI, 2 per monitor";

  std::vector<std::string> loaded;
  HMODULE modules[256] = {};
  DWORD bytes = 0;
  ASSERT_TRUE(EnumProcessModules(program_.process(), modules, sizeof modules, &bytes))
      << "EnumProcessModules: error " << GetLastError();
  for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < std::size(modules); ++i) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameExA(program_.process(), modules[i], path, MAX_PATH);
    loaded.emplace_back(path, n);
    std::transform(loaded.back().begin(), loaded.back().end(), loaded.back().begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  const auto v6 = std::find_if(loaded.begin(), loaded.end(), [](const std::string& path) {
    return path.find("\\winsxs\\") != std::string::npos &&
           path.find("microsoft.windows.common-controls_6595b64144ccf1df_6.") !=
               std::string::npos &&
           path.ends_with("\\comctl32.dll");
  });
  std::string list;
  for (const std::string& path : loaded) {
    list += "\n  " + path;
  }
  EXPECT_NE(v6, loaded.end()) << "no comctl32.dll of version 6 among the modules:" << list;

  for (int i = 0; i < kControlCount; ++i) {
    const std::string name = kwtest::ClassName(controls_[i]);
    SCOPED_TRACE(name);
    // This test program asks for no common controls of its own: its classes are the system's.
    WNDCLASSEXA own{};
    own.cbSize = sizeof own;
    const ATOM system = static_cast<ATOM>(GetClassInfoExA(nullptr, name.c_str(), &own));
    const auto atom = static_cast<ATOM>(GetClassLongPtrA(controls_[i], GCW_ATOM));
    EXPECT_TRUE(system != 0 && atom != 0 && atom != system)
        << std::hex << "class atom 0x" << atom << ", the system's own " << name << " 0x" << system;
  }
}

// The program started at a system DPI, with or without the desktop's visual style, and then
// moved to monitors of other DPIs, as Windows tells a per-monitor window: asked for its size at
// the new DPI first, then told the DPI and the rectangle to take. At start the window is centred
// on the work area with a fixed frame that can be minimised; at every DPI it is laid out as
// ExpectLaidOutAt says, and the pointer is the hand over the link and the arrow beside it.
struct DpiCase {
  const char* name;
  DWORD start;  // the system DPI when the program starts
  bool styled;  // Wine's theme on, else a classic desktop
  std::vector<int> moves;
};

void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.name; }

const DpiCase kDpiCases[] = {
    {"At96MovedTo144And96And120", 96, true, {144, 96, 120}},
    {"At144", 144, true, {}},
    {"ClassicAt96MovedTo144", 96, false, {144}},
};

// Wine reads ThemeActive when a process starts: it is set before the program starts, and this
// test process keeps the theme. The system DPI is LogPixels when a process starts, and Wine 10
// gives a monitor the DPI that LogPixels had when its desktop started, so a start at another
// DPI is had from a session whose desktop started at that DPI: make test runs the row At144
// (its own CTest entry, win.EndToEndAt144) in one (scripts/test.sh), and every other row at 96.
// The session promises the DPI that its desktop started at (KW_SESSION_DPI), as it promises
// the desktop's shell: a desktop at another DPI fails every row, and a row that starts at
// another DPI than the promised one is a skip.
class EndToEndDpiAndStyle : public EndToEndDpi, public ::testing::WithParamInterface<DpiCase> {
 protected:
  EndToEndDpiAndStyle() {
    styled_ = GetParam().styled;
    if (!styled_) {
      themeActive_.emplace("Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager",
                           "ThemeActive", REG_SZ, "0", 2);
    }
  }
  std::optional<UserValue> themeActive_;
};

// The system DPI of this session, as this process started with it.
int SessionDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The DPI that the session's desktop started at, as the session promises it (KW_SESSION_DPI,
// scripts/wine-session.sh: 96 in a new session, then that of each start anew); 0 where none.
int PromisedDpi() {
  const char* promised = std::getenv("KW_SESSION_DPI");
  return promised != nullptr ? std::atoi(promised) : 0;
}

// The primary monitor's DPI (GetDpiForMonitor, effective): Wine 10 gives it the DPI that
// LogPixels had when the desktop started, Wine 8 the system DPI. 0 when it cannot be read.
int MonitorDpi() {
  static const kw::SystemDll shcore("shcore.dll");
  using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  const auto get = shcore.Find<GetDpiForMonitor>("GetDpiForMonitor");
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT x = 0;
  UINT y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  return get != nullptr && SUCCEEDED(get(primary, kEffectiveDpi, &x, &y)) ? static_cast<int>(y) : 0;
}

TEST_P(EndToEndDpiAndStyle, LaidOutAtStartAndAtEveryDpi) {
  const DpiCase& c = GetParam();
  const int promised = PromisedDpi();
  ASSERT_EQ(SessionDpi(), promised)
      << "the system DPI, against the DPI that the session promises (KW_SESSION_DPI; 0: none)";
  ASSERT_EQ(MonitorDpi(), promised) << "the primary monitor's DPI, against the promised one";
  if (static_cast<int>(c.start) != promised) {
    GTEST_SKIP() << "the start at a system DPI of " << c.start << ": this session's desktop "
                 << "started at " << promised << " (make test runs the row in a session "
                 << "whose desktop starts at " << c.start << ")";
  }
  ASSERT_TRUE(kwtest::PerMonitorAware()) << "unaware, this process would see the window scaled";
  const LONG style = GetWindowLongA(window_, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_MAXIMIZEBOX),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
      << std::hex << "style 0x" << style;
  ExpectCentredOnTheWorkArea(window_);
  ASSERT_TRUE(Foreground()) << "the pointer is that of the foreground window";
  ExpectLaidOutAt(static_cast<int>(c.start));
  SaveBmp(CaptureScreen(ScreenRect(window_)), std::string("endtoend-") + c.name + ".bmp");
  const HCURSOR arrow = PointerAt(OverTheWindow());
  const HCURSOR hand = PointerAt(OverTheLink(), [&](HCURSOR shown) { return shown != arrow; });
  ASSERT_NE(hand, arrow) << "the pointer over the link is that of the window";
  int step = 0;
  for (const int dpi : c.moves) {
    SCOPED_TRACE("to " + std::to_string(dpi) + " DPI");
    ++step;
    MoveToMonitorOf(dpi, POINT{16 * step, 16 * step});
    ExpectLaidOutAt(dpi);
    EXPECT_EQ(PointerAt(OverTheLink(), Is(hand)), hand) << "the pointer over the link";
    EXPECT_EQ(PointerAt(OverTheWindow(), Is(arrow)), arrow) << "the pointer beside the buttons";
  }
  ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndDpiAndStyle, ::testing::ValuesIn(kDpiCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
