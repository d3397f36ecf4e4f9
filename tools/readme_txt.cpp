// kw_readme_txt TEMPLATE OUTPUT: writes the read-me of the release zips (README.txt) from its
// template, docs/README.txt.in, with the facts that the program decides taken from the program's
// own code: the key and value of each repair button's row, and the form of the value written,
// shown by running the repair's own FolderValue on an example. The text cannot then name
// another key, value or form than the one the program writes.
//
// A placeholder is a name between two @. One that stands alone on its line is wrapped at
// kColumns under that line's indent; any other is replaced where it stands. The facts must be
// printable ASCII and every line ends in CRLF, so that Notepad reads the text alike on any
// Windows.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "repair/repair.h"
#include "version.h"

namespace {

constexpr std::size_t kColumns = 78;

std::string Ascii(kw::StringView text) {
  std::string ascii;
  for (const char16_t c : text) {
    if (c < u' ' || c > u'~') {
      throw std::runtime_error("a fact of the program is not printable ASCII");
    }
    ascii += static_cast<char>(c);
  }
  return ascii;
}

// How the read-me words each form of a value.
std::string EndWords(kw::FolderEnd end) {
  switch (end) {
    case kw::FolderEnd::ClosingBackslash:
      return "with one closing backslash";
    case kw::FolderEnd::NoClosingBackslash:
      return "without a closing backslash";
  }
  throw std::runtime_error("unknown FolderEnd");
}

// One row of the repair table as the read-me states it, under the placeholders NAME_....
void AddFacts(const std::string& name, const kw::RepairTarget& target,
              std::map<std::string, std::string>& facts) {
  const std::string key = Ascii(target.KeyPath);
  const std::string value = Ascii(target.ValueName);
  // The same key in the 32-bit view, as 64-bit Windows shows it.
  const std::string software = "SOFTWARE\\";
  if (key.compare(0, software.size(), software) != 0) {
    throw std::runtime_error(name + "'s key is not below SOFTWARE");
  }
  const kw::String wide(name.begin(), name.end());
  const kw::String exe = wide + u".EXE";
  facts[name + "_KEY"] = key;
  facts[name + "_KEY_WOW64"] = software + "WOW6432Node\\" + key.substr(software.size());
  facts[name + "_VALUE"] = value;
  // As reg.exe takes it on its command line.
  facts[name + "_VALUE_ARG"] = value.find(' ') == std::string::npos ? value : '"' + value + '"';
  facts[name + "_END"] = EndWords(target.ValueEnd);
  facts[name + "_EXAMPLE"] =
      Ascii(kw::FolderValue(u"D:\\Sims\\" + wide + u"\\" + exe, target.ValueEnd));
  facts[name + "_ROOT"] = Ascii(kw::FolderValue(u"C:\\" + exe, target.ValueEnd));
}

std::map<std::string, std::string> Facts() {
  std::map<std::string, std::string> facts{{"VERSION", KW_VERSION_STRING}};
  AddFacts("FS9", kw::FS9, facts);
  AddFacts("FSX", kw::FSX, facts);
  // The read-me gives one form for a folder at a drive's root.
  if (facts["FS9_ROOT"] != facts["FSX_ROOT"]) {
    throw std::runtime_error("FS9 and FSX write a drive's root differently");
  }
  facts["ROOT"] = facts["FS9_ROOT"];
  facts["UNREPRESENTABLE_MESSAGE"] = Ascii(kw::kUnrepresentableMessage);
  facts["LONG_NAME_MESSAGE"] = Ascii(kw::kLongNameMessage);
  return facts;
}

// `text` in lines of at most kColumns, each starting with `indent`.
std::string Wrapped(const std::string& text, const std::string& indent) {
  std::istringstream words(text);
  std::string wrapped;
  std::string line;
  for (std::string word; words >> word;) {
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kColumns) {
      wrapped += indent + line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return wrapped + indent + line + "\r\n";
}

std::string Filled(std::istream& in, const std::map<std::string, std::string>& facts) {
  const auto fact = [&facts](const std::string& name) {
    const auto it = facts.find(name);
    if (it == facts.end()) {
      throw std::runtime_error("unknown placeholder @" + name + "@");
    }
    return it->second;
  };
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {  // a checkout with CRLF line ends
      line.pop_back();
    }
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent != std::string::npos && line[indent] == '@' && line.back() == '@' &&
        line.find('@', indent + 1) == line.size() - 1) {
      out +=
          Wrapped(fact(line.substr(indent + 1, line.size() - indent - 2)), line.substr(0, indent));
      continue;
    }
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at)) {
      const std::size_t end = line.find('@', at + 1);
      if (end == std::string::npos) {
        throw std::runtime_error("an @ without its closing @: " + line);
      }
      const std::string value = fact(line.substr(at + 1, end - at - 1));
      line.replace(at, end - at + 1, value);
      at += value.size();
    }
    out += line + "\r\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kw_readme_txt TEMPLATE OUTPUT\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      throw std::runtime_error(std::string("cannot read ") + argv[1]);
    }
    const std::string text = Filled(in, Facts());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())).flush()) {
      throw std::runtime_error(std::string("cannot write ") + argv[2]);
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_readme_txt: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
