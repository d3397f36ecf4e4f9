// The resource generator (native build only): the committed files in app/res are what kw_resgen
// writes from the art in tools/, and art that breaks a rule is refused with a message naming it.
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

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so a missing
// committed file fails the comparison below with 0 bytes.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ResgenCommitted, FilesInAppResAreWhatTheToolWrites) {
  // The random suffix gives each run a folder of its own under the temporary folder.
  const fs::path out =
      fs::temp_directory_path() / ("kw-resgen-" + std::to_string(std::random_device{}()));
  fs::create_directories(out);
  // The tool takes the art folder and the output folder; its console output goes to /dev/null, so
  // this runs only under a Unix shell.
  const std::string command = std::string("\"") + KW_RESGEN_EXE +
                              "\" \"" KW_SOURCE_DIR "/tools\" \"" + out.string() + "\" > /dev/null";
  const int status = std::system(command.c_str());
  // EXPECT rather than ASSERT, so whatever the tool did write is still compared.
  EXPECT_EQ(status, 0) << command;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    ++files;
    const std::string name = entry.path().filename().string();
    const std::string fresh = ReadFile(entry.path());
    const std::string committed = ReadFile(fs::path(KW_SOURCE_DIR) / "app" / "res" / name);
    // When `fresh` is a prefix of `committed`, differ.first is fresh.end(), so the offset reported
    // is fresh.size().
    const auto differ =
        std::mismatch(fresh.begin(), fresh.end(), committed.begin(), committed.end());
    EXPECT_TRUE(fresh == committed)
        << "app/res/" << name << ": " << committed.size() << " bytes against " << fresh.size()
        << " from a fresh run, first difference at offset " << (differ.first - fresh.begin())
        << "; regenerate with kw_resgen (see tools/CMakeLists.txt)";
  }
  // Only files the tool writes are compared, so this count catches a file it stops or starts
  // writing.
  EXPECT_EQ(files, 4) << "keelwright.ico, icon_image.bin, icon_group.bin, hand.cur";
  fs::remove_all(out);
}

// Icon art of `lines` lines of `width` characters, with `red` '#' pixels in reading order.
std::string Art(int red, int lines = kwtools::kSize, int width = kwtools::kSize) {
  std::string text;
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < width; ++x) {
      text += (y * width) + x < red ? '#' : '.';
    }
    text += '\n';
  }
  return text;
}

TEST(ResgenArt, RefusesArtThatBreaksARule) {
  const std::string hand = ReadFile(fs::path(KW_SOURCE_DIR) / "tools" / kwtools::kHandArtName);
  std::string tab = Art(285);
  tab[40] = '\t';
  std::string crlf;
  for (char c : Art(285)) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  std::string offHand = hand;  // the pixel under the hot spot (12, 1) made transparent
  offHand[kwtools::kSize + 1 + 12] = '.';
  const struct {
    const char* what;
    std::string icon, hand;
    std::string message;  // the start of what is thrown, or "accepted"
  } cases[] = {
      {"CR LF line ends", crlf, hand, "accepted"},
      {"31 lines", Art(285, 31), hand, "keelwright_icon.txt: 31 lines, not 32"},
      {"33 lines", Art(285, 33), hand, "keelwright_icon.txt: line 33: more than 32 lines"},
      {"an empty line at the end", Art(285) + "\n", hand, "keelwright_icon.txt: line 33: more"},
      {"nothing", "", hand, "keelwright_icon.txt: 0 lines, not 32"},
      {"a line of 31", Art(285, 32, 31), hand, "keelwright_icon.txt: line 1: 31 characters"},
      {"a tab", tab, hand, "keelwright_icon.txt: line 2, column 8: character '\t'"},
      {"284 red", Art(284), hand, "keelwright_icon.txt: the icon has 284 red pixels, not 285"},
      {"286 red", Art(286), hand, "keelwright_icon.txt: the icon has 286 red pixels, not 285"},
      {"icon art as pointer", crlf, Art(285), "hand_cursor.txt: line 1, column 1: character '#'"},
      {"hot spot off the hand", crlf, offHand, "hand_cursor.txt: hot spot (12, 1) lies on a"},
  };
  for (const auto& c : cases) {
    std::string message = "accepted";
    try {
      // Only whether an ArtError is thrown matters; any other exception escapes and fails the
      // test.
      kwtools::Generate(c.icon, c.hand);
    } catch (const kwtools::ArtError& e) {
      message = e.what();
    }
    // Compares only the start, so expected messages may stop short of the full text.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what << ": " << message;
  }
}

}  // namespace
