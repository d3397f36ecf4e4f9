#include "filedialog/filedialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/dialog_record.h"
#include "tests/support/text.h"

namespace kw {
namespace {

using namespace std::literals;

// A text as the platform reads it from the record: null stays absent.
using Bytes = std::optional<std::string>;

Bytes Read(const char* p, std::size_t size) {
  return p == nullptr ? std::nullopt : Bytes(std::string(p, size));
}
Bytes ReadString(const char* p) { return Read(p, p == nullptr ? 0 : std::strlen(p)); }
// A list ended by two NULs, both included.
Bytes ReadList(const char* p) {
  std::size_t n = 0;
  while (p != nullptr && (p[n] != '\0' || p[n + 1] != '\0')) {
    ++n;
  }
  return Read(p, n + 2);
}

// What the platform saw at one call.
struct Seen {
  bool save = false;       // GetSaveFileName rather than GetOpenFileName
  NarrowOpenFileName ofn;  // integer fields only; the pointers are gone after the call
  // Each pointer field by name; the two buffers over their size and the NUL that ends them.
  std::map<std::string, Bytes> text;
};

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
    calls.push_back({save, ofn, {}});
    calls.back().text = {{"filter", ReadList(ofn.lpstrFilter)},
                         {"customFilter", ReadString(ofn.lpstrCustomFilter)},
                         {"file", Read(ofn.lpstrFile, ofn.nMaxFile + 1)},
                         {"fileTitle", Read(ofn.lpstrFileTitle, ofn.nMaxFileTitle + 1)},
                         {"initialDir", ReadList(ofn.lpstrInitialDir)},
                         {"title", ReadString(ofn.lpstrTitle)},
                         {"defExt", ReadList(ofn.lpstrDefExt)},
                         {"template", ReadString(ofn.lpTemplateName)}};
    return reply(ofn);
  }
};

// A reply that writes `file` and `title` (NULs included) into the two buffers, as the platform
// does, and returns `result`.
std::function<Long(NarrowOpenFileName&)> Reply(Long result, std::string file,
                                               std::string title = {}) {
  return [result, file = std::move(file), title = std::move(title)](NarrowOpenFileName& ofn) {
    const auto fileRoom = static_cast<std::size_t>(ofn.nMaxFile);
    const auto titleRoom = static_cast<std::size_t>(ofn.nMaxFileTitle);
    EXPECT_TRUE(file.size() <= fileRoom && title.size() <= titleRoom)
        << file.size() << " and " << title.size() << " bytes: too long";
    std::memcpy(ofn.lpstrFile, file.data(), std::min(file.size(), fileRoom));
    std::memcpy(ofn.lpstrFileTitle, title.data(), std::min(title.size(), titleRoom));
    return result;
  };
}

// A dialog object on its own substitute.
struct Rig {
  RecordingDialogs dialogs;
  cFileDialog dialog{dialogs, Windows1252()};

