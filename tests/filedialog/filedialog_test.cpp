#include "filedialog/filedialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kw {
namespace {

using namespace std::literals;

// What the platform saw at one call: the integer fields, and each text read the way the
// platform reads it (null stays absent).
struct Seen {
  bool save = false;       // GetSaveFileName rather than GetOpenFileName
  NarrowOpenFileName ofn;  // integer fields only; the pointers are gone after the call
  std::optional<std::string> filter, customFilter, file, fileTitle, initialDir, title, defExt,
      templateName;
  bool fileEnded = false;   // a NUL follows the nMaxFile bytes of the file buffer
  bool titleEnded = false;  // a NUL follows the nMaxFileTitle bytes of the title buffer
};

std::optional<std::string> CString(const char* p) {
  return p == nullptr ? std::nullopt : std::optional<std::string>(p);
}

// A double-NUL-ended list, both NULs included.
std::optional<std::string> List(const char* p) {
  if (p == nullptr) {
    return std::nullopt;
  }
  std::size_t n = 0;
  while (p[n] != '\0' || p[n + 1] != '\0') {
    ++n;
  }
  return std::string(p, n + 2);
}

std::optional<std::string> Buffer(const char* p, Long size, bool* ended) {
  if (p == nullptr) {
    return std::nullopt;
  }
  *ended = p[size] == '\0';
  return std::string(p, static_cast<std::size_t>(size));
}

// Writes `bytes` (NULs included) into a buffer of the record, as the platform does.
void Write(char* buffer, Long size, std::string_view bytes) {
  ASSERT_NE(buffer, nullptr);
  ASSERT_LE(bytes.size(), static_cast<std::size_t>(size)) << "more than the buffer holds";
  std::memcpy(buffer, bytes.data(), bytes.size());
}

// The substitute for the platform's dialogs: records what it is handed, then answers with
// `reply` (0 by default: the dialog ended without a choice).
class RecordingDialogs final : public DialogCall {
 public:
  std::function<Long(NarrowOpenFileName&)> reply = [](NarrowOpenFileName&) { return 0; };
  std::vector<Seen> calls;

  Long GetOpenFileName(NarrowOpenFileName& ofn) override { return Answer(false, ofn); }
  Long GetSaveFileName(NarrowOpenFileName& ofn) override { return Answer(true, ofn); }

 private:
  Long Answer(bool save, NarrowOpenFileName& ofn) {
    Seen seen;
    seen.save = save;
    seen.ofn = ofn;
    seen.filter = List(ofn.lpstrFilter);
    seen.customFilter = CString(ofn.lpstrCustomFilter);
    seen.file = Buffer(ofn.lpstrFile, ofn.nMaxFile, &seen.fileEnded);
    seen.fileTitle = Buffer(ofn.lpstrFileTitle, ofn.nMaxFileTitle, &seen.titleEnded);
    seen.initialDir = List(ofn.lpstrInitialDir);
    seen.title = CString(ofn.lpstrTitle);
    seen.defExt = List(ofn.lpstrDefExt);
    seen.templateName = CString(ofn.lpTemplateName);
    calls.push_back(seen);
    return reply(ofn);
  }
};

// Runs `step` and returns the number of the run-time error it raised, 0 when none.
Long ErrorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const RunTimeError& e) {
    return e.number();
  }
  return 0;
}

// `text` followed by NULs up to `size`.
template <typename S>
S Padded(S text, std::size_t size) {
  text.resize(size, {});
  return text;
}

class FileDialog : public ::testing::Test {
 protected:
  // Answers the next show with a confirmed choice, writing `file` and `title` into the buffers.
  void Confirm(std::string file, std::string title = {}) {
    dialogs_.reply = [file, title](NarrowOpenFileName& ofn) {
      Write(ofn.lpstrFile, ofn.nMaxFile, file);
      Write(ofn.lpstrFileTitle, ofn.nMaxFileTitle, title);
      return 1;
    };
  }
  const Seen& Last() {
    if (dialogs_.calls.empty()) {
      static const Seen none;
      ADD_FAILURE() << "the dialog call was never made";
      return none;
    }
    return dialogs_.calls.back();
  }

  RecordingDialogs dialogs_;
  cFileDialog dialog_{dialogs_, Windows1252()};
};

constexpr std::string_view kFs9Filter = "FS9 Executable (FS9.EXE)|fs9.exe";

