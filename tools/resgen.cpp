#include "resgen.h"

#include <array>

namespace kwtools {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// The standard 16-colour palette in its usual order; entry 9 is pure red.
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

constexpr std::size_t kInfoHeaderSize = 40;         // BITMAPINFOHEADER
constexpr std::size_t kMaskRowBytes = kSize / 8;    // 1 bit a pixel; 32 bits is DWORD-aligned
constexpr std::size_t kNibbleRowBytes = kSize / 2;  // 4 bits a pixel
constexpr std::size_t kMaskBytes = kMaskRowBytes * kSize;
constexpr std::size_t kDirHeaderSize = 6;   // ICONDIR: reserved, type, count
constexpr std::size_t kFileEntrySize = 16;  // ICONDIRENTRY of a .ico or .cur file
constexpr std::uint16_t kTypeIcon = 1;
constexpr std::uint16_t kTypeCursor = 2;

void Put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// BITMAPINFOHEADER of an icon or cursor image: the height counts the colour plane and the mask.
void PutInfoHeader(Bytes& out, unsigned bitCount, std::uint32_t imageBytes) {
  Put32(out, kInfoHeaderSize);
  Put32(out, kSize);      // biWidth
  Put32(out, 2 * kSize);  // biHeight
  Put16(out, 1);          // biPlanes
  Put16(out, bitCount);
  Put32(out, 0);  // biCompression: BI_RGB
  Put32(out, imageBytes);
  Put32(out, 0);  // biXPelsPerMeter
  Put32(out, 0);  // biYPelsPerMeter
  Put32(out, 0);  // biClrUsed: all 2^bitCount entries
  Put32(out, 0);  // biClrImportant
}

void PutColour(Bytes& out, Rgb c) {  // RGBQUAD: blue, green, red, reserved
  out.push_back(c.b);
  out.push_back(c.g);
  out.push_back(c.r);
  out.push_back(0);
}

// A 1-bit plane, rows bottom-up, most significant bit first: bit set where `set` holds.
template <typename Predicate>
void PutBitPlane(Bytes& out, const Art& art, Predicate set) {
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; x += 8) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (set(art[y][x + bit])) {
          byte |= static_cast<std::uint8_t>(0x80 >> bit);
        }
      }
      out.push_back(byte);
    }
  }
}

// The header and single entry of a .ico (type 1) or .cur (type 2) file; `planesOrHotX` and
// `bitsOrHotY` are the colour planes and bit count of an icon, the hot spot of a cursor.
Bytes FileHeader(std::uint16_t type, std::uint8_t colourCount, unsigned planesOrHotX,
                 unsigned bitsOrHotY, std::size_t imageBytes) {
  Bytes out;
  Put16(out, 0);
  Put16(out, type);
  Put16(out, 1);
  out.push_back(kSize);
  out.push_back(kSize);
  out.push_back(colourCount);
  out.push_back(0);
  Put16(out, planesOrHotX);
  Put16(out, bitsOrHotY);
  Put32(out, static_cast<std::uint32_t>(imageBytes));
  Put32(out, kDirHeaderSize + kFileEntrySize);  // the image follows at once
  return out;
}

}  // namespace

Art ParseArt(std::string_view text, std::string_view alphabet) {
  Art art;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const std::string where = "line " + std::to_string(art.size() + 1);
    if (art.size() == kSize) {
      throw ArtError(where + ": more than " + std::to_string(kSize) + " lines");
    }
    if (line.size() != kSize) {
      throw ArtError(where + ": " + std::to_string(line.size()) + " characters, not " +
                     std::to_string(kSize));
    }
    for (std::size_t x = 0; x < line.size(); ++x) {
      if (alphabet.find(line[x]) == std::string_view::npos) {
        throw ArtError(where + ", column " + std::to_string(x + 1) + ": character '" + line[x] +
                       "' is not one of \"" + std::string(alphabet) + "\"");
      }
    }
    art.emplace_back(line);
  }
  if (art.size() != kSize) {
    throw ArtError(std::to_string(art.size()) + " lines, not " + std::to_string(kSize));
  }
  return art;
}

Bytes IconImage(const Art& art) {
  int red = 0;
  for (const std::string& row : art) {
    for (char c : row) {
      red += c == '#';
    }
  }
  if (red != kIconRedPixels) {
    throw ArtError("the icon has " + std::to_string(red) + " red pixels, not " +
                   std::to_string(kIconRedPixels));
  }
  Bytes out;
  PutInfoHeader(out, 4, kNibbleRowBytes * kSize + kMaskBytes);
  for (Rgb c : kVgaPalette) {
    PutColour(out, c);
  }
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; x += 2) {
      const int hi = art[y][x] == '#' ? kRedIndex : 0;
      const int lo = art[y][x + 1] == '#' ? kRedIndex : 0;
      out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
  }
  PutBitPlane(out, art, [](char c) { return c == '.'; });
  return out;
}

Bytes IconGroup(const Bytes& image, std::uint16_t id) {
  Bytes out;
  Put16(out, 0);
  Put16(out, kTypeIcon);
  Put16(out, 1);
  out.push_back(kSize);
  out.push_back(kSize);
  out.push_back(16);  // colours
  out.push_back(0);
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits a pixel
  Put32(out, static_cast<std::uint32_t>(image.size()));
  Put16(out, id);
  return out;
}

Bytes IconFile(const Bytes& image) {
  Bytes out = FileHeader(kTypeIcon, 16, 1, 4, image.size());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

Bytes CursorFile(const Art& art, int hotX, int hotY) {
  if (hotX < 0 || hotX >= kSize || hotY < 0 || hotY >= kSize) {
    throw ArtError("hot spot (" + std::to_string(hotX) + ", " + std::to_string(hotY) +
                   ") lies outside the picture");
  }
  if (art[hotY][hotX] == '.') {
    throw ArtError("hot spot (" + std::to_string(hotX) + ", " + std::to_string(hotY) +
                   ") lies on a transparent pixel");
  }
  Bytes image;
  PutInfoHeader(image, 1, 2 * kMaskBytes);
  PutColour(image, {0, 0, 0});
  PutColour(image, {255, 255, 255});
  // Colour plane 1 is white; the AND mask keeps the screen where its bit is set.
  PutBitPlane(image, art, [](char c) { return c == 'o'; });
  PutBitPlane(image, art, [](char c) { return c == '.'; });
  Bytes out = FileHeader(kTypeCursor, 2, static_cast<unsigned>(hotX), static_cast<unsigned>(hotY),
                         image.size());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

std::vector<OutputFile> Generate(std::string_view iconArt, std::string_view handArt) {
  // Errors name the art file they come from.
  const auto from = [](std::string_view name, auto make) {
    try {
      return make();
    } catch (const ArtError& e) {
      throw ArtError(std::string(name) + ": " + e.what());
    }
  };
  const Bytes image = from(kIconArtName, [&] { return IconImage(ParseArt(iconArt, "#.")); });
  const Bytes cursor = from(
      kHandArtName, [&] { return CursorFile(ParseArt(handArt, "Xo."), kHotSpotX, kHotSpotY); });
  return {
      {"keelwright.ico", IconFile(image)},
      {"icon_image.bin", image},
      {"icon_group.bin", IconGroup(image, kIconImageId)},
      {"hand.cur", cursor},
  };
}

}  // namespace kwtools