  // The last call; out_of_range, which fails the test, when there was none.
  const Seen& Last() const { return dialogs.calls.at(dialogs.calls.size() - 1); }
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

std::string Narrow(StringView text) { return Windows1252().ToAnsi(text); }

using TextField = Text OpenFileName::*;

// A text setting: its setter and getter, its field in the record, its name in Seen::text.
struct Setting {
  void (cFileDialog::*set)(StringView);
  String (cFileDialog::*get)() const;
  TextField field;
  const char* seen;
};
const Setting kFilter{&cFileDialog::Filter, &cFileDialog::Filter, &OpenFileName::lpstrFilter,
                      "filter"};
const Setting kInitDir{&cFileDialog::InitDir, &cFileDialog::InitDir, &OpenFileName::lpstrInitialDir,
                       "initialDir"};
const Setting kDefaultExt{&cFileDialog::DefaultExt, &cFileDialog::DefaultExt,
                          &OpenFileName::lpstrDefExt, "defExt"};
const Setting kDialogTitle{&cFileDialog::DialogTitle, &cFileDialog::DialogTitle,
                           &OpenFileName::lpstrTitle, "title"};
const Setting kFileName{&cFileDialog::FileName, &cFileDialog::FileName, &OpenFileName::lpstrFile,
                        "file"};
const Setting kFileTitle{&cFileDialog::FileTitle, &cFileDialog::FileTitle,
                         &OpenFileName::lpstrFileTitle, "fileTitle"};

// What a new object reads, and what the platform is handed at its first show: texts never set
// (the custom filter and the template too) as null pointers, the two buffers of 1,024 bytes.
TEST(FileDialog, NewObjectDefaultsAndFirstShow) {
  Rig r;
  const cFileDialog& d = r.dialog;
  EXPECT_EQ(d.Cancel(), kFalse);
  EXPECT_EQ(d.CancelError(), kFalse);
  EXPECT_EQ(d.FilterIndex(), 1);
  EXPECT_EQ(d.flags(), 0);
  EXPECT_EQ(d.hwnd(), 0);
  for (const Setting& s : {kFilter, kInitDir, kDefaultExt, kDialogTitle, kFileName, kFileTitle}) {
    EXPECT_EQ((d.*s.get)(), u"") << s.seen;
  }
  r.dialog.ShowOpen();
  EXPECT_EQ(d.Cancel(), kTrue);
  const NarrowOpenFileName& o = r.Last().ofn;
  const std::pair<const char*, Long> integers[] = {
      {"hwndOwner", o.hwndOwner},           {"hInstance", o.hInstance},
      {"nMaxCustFilter", o.nMaxCustFilter}, {"Flags", o.Flags},
      {"nFileOffset", o.nFileOffset},       {"nFileExtension", o.nFileExtension},
      {"lCustData", o.lCustData},           {"lpfnHook", o.lpfnHook}};
  for (const auto& [name, value] : integers) {
    EXPECT_EQ(value, 0) << name;
  }
  EXPECT_EQ(o.lStructSize, 76);
  EXPECT_EQ(o.nFilterIndex, 1);
  EXPECT_EQ(o.nMaxFile, 1024);
  EXPECT_EQ(o.nMaxFileTitle, 1024);
  for (const auto& [name, bytes] : r.Last().text) {
    const bool buffer = name == "file" || name == "fileTitle";
    EXPECT_EQ(bytes, buffer ? Bytes(std::string(1025, '\0')) : std::nullopt) << name;
  }
}

TEST(FileDialog, TextSettingsReachTheRecordAndThePlatform) {
  const struct {
    const char* name;
    const Setting& setting;
    String value, field;
  } cases[] = {
      {"FS9 filter: 34 characters", kFilter, u"FS9 Executable (FS9.EXE)|fs9.exe",
       u"FS9 Executable (FS9.EXE)\0fs9.exe\0\0"s},
      {"a colon separates like a bar", kFilter, u"Plans: *.pln|Flights (*.flt)",
       u"Plans\0 *.pln\0Flights (*.flt)\0\0"s},
      {"empty filter: two NULs", kFilter, u"", u"\0\0"s},
      {"a NUL in the filter is kept", kFilter, u"A\0B|*.b"s, u"A\0B\0*.b\0\0"s},
      {"InitDir", kInitDir, u"C:\\Sims", u"C:\\Sims\0\0"s},
      {"DefaultExt", kDefaultExt, u"exe", u"exe\0\0"s},
      {"DialogTitle", kDialogTitle, u"Find FS9.EXE", u"Find FS9.EXE"},
      {"empty DialogTitle: a pointer to nothing, not null", kDialogTitle, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    (r.dialog.*c.setting.set)(c.value);
    EXPECT_EQ((r.dialog.*c.setting.get)(), c.value) << "reads back as it was set";
    EXPECT_EQ((Record(r.dialog).*c.setting.field).str(), c.field);
    r.dialog.ShowOpen();
    EXPECT_EQ(r.Last().text.at(c.setting.seen), Narrow(c.field));
  }
}

TEST(FileDialog, LengthBoundariesKeepWhatWasAssigned) {
  const auto n = [](std::size_t length) { return std::string(length, 'n'); };
  const struct {
    const char* name;
    const Setting& setting;
    std::size_t length;
    Long flags, setError, showError;
    Bytes seen;  // what the platform then sees in the field
  } cases[] = {
      {"Filter of 32,766", kFilter, 32766, 0, 0, 0, n(32766) + "\0\0"s},
      {"Filter of 32,767: the old conversion stays", kFilter, 32767, 0, kErrOverflow, 0,
       "Old\0*.o\0\0"s},
      {"FileName of 1,024", kFileName, 1024, 0, 0, 0, n(1024) + "\0"s},
      {"FileName of 1,025", kFileName, 1025, 0, kErrInvalidCall, kErrInvalidCall, {}},
      {"FileName of 1,025, multiple selection", kFileName, 1025, OFN_ALLOWMULTISELECT,
       kErrInvalidCall, 0, Padded(n(1025), 8193)},
      {"FileTitle of 1,025", kFileTitle, 1025, 0, 0, kErrInvalidCall, {}},
      {"FileTitle of 1,025, multiple selection", kFileTitle, 1025, OFN_ALLOWMULTISELECT, 0, 0,
       Padded(n(1025), 8193)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.dialog.Filter(u"Old|*.o");
    r.dialog.ShowOpen();  // cancelled, so Cancel is set until the next show starts
    const String text(c.length, u'n');
    EXPECT_EQ(ErrorOf([&] { (r.dialog.*c.setting.set)(text); }), c.setError);
    EXPECT_EQ((r.dialog.*c.setting.get)().size(), c.length) << "stored before the check";
    r.dialog.flags(c.flags);
    EXPECT_EQ(ErrorOf([&] { r.dialog.ShowOpen(); }), c.showError);
    EXPECT_EQ(r.dialog.Cancel(), c.showError == 0 ? kTrue : kFalse) << "cleared before the check";
    ASSERT_EQ(r.dialogs.calls.size(), c.showError == 0 ? 2u : 1u) << "no call after an error";
    if (c.showError == 0) {
      const Bytes& seen = r.Last().text.at(c.setting.seen);
      EXPECT_TRUE(seen == c.seen) << (seen ? seen->size() : 0) << " bytes";
    }
  }
}

TEST(FileDialog, EachShowHandsOverItsBuffersAndTakesBackItsOutcome) {
  const String multi = Padded(u"C:\\Sims\0a.exe\0b.exe\0\0"s, 8192);
  const struct {
    const char* name;
    bool save;
    Long flags, seenFlags, size, result;
    std::string file, title;  // what the substitute writes
    String fileName, fileTitle;
  } cases[] = {
      {"ShowOpen confirmed", false, 0, 0, 1024, 1, "C:\\FS9\\fs9.exe\0junk"s, "fs9.exe\0x"s,
       u"C:\\FS9\\fs9.exe", u"fs9.exe"},
      {"ShowOpen confirmed, multiple selection", false, OFN_ALLOWMULTISELECT, 0x80200, 8192, 1,
       "C:\\Sims\0a.exe\0b.exe\0\0"s, "a.exe"s, multi, u"old.exe"},
      {"ShowOpen cancelled, other bits pass", false, 0x1004, 0x1004, 1024, 0, "C:\\x.exe"s,
       "x.exe"s, u"C:\\old.exe", u"old.exe"},
      {"ShowSave confirmed adds no bit", true, OFN_ALLOWMULTISELECT, OFN_ALLOWMULTISELECT, 1024, 1,
       "C:\\new.txt\0y"s, "new.txt\0"s, u"C:\\new.txt", u"old.exe"},
      {"ShowSave cancelled", true, 0, 0, 1024, 0, "C:\\x.exe"s, "x.exe"s, u"", u"old.exe"},
      {"any non-zero result confirms", false, 0, 0, 1024, -1, "\0C:\\y.exe"s, "y.exe\0"s, u"",
       u"y.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.dialog.FileName(u"C:\\old.exe");
    r.dialog.FileTitle(u"old.exe");
    r.dialog.hwnd(-2);
    r.dialog.FilterIndex(-7);
    r.dialog.flags(c.flags);
    r.dialog.ShowOpen();  // cancelled: Cancel must be cleared by the next show
    r.dialog.CancelError(kTrue);
    r.dialogs.reply = Reply(c.result, c.file, c.title);
    EXPECT_EQ(ErrorOf([&] { c.save ? r.dialog.ShowSave() : r.dialog.ShowOpen(); }), 0)
        << "CancelError has no effect";

    const Seen& seen = r.Last();
    EXPECT_EQ(seen.save, c.save);
    EXPECT_EQ(seen.ofn.lStructSize, 76);
    EXPECT_EQ(seen.ofn.Flags, c.seenFlags);
    EXPECT_EQ(seen.ofn.hwndOwner, -2) << "handles pass unchanged";
    EXPECT_EQ(seen.ofn.nFilterIndex, -7) << "any index passes unchanged";
    EXPECT_EQ(seen.ofn.nMaxFile, c.size);
    EXPECT_EQ(seen.ofn.nMaxFileTitle, c.size);
    const std::pair<const char*, std::string> buffers[] = {{"file", "C:\\old.exe"},
                                                           {"fileTitle", "old.exe"}};
    for (const auto& [name, text] : buffers) {
      EXPECT_TRUE(seen.text.at(name) == Padded(text, c.size + 1))
          << name << " buffer of " << seen.text.at(name)->size() << " bytes with its NUL";
    }
    EXPECT_EQ(r.dialog.flags(), c.flags) << "flags reads back what was set";
    EXPECT_EQ(r.dialog.FileName().size(), c.fileName.size());
    EXPECT_TRUE(r.dialog.FileName() == c.fileName) << Utf8(r.dialog.FileName().substr(0, 40));
    EXPECT_EQ(r.dialog.FileTitle(), c.fileTitle);
    EXPECT_EQ(r.dialog.Cancel(), c.result == 0 ? kTrue : kFalse);
  }
}

TEST(FileDialog, SingleShowAfterMultipleSelectionFailsBeforeTheCall) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "ShowSave" : "ShowOpen");
    Rig r;
    r.dialog.flags(OFN_ALLOWMULTISELECT);
    r.dialogs.reply = Reply(1, "C:\\Sims\0a.exe\0b.exe\0\0"s);
    r.dialog.ShowOpen();

    r.dialog.flags(0x1000);
    EXPECT_EQ(ErrorOf([&] { save ? r.dialog.ShowSave() : r.dialog.ShowOpen(); }), kErrInvalidCall);
    EXPECT_EQ(r.dialogs.calls.size(), 1u) << "the platform must not be called again";
    EXPECT_EQ(r.dialog.FileName().size(), 8192u) << "FileName keeps its value";
    EXPECT_EQ(Record(r.dialog).Flags, 0x1000) << "the step before the failure stays done";
  }
}

TEST(FileDialog, PlatformWritesIntegerFieldsBack) {
  Rig r;
  for (const Long result : {1, 0}) {
    SCOPED_TRACE(result == 0 ? "cancelled" : "confirmed");
    const Long index = r.dialog.FilterIndex();
    r.dialogs.reply = [result](NarrowOpenFileName& ofn) {
      ofn.nFilterIndex += 5;
      ofn.nFileOffset = 7;
      ofn.hwndOwner = 99;
      return result;
    };
    r.dialog.ShowOpen();
    EXPECT_EQ(r.Last().ofn.nFilterIndex, index) << "each show starts from what came back";
    EXPECT_EQ(r.dialog.FilterIndex(), index + 5);
    EXPECT_EQ(Record(r.dialog).nFileOffset, 7);
    EXPECT_EQ(r.dialog.hwnd(), 99);
  }
}

TEST(FileDialog, UnrepresentableCharactersDoNotComeBackAsTheyWentOut) {
  Rig r;
  r.dialog.DialogTitle(Utf16("Caf\xC3\xA9 \xE6\x97\xA5"));  // e acute fits, the CJK one does not
  r.dialog.FileName(Utf16("C:\\\xC4\x81.exe"));             // a-macron does not either
  r.dialog.ShowOpen();  // cancelled, but the record comes back all the same
  EXPECT_EQ(r.Last().text.at("title"), "Caf\xE9 ?");
  EXPECT_EQ(r.dialog.DialogTitle(), Utf16("Caf\xC3\xA9 ?"));

  r.dialogs.reply = [](NarrowOpenFileName&) { return 1; };  // confirms what it was given
  r.dialog.ShowOpen();
  EXPECT_EQ(r.dialog.FileName(), u"C:\\?.exe");
}

TEST(FileDialog, BufferKeepsItsSizeWhenTheTextConvertsShorter) {
  // A code page that turns each surrogate pair into one '?': two pairs take two bytes of the
  // four characters, yet the platform is told 1,024 bytes and must find room for them.
  class PairsToOne final : public AnsiCodec {
   public:
    [[nodiscard]] std::string ToAnsi(StringView text) const override {
      std::string out;
      for (const char16_t c : text) {
        if (c < 0xDC00 || c > 0xDFFF) {
          out.push_back(c >= 0xD800 ? '?' : static_cast<char>(c));
        }
      }
      return out;
    }
    [[nodiscard]] String FromAnsi(std::string_view text) const override {
      return {text.begin(), text.end()};
    }
  } codec;
  RecordingDialogs dialogs;
  cFileDialog dialog(dialogs, codec);
  dialog.FileName(Utf16("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
  dialogs.reply = Reply(1, std::string(1024, 'z'), "t");
  dialog.ShowOpen();
  EXPECT_EQ(dialog.FileName(), String(1024, u'z'));
}

TEST(FileDialog, ParseMultiFileName) {
  const String longest(32766, u'n');
  const struct {
    const char* name;
    String fileName;
    Long countIn, error;
    String dir, files;  // the names, each followed by '|'
    Long count;
  } cases[] = {
      {"folder, names", Padded(u"C:\\Sims\0a.exe\0b b.exe\0c\0\0"s, 8192), 0, 0, u"C:\\Sims",
       u"a.exe|b b.exe|c|", 3},
      {"counted up", u"D:\\\0x\0y\0\0"s, 2, 0, u"D:\\", u"p|q|x|y|", 4},
      {"ends at the double NUL", u"C:\\S\0a\0\0b\0c\0\0"s, 0, 0, u"C:\\S", u"a|", 1},
      {"one full path", Padded(u"C:\\S\\F\\fs9.exe"s, 8192), 0, 0, u"C:\\S\\F\\", u"fs9.exe|", 1},
      {"one path: count set", u"C:\\a.exe\0\0"s, -4, 0, u"C:\\", u"a.exe|", 1},
      {"no backslash: cut at the NUL", Padded(u"fs9.exe"s, 8192), 0, 0, u"", u"fs9.exe|", 1},
      // What lies past the double NUL is an earlier, longer name: no folder comes from it.
      {"earlier name left", u"fs9.exe\0\0C:\\x\\y\0z"s, 0, 0, u"", u"fs9.exe|", 1},
      {"earlier name left, path", u"D:\\x.exe\0\0ld\\old.txt"s, 0, 0, u"D:\\", u"x.exe|", 1},
      {"longest name to cut", longest + u"\0\0"s, 0, 0, u"", longest + u"|", 1},
      {"one more overflows", longest + u"n\0\0"s, 0, kErrOverflow, u"", u"|", 1},
      // Error 5 leaves the three arguments as they were.
      {"single path", u"C:\\Sims\\fs9.exe", 3, kErrInvalidCall, u"sentinel", u"p|q|", 3},
      {"one NUL only", u"C:\\Sims\0fs9.exe"s, 3, kErrInvalidCall, u"sentinel", u"p|q|", 3},
      {"empty", u"", 3, kErrInvalidCall, u"sentinel", u"p|q|", 3},
      {"negative count", u"C:\\S\0a\0b\0\0"s, -1, kErrInvalidCall, u"sentinel", u"p|q|", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    ErrorOf([&] { r.dialog.FileName(c.fileName); });  // past 1,024 it fails after storing
    String dir = u"sentinel";
    std::vector<String> files = {u"p", u"q"};
    Long count = c.countIn;
    EXPECT_EQ(ErrorOf([&] { r.dialog.ParseMultiFileName(dir, files, count); }), c.error);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(
        std::accumulate(files.begin(), files.end(), String(),
                        [](String all, const String& f) { return std::move(all) + f + u"|"; }),
        c.files);
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace
}  // namespace kw