TEST_F(FileDialog, NewObjectReadsItsDefaults) {
  EXPECT_EQ(dialog_.Cancel(), kFalse);
  EXPECT_EQ(dialog_.CancelError(), kFalse);
  EXPECT_EQ(dialog_.FilterIndex(), 1);
  EXPECT_EQ(dialog_.flags(), 0);
  EXPECT_EQ(dialog_.hwnd(), 0);
  const std::pair<const char*, String> texts[] = {
      {"FileName", dialog_.FileName()},       {"FileTitle", dialog_.FileTitle()},
      {"Filter", dialog_.Filter()},           {"DefaultExt", dialog_.DefaultExt()},
      {"DialogTitle", dialog_.DialogTitle()}, {"InitDir", dialog_.InitDir()}};
  for (const auto& [name, value] : texts) {
    EXPECT_EQ(value, u"") << name;
  }

  const OpenFileName& r = dialog_.Record();
  EXPECT_EQ(r.lStructSize, 76);
  EXPECT_EQ(r.nFilterIndex, 1);
  const std::pair<const char*, Long> integers[] = {
      {"hwndOwner", r.hwndOwner},           {"hInstance", r.hInstance},
      {"nMaxCustFilter", r.nMaxCustFilter}, {"nMaxFile", r.nMaxFile},
      {"nMaxFileTitle", r.nMaxFileTitle},   {"Flags", r.Flags},
      {"nFileOffset", r.nFileOffset},       {"nFileExtension", r.nFileExtension},
      {"lCustData", r.lCustData},           {"lpfnHook", r.lpfnHook}};
  for (const auto& [name, value] : integers) {
    EXPECT_EQ(value, 0) << name;
  }
  const std::pair<const char*, const Text*> fields[] = {{"lpstrFilter", &r.lpstrFilter},
                                                        {"lpstrCustomFilter", &r.lpstrCustomFilter},
                                                        {"lpstrFile", &r.lpstrFile},
                                                        {"lpstrFileTitle", &r.lpstrFileTitle},
                                                        {"lpstrInitialDir", &r.lpstrInitialDir},
                                                        {"lpstrTitle", &r.lpstrTitle},
                                                        {"lpstrDefExt", &r.lpstrDefExt},
                                                        {"lpTemplateName", &r.lpTemplateName}};
  for (const auto& [name, text] : fields) {
    EXPECT_TRUE(text->absent()) << name << " holds \"" << Utf8(text->str()) << "\"";
  }
}

TEST_F(FileDialog, FilterTurnsBarsAndColonsIntoNulsAndEndsWithTwo) {
  const struct {
    const char* name;
    String filter;
    String converted;
  } cases[] = {
      {"FS9 filter", Utf16(kFs9Filter), u"FS9 Executable (FS9.EXE)\0fs9.exe\0\0"s},
      {"colon separates like a bar", u"Plans: *.pln|Flights (*.flt)"s,
       u"Plans\0 *.pln\0Flights (*.flt)\0\0"s},
      {"empty filter", u""s, u"\0\0"s},
      {"NUL kept as it is", u"A\0B|*.b"s, u"A\0B\0*.b\0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_.Filter(c.filter);
    EXPECT_EQ(dialog_.Filter(), c.filter) << "reads back with its separators";
    ASSERT_FALSE(dialog_.Record().lpstrFilter.absent());
    EXPECT_EQ(dialog_.Record().lpstrFilter.str(), c.converted);
  }
  EXPECT_EQ(Utf16(kFs9Filter).size() + 2, 34u);
}

TEST_F(FileDialog, PlatformSeesTheConvertedFilterWithItsNuls) {
  dialog_.Filter(Utf16(kFs9Filter));
  dialog_.ShowOpen();
  ASSERT_TRUE(Last().filter.has_value()) << "lpstrFilter was null";
  EXPECT_EQ(*Last().filter, "FS9 Executable (FS9.EXE)\0fs9.exe\0\0"sv);
  EXPECT_EQ(Last().filter->size(), 34u);
}

TEST_F(FileDialog, FilterLengthBoundary) {
  dialog_.Filter(u"Previous|*.p");
  const String previous = dialog_.Record().lpstrFilter.str();
  const struct {
    std::size_t length;
    Long error;
  } cases[] = {{32766, 0}, {32767, kErrOverflow}, {40000, kErrOverflow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " characters");
    const String filter = u"All|" + String(c.length - 4, u'x');
    dialog_.Filter(u"Previous|*.p");
    EXPECT_EQ(ErrorOf([&] { dialog_.Filter(filter); }), c.error);
    EXPECT_EQ(dialog_.Filter().size(), c.length) << "stored before any check";
    EXPECT_TRUE(dialog_.Filter() == filter);
    const String& converted = dialog_.Record().lpstrFilter.str();
    if (c.error == 0) {
      EXPECT_EQ(converted.size(), c.length + 2);
      EXPECT_TRUE(converted == u"All\0"s + String(c.length - 4, u'x') + u"\0\0"s);
    } else {
      EXPECT_EQ(converted, previous) << "the conversion keeps its previous value";
    }
  }
}

TEST_F(FileDialog, FileNameLengthBoundary) {
  const struct {
    std::size_t length;
    Long error;
  } cases[] = {{1024, 0}, {1025, kErrInvalidCall}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " characters");
    RecordingDialogs dialogs;
    cFileDialog dialog(dialogs, Windows1252());
    const String name(c.length, u'n');
    EXPECT_EQ(ErrorOf([&] { dialog.FileName(name); }), c.error);
    EXPECT_EQ(dialog.FileName().size(), c.length) << "stored before the check";
    // The single-selection buffer holds exactly the longest name that can be set.
    EXPECT_EQ(ErrorOf([&] { dialog.ShowOpen(); }), c.error);
    ASSERT_EQ(dialogs.calls.size(), c.error == 0 ? 1u : 0u);
    if (c.error == 0) {
      EXPECT_TRUE(dialogs.calls[0].file == std::string(c.length, 'n'));
      EXPECT_TRUE(dialogs.calls[0].fileEnded);
    }
  }
}

