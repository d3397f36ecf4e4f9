// kw_resgen ART_FOLDER OUTPUT_FOLDER: reads the icon and pointer art from ART_FOLDER and writes
// the files that app/keelwright.rc embeds into OUTPUT_FOLDER (normally app/res).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "resgen.h"

namespace {

// Binary mode keeps any CR LF endings intact, so ParseArt sees the line ends as written and
// handles them itself.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Any existing file is truncated; a failed open or write leaves the stream failed, so the single
// flush check catches both.
void WriteBytes(const std::filesystem::path& path, const kwtools::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status is 2 for wrong usage, 1 for any read, art or write error, and 0 on success.
  if (argc != 3) {
    std::cerr << "usage: kw_resgen ART_FOLDER OUTPUT_FOLDER\n";
    return 2;
  }
  const std::filesystem::path art = argv[1];
  const std::filesystem::path output = argv[2];
  try {
    // Generate runs before any file is written, so a missing or faulty art file leaves the output
    // folder untouched.
    const auto files = kwtools::Generate(ReadText(art / kwtools::kIconArtName),
                                         ReadText(art / kwtools::kHandArtName));
    for (const auto& file : files) {
      WriteBytes(output / file.name, file.bytes);
      // Reported only after that file's write succeeded.
      std::cout << "wrote " << (output / file.name).string() << " (" << file.bytes.size()
                << " bytes)\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "kw_resgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
