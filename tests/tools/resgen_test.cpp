// The resource generator (native build only): the committed files in app/res still match the
// art they are drawn from, and art that breaks a rule is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "resgen.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh folder under the temporary folder, removed with its files at the end.
class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() / ("kw-resgen-" + std::to_string(std::random_device{}()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ResgenCommitted, FilesInAppResAreWhatTheArtGives) {
  TempDir out;
  const std::string command = std::string("\"") + KW_RESGEN_EXE +
                              "\" \"" KW_SOURCE_DIR "/tools\" \"" + out.path().string() +
                              "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(out.path())) {
    ++files;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string fresh = ReadFile(entry.path());
    const std::string committed = ReadFile(fs::path(KW_SOURCE_DIR) / "app" / "res" / name);
    ASSERT_EQ(committed.size(), fresh.size()) << "app/res/" << name << " against a fresh run";
    const auto first = std::mismatch(fresh.begin(), fresh.end(), committed.begin()).first;
    EXPECT_EQ(first - fresh.begin(), fresh.end() - fresh.begin())
        << "offset of the first byte that differs (the size when none does); regenerate with "
           "kw_resgen (see tools/CMakeLists.txt)";
  }
  EXPECT_EQ(files, 4) << "keelwright.ico, icon_image.bin, icon_group.bin, hand.cur";
}

// Art of kSize lines, each `width` characters of `fill`, with `red` '#' pixels in reading order.
std::string Art(int red, int lines = kwtools::kSize, int width = kwtools::kSize) {
  std::string text;
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < width; ++x) text += (y * width + x < red) ? '#' : '.';
    text += '\n';
  }
  return text;
}

TEST(ResgenArt, RefusesArtOfTheWrongShapeOrAlphabet) {
  std::string tab = Art(0);
  tab[40] = '\t';
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"31 lines", Art(0, 31), "31 lines, not 32"},
      {"33 lines", Art(0, 33), "line 33: more than 32 lines"},
      {"a line of 31", Art(0, 32, 31), "line 1: 31 characters, not 32"},
      {"a line of 33", Art(0, 32, 33), "line 1: 33 characters, not 32"},
      {"an empty line at the end", Art(0) + "\n", "line 33: more than 32 lines"},
      {"a tab", tab, "line 2, column 8: character '\t'"},
      {"nothing", "", "0 lines, not 32"},
  };
  for (const auto& c : cases) {
    std::string message = "(accepted)";
    try {
      kwtools::ParseArt(c.text, "#.");
    } catch (const kwtools::ArtError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos)
        << c.what << ": expected \"" << c.message << "\", got \"" << message << "\"";
  }
}

TEST(ResgenArt, ReadsWindowsLineEndingsAlike) {
  std::string crlf;
  for (char c : Art(285)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(kwtools::ParseArt(crlf, "#."), kwtools::ParseArt(Art(285), "#."));
}

TEST(ResgenIcon, RefusesAnyRedCountBut285) {
  for (int red : {0, 284, 285, 286, 1024}) {
    std::string message = "(accepted)";
    try {
      kwtools::IconImage(kwtools::ParseArt(Art(red), "#."));
    } catch (const kwtools::ArtError& e) {
      message = e.what();
    }
    const std::string expected =
        red == 285 ? "(accepted)" : "the icon has " + std::to_string(red) + " red pixels, not 285";
    EXPECT_EQ(message, expected) << red << " red pixels";
  }
}

TEST(ResgenCursor, RefusesAHotSpotOffTheHand) {
  const kwtools::Art hand =
      kwtools::ParseArt(ReadFile(fs::path(KW_SOURCE_DIR) / "tools" / kwtools::kHandArtName), "Xo.");
  const struct {
    int x, y;
    const char* message;
  } cases[] = {
      {12, 1, "(accepted)"},
      {0, 0, "hot spot (0, 0) lies on a transparent pixel"},
      {12, 0, "hot spot (12, 0) lies on a transparent pixel"},
      {32, 1, "hot spot (32, 1) lies outside the picture"},
      {12, -1, "hot spot (12, -1) lies outside the picture"},
  };
  for (const auto& c : cases) {
    std::string message = "(accepted)";
    try {
      kwtools::CursorFile(hand, c.x, c.y);
    } catch (const kwtools::ArtError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << "hot spot (" << c.x << ", " << c.y << ")";
  }
}

}  // namespace