TEST_F(FileDialog, TextSettingsAndTheirRecordFields) {
  dialog_.InitDir(u"C:\\Sims");
  dialog_.DefaultExt(u"exe");
  dialog_.DialogTitle(u"Find FS9.EXE");
  const struct {
    const char* name;
    String read;
    Text field;
    String expected;
  } cases[] = {
      {"InitDir", dialog_.InitDir(), dialog_.Record().lpstrInitialDir, u"C:\\Sims\0\0"s},
      {"DefaultExt", dialog_.DefaultExt(), dialog_.Record().lpstrDefExt, u"exe\0\0"s},
      {"DialogTitle", dialog_.DialogTitle(), dialog_.Record().lpstrTitle, u"Find FS9.EXE"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read, c.expected.substr(0, c.expected.find(u'\0')));
    EXPECT_EQ(c.field.str(), c.expected);
  }

  dialog_.ShowOpen();
  EXPECT_EQ(Last().initialDir, "C:\\Sims\0\0"s);
  EXPECT_EQ(Last().defExt, "exe\0\0"s);
  EXPECT_EQ(Last().title, "Find FS9.EXE");
  EXPECT_EQ(Last().customFilter, std::nullopt);
  EXPECT_EQ(Last().templateName, std::nullopt);
}

TEST_F(FileDialog, EmptyTextReachesThePlatformAsAPointerNeverSetAsNull) {
  dialog_.ShowOpen();
  EXPECT_EQ(Last().filter, std::nullopt);
  EXPECT_EQ(Last().title, std::nullopt);
  EXPECT_EQ(Last().initialDir, std::nullopt);
  EXPECT_EQ(Last().defExt, std::nullopt);

  dialog_.Filter(u"");
  dialog_.DialogTitle(u"");
  dialog_.ShowOpen();
  EXPECT_EQ(Last().filter, "\0\0"s);
  EXPECT_EQ(Last().title, "");
}

TEST_F(FileDialog, BuffersAndFlagsEachShowHandsOver) {
  const struct {
    const char* name;
    Long flags;
    bool save;
    Long seenFlags;
    Long size;
  } cases[] = {
      {"ShowOpen, single selection", 0, false, 0, 1024},
      {"ShowOpen, other bits pass unchanged", 0x1004, false, 0x1004, 1024},
      {"ShowOpen, multiple selection", OFN_ALLOWMULTISELECT, false, 0x80200, 8192},
      {"ShowSave adds nothing", OFN_ALLOWMULTISELECT, true, OFN_ALLOWMULTISELECT, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialogs dialogs;
    cFileDialog dialog(dialogs, Windows1252());
    dialog.FileName(u"C:\\Sims\\start.exe");
    dialog.FileTitle(u"start.exe");
    dialog.hwnd(-2);
    dialog.FilterIndex(-7);
    dialog.flags(c.flags);
    c.save ? dialog.ShowSave() : dialog.ShowOpen();

    ASSERT_EQ(dialogs.calls.size(), 1u);
    const Seen& seen = dialogs.calls[0];
    EXPECT_EQ(seen.save, c.save);
    EXPECT_EQ(seen.ofn.lStructSize, 76);
    EXPECT_EQ(seen.ofn.Flags, c.seenFlags);
    EXPECT_EQ(seen.ofn.hwndOwner, -2) << "handles pass unchanged";
    EXPECT_EQ(seen.ofn.nFilterIndex, -7) << "any index passes unchanged";
    EXPECT_EQ(seen.ofn.nMaxFile, c.size);
    EXPECT_EQ(seen.ofn.nMaxFileTitle, c.size);
    EXPECT_TRUE(seen.file == Padded("C:\\Sims\\start.exe"s, c.size)) << "file buffer";
    EXPECT_TRUE(seen.fileTitle == Padded("start.exe"s, c.size)) << "title buffer";
    EXPECT_TRUE(seen.fileEnded && seen.titleEnded) << "each buffer has its terminating NUL";
    EXPECT_EQ(dialog.flags(), c.flags) << "flags reads back what was set";
  }
}

TEST_F(FileDialog, NewObjectShowOpenCancelled) {
  dialog_.ShowOpen();
  EXPECT_EQ(dialog_.Cancel(), kTrue);
  EXPECT_EQ(dialog_.FileName(), u"");
  EXPECT_EQ(dialog_.FileTitle(), u"");
  const Seen& seen = Last();
  EXPECT_FALSE(seen.save);
  EXPECT_EQ(seen.ofn.Flags, 0);
  EXPECT_EQ(seen.ofn.nFilterIndex, 1);
  EXPECT_TRUE(seen.file == std::string(1024, '\0'));
  EXPECT_TRUE(seen.fileTitle == std::string(1024, '\0'));
  const std::pair<const char*, bool> nulls[] = {{"filter", seen.filter.has_value()},
                                                {"custom filter", seen.customFilter.has_value()},
                                                {"initial dir", seen.initialDir.has_value()},
                                                {"title", seen.title.has_value()},
                                                {"default ext", seen.defExt.has_value()},
                                                {"template", seen.templateName.has_value()}};
  for (const auto& [name, present] : nulls) {
    EXPECT_FALSE(present) << name << " should be a null pointer";
  }
}

TEST_F(FileDialog, OutcomesOfConfirmedAndCancelledShows) {
  const String multi = Padded(u"C:\\Sims\0a.exe\0b.exe\0\0"s, 8192);
  const struct {
    const char* name;
    bool save;
    Long flags;
    Long result;
    std::string file, title;  // what the substitute writes
    String fileName, fileTitle;
  } cases[] = {
      {"ShowOpen confirmed, single", false, 0, 1, "C:\\FS9\\fs9.exe\0junk"s, "fs9.exe\0x"s,
       u"C:\\FS9\\fs9.exe", u"fs9.exe"},
      {"ShowOpen confirmed, multiple", false, OFN_ALLOWMULTISELECT, 1,
       "C:\\Sims\0a.exe\0b.exe\0\0"s, "a.exe"s, multi, u"old.exe"},
      {"ShowOpen cancelled", false, 0, 0, "C:\\x.exe"s, "x.exe"s, u"C:\\old.exe", u"old.exe"},
      {"ShowSave confirmed", true, 0, 1, "C:\\new.txt\0y"s, "new.txt\0"s, u"C:\\new.txt",
       u"old.exe"},
      {"ShowSave cancelled", true, 0, 0, "C:\\x.exe"s, "x.exe"s, u"", u"old.exe"},
      {"any non-zero result confirms", false, 0, -1, "C:\\y.exe\0"s, "y.exe\0"s, u"C:\\y.exe",
       u"y.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialogs dialogs;
    cFileDialog dialog(dialogs, Windows1252());
    dialog.FileName(u"C:\\old.exe");
    dialog.FileTitle(u"old.exe");
    dialog.flags(c.flags);
    dialogs.reply = [&c](NarrowOpenFileName& ofn) {
      Write(ofn.lpstrFile, ofn.nMaxFile, c.file);
      Write(ofn.lpstrFileTitle, ofn.nMaxFileTitle, c.title);
      return c.result;
    };
    c.save ? dialog.ShowSave() : dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName().size(), c.fileName.size());
    EXPECT_TRUE(dialog.FileName() == c.fileName) << Utf8(dialog.FileName().substr(0, 40));
    EXPECT_EQ(dialog.FileTitle(), c.fileTitle);
    EXPECT_EQ(dialog.Cancel(), c.result == 0 ? kTrue : kFalse);
  }
}

TEST_F(FileDialog, ReturnedBuffersAreCutAtTheirFirstNul) {
  const struct {
    const char* name;
    std::string file;
    String fileName;
  } cases[] = {
      {"buffer starting with a NUL", "\0C:\\x.exe"s, u""},
      {"buffer full, no NUL in it", std::string(1024, 'x'), String(1024, u'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Confirm(c.file, c.file);
    dialog_.ShowOpen();
    EXPECT_EQ(dialog_.FileName(), c.fileName);
    EXPECT_EQ(dialog_.FileTitle(), c.fileName);
  }
}

TEST_F(FileDialog, CancelIsClearedAtTheStartOfEveryShow) {
  dialog_.ShowOpen();
  ASSERT_EQ(dialog_.Cancel(), kTrue);
  Confirm("C:\\a.exe"s, "a.exe"s);
  dialog_.ShowOpen();
  EXPECT_EQ(dialog_.Cancel(), kFalse);
  dialogs_.reply = [](NarrowOpenFileName&) { return 0; };
  dialog_.ShowSave();
  ASSERT_EQ(dialog_.Cancel(), kTrue);
  dialog_.FileTitle(String(1025, u't'));
  EXPECT_EQ(ErrorOf([&] { dialog_.ShowOpen(); }), kErrInvalidCall);
  EXPECT_EQ(dialog_.Cancel(), kFalse) << "a show that fails before the call";
}

TEST_F(FileDialog, SingleShowAfterMultipleSelectionFailsBeforeTheCall) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "ShowSave" : "ShowOpen");
    RecordingDialogs dialogs;
    cFileDialog dialog(dialogs, Windows1252());
    dialog.flags(OFN_ALLOWMULTISELECT);
    dialogs.reply = [](NarrowOpenFileName& ofn) {
      Write(ofn.lpstrFile, ofn.nMaxFile, "C:\\Sims\0a.exe\0b.exe\0\0"sv);
      return 1;
    };
    dialog.ShowOpen();
    ASSERT_EQ(dialog.FileName().size(), 8192u);

    dialog.flags(0x1000);
    EXPECT_EQ(ErrorOf([&] { save ? dialog.ShowSave() : dialog.ShowOpen(); }), kErrInvalidCall);
    EXPECT_EQ(dialogs.calls.size(), 1u) << "the platform must not be called again";
    EXPECT_EQ(dialog.Cancel(), kFalse);
    EXPECT_EQ(dialog.FileName().size(), 8192u) << "FileName keeps its value";
    EXPECT_EQ(dialog.Record().Flags, 0x1000) << "the step before the failure stays done";
  }
}

TEST_F(FileDialog, FileTitleLongerThanTheBufferFailsOnlyWhereTheBufferIsSmaller) {
  const struct {
    Long flags;
    Long error;
  } cases[] = {{0, kErrInvalidCall}, {OFN_ALLOWMULTISELECT, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    dialog_.FileTitle(String(1025, u't'));
    dialog_.flags(c.flags);
    EXPECT_EQ(ErrorOf([&] { dialog_.ShowOpen(); }), c.error);
    EXPECT_EQ(dialog_.FileTitle().size(), 1025u);
  }
}

TEST_F(FileDialog, PlatformWritesIntegerFieldsBack) {
  dialog_.FilterIndex(1);
  dialogs_.reply = [](NarrowOpenFileName& ofn) {
    ofn.nFilterIndex = 2;
    ofn.nFileOffset = 7;
    ofn.nFileExtension = 11;
    Write(ofn.lpstrFile, ofn.nMaxFile, "C:\\Sims\\a.exe"sv);
    return 1;
  };
  dialog_.ShowOpen();
  EXPECT_EQ(dialog_.FilterIndex(), 2);
  EXPECT_EQ(dialog_.Record().nFileOffset, 7);
  EXPECT_EQ(dialog_.Record().nFileExtension, 11);

  dialogs_.reply = [](NarrowOpenFileName& ofn) {
    ofn.nFilterIndex = 3;
    ofn.hwndOwner = 99;
    return 0;
  };
  dialog_.ShowOpen();
  EXPECT_EQ(Last().ofn.nFilterIndex, 2) << "the next show starts from what came back";
  EXPECT_EQ(dialog_.FilterIndex(), 3) << "taken back after a cancel too";
  EXPECT_EQ(dialog_.hwnd(), 99);
}

TEST_F(FileDialog, CancelErrorHasNoEffect) {
  dialog_.CancelError(kTrue);
  EXPECT_EQ(dialog_.CancelError(), kTrue);
  EXPECT_EQ(ErrorOf([&] { dialog_.ShowOpen(); }), 0);
  EXPECT_EQ(dialog_.Cancel(), kTrue);
  EXPECT_EQ(ErrorOf([&] { dialog_.ShowSave(); }), 0);
  EXPECT_EQ(dialog_.Cancel(), kTrue);
}

TEST_F(FileDialog, UnrepresentableCharactersDoNotComeBackAsTheyWentOut) {
  const String title = Utf16("Caf\xC3\xA9 \xE6\x97\xA5");  // e acute fits, the CJK one does not
  const String name = Utf16("C:\\\xC4\x81.exe");           // a-macron
  dialog_.DialogTitle(title);
  dialog_.FileName(name);
  dialog_.ShowOpen();  // cancelled, but the record comes back all the same
  EXPECT_EQ(Last().title, "Caf\xE9 ?");
  EXPECT_EQ(Last().file->substr(0, 8), "C:\\?.exe");
  EXPECT_EQ(dialog_.DialogTitle(), Utf16("Caf\xC3\xA9 ?"));
  EXPECT_EQ(dialog_.FileName(), name) << "unchanged by a cancelled show";
  EXPECT_EQ(dialog_.Record().lpstrFile.str().substr(0, 8), u"C:\\?.exe");

  dialogs_.reply = [](NarrowOpenFileName&) { return 1; };  // confirms what it was given
  dialog_.ShowOpen();
  EXPECT_EQ(dialog_.FileName(), u"C:\\?.exe");
}

TEST_F(FileDialog, BufferKeepsItsSizeWhenTheTextConvertsShorter) {
  // Two surrogate pairs; a code page may turn each into one byte. The platform is still told
  // 1,024 bytes and must find room for them.
  class PairsToOne final : public AnsiCodec {
   public:
    [[nodiscard]] std::string ToAnsi(StringView text) const override {
      std::string out;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
        out.push_back(pair ? '?' : static_cast<char>(text[i]));
        i += pair ? 1 : 0;
      }
      return out;
    }
    [[nodiscard]] String FromAnsi(std::string_view text) const override {
      return String(text.begin(), text.end());
    }
  } codec;
  cFileDialog dialog(dialogs_, codec);
  dialog.FileName(Utf16("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
  dialogs_.reply = [](NarrowOpenFileName& ofn) {
    Write(ofn.lpstrFile, ofn.nMaxFile, std::string(1024, 'z'));
    return 1;
  };
  dialog.ShowOpen();
  EXPECT_TRUE(Last().fileEnded);
  EXPECT_EQ(dialog.FileName(), String(1024, u'z'));
}

TEST_F(FileDialog, ParseMultiFileName) {
  const struct {
    const char* name;
    String fileName;
    Long countIn;
    std::vector<String> filesIn;
    String dir;
    std::vector<String> files;
    Long count;
  } cases[] = {
      {"folder and three names",
       Padded(u"C:\\Sims\0a.exe\0b b.exe\0c\0\0"s, 600),
       0,
       {},
       u"C:\\Sims",
       {u"a.exe", u"b b.exe", u"c"},
       3},
      {"one full path",
       Padded(u"C:\\Sims\\FS9\\fs9.exe"s, 600),
       0,
       {u"stale"},
       u"C:\\Sims\\FS9\\",
       {u"fs9.exe"},
       1},
      {"one name without a backslash is cut at its NUL",
       Padded(u"fs9.exe"s, 600),
       0,
       {},
       u"",
       {u"fs9.exe"},
       1},
      {"an earlier name left past the list is no folder",
       u"fs9.exe\0\0C:\\x\\y\0z"s,
       0,
       {},
       u"",
       {u"fs9.exe"},
       1},
      {"nor does it lend its backslashes to a path",
       u"D:\\x.exe\0\0ld\\previous.txt"s,
       0,
       {},
       u"D:\\",
       {u"x.exe"},
       1},
      {"one name sets the count whatever came in",
       u"C:\\a.exe\0\0"s,
       -4,
       {u"s"},
       u"C:\\",
       {u"a.exe"},
       1},
      {"several names are counted up",
       u"D:\\\0x\0y\0\0"s,
       2,
       {u"p", u"q"},
       u"D:\\",
       {u"p", u"q", u"x", u"y"},
       4},
      {"what follows the double NUL is ignored",
       u"C:\\S\0a\0\0b\0c\0\0"s,
       0,
       {},
       u"C:\\S",
       {u"a"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialogs dialogs;
    cFileDialog dialog(dialogs, Windows1252());
    ErrorOf([&] { dialog.FileName(c.fileName); });  // past 1,024 it fails after storing
    String dir = u"sentinel";
    std::vector<String> files = c.filesIn;
    Long count = c.countIn;
    EXPECT_EQ(ErrorOf([&] { dialog.ParseMultiFileName(dir, files, count); }), 0);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(FileDialog, ParseMultiFileNameSplitsWhatAMultipleSelectionLeft) {
  dialog_.flags(OFN_ALLOWMULTISELECT);
  Confirm("C:\\Sims\\FS9\0fs9.exe\0readme.txt\0\0"s);
  dialog_.ShowOpen();
  String dir;
  std::vector<String> files;
  Long count = 0;
  dialog_.ParseMultiFileName(dir, files, count);
  EXPECT_EQ(dir, u"C:\\Sims\\FS9");
  EXPECT_EQ(files, (std::vector<String>{u"fs9.exe", u"readme.txt"}));
  EXPECT_EQ(count, 2);
}

TEST_F(FileDialog, ParseMultiFileNameFailuresLeaveTheArgumentsUntouched) {
  const struct {
    const char* name;
    String fileName;
    Long count;
  } cases[] = {
      {"single path, no NUL", u"C:\\Sims\\fs9.exe", 0},
      {"one NUL only", u"C:\\Sims\0fs9.exe"s, 0},
      {"empty", u"", 0},
      {"several names and a negative count", u"C:\\S\0a\0b\0\0"s, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_.FileName(c.fileName);
    String dir = u"sentinel";
    std::vector<String> files = {u"kept"};
    Long count = c.count;
    EXPECT_EQ(ErrorOf([&] { dialog_.ParseMultiFileName(dir, files, count); }), kErrInvalidCall);
    EXPECT_EQ(dir, u"sentinel");
    EXPECT_EQ(files, std::vector<String>{u"kept"});
    EXPECT_EQ(count, c.count);
  }

  Confirm("C:\\Sims\\fs9.exe"s, "fs9.exe"s);  // a single-selection show leaves one path
  dialog_.ShowOpen();
  String dir = u"sentinel";
  std::vector<String> files;
  Long count = 0;
  EXPECT_EQ(ErrorOf([&] { dialog_.ParseMultiFileName(dir, files, count); }), kErrInvalidCall);
  EXPECT_EQ(dir, u"sentinel");
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(count, 0);
}

TEST_F(FileDialog, ParseMultiFileNameOverflowsPastTheLongestNameItCanCut) {
  // One name without a backslash is cut at its first NUL, counted as an Integer.
  const struct {
    std::size_t length;
    Long error;
  } cases[] = {{32766, 0}, {32767, kErrOverflow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "NUL after " << c.length << " characters");
    EXPECT_EQ(ErrorOf([&] { dialog_.FileName(String(c.length, u'n') + u"\0\0"s); }),
              kErrInvalidCall);
    String dir = u"sentinel";
    std::vector<String> files = {u"old", u"older"};
    Long count = 0;
    EXPECT_EQ(ErrorOf([&] { dialog_.ParseMultiFileName(dir, files, count); }), c.error);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(dir, u"");
    ASSERT_EQ(files.size(), 1u) << "the earlier names are dropped before the cut";
    EXPECT_EQ(files[0].size(), c.error == 0 ? c.length : 0);
  }
}

}  // namespace
}  // namespace kw
