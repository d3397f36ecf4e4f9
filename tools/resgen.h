// The resource generator: turns the text art in this folder into the icon and pointer files that
// app/keelwright.rc embeds. A picture is 32 lines of 32 characters, one character a pixel, top
// row first. Portable C++: the outputs are the byte layouts that Windows reads, written by hand.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kwtools {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kSize = 32;            // every picture is kSize x kSize pixels
inline constexpr int kIconRedPixels = 285;  // the icon has exactly this many red pixels
inline constexpr int kRedIndex = 9;         // palette entry of pure red in the 16-colour set
inline constexpr int kHotSpotX = 12;        // the pointer's hot spot: the index fingertip
inline constexpr int kHotSpotY = 1;
inline constexpr std::uint16_t kIconImageId = 30001;  // IDI_APP_IMAGE in app/resource.h

// Art that breaks a rule; the message names the line (and column) at fault.
class ArtError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parsed picture: kSize rows of kSize characters, top row first.
using Art = std::vector<std::string>;

// Parses exactly kSize lines of kSize characters, each one of `alphabet`. Lines end in LF or
// CR LF; the end of the last line is optional. Throws ArtError for anything else.
Art ParseArt(std::string_view text, std::string_view alphabet);

// The icon image as an RT_ICON resource holds it: BITMAPINFOHEADER (height doubled), the
// standard 16-colour palette, the 4-bit colour plane and the AND mask, rows bottom-up. Art of
// '#' (palette entry kRedIndex, opaque) and '.' (index 0, mask bit 1: transparent). Throws
// ArtError unless exactly kIconRedPixels pixels are red.
Bytes IconImage(const Art& art);

// The RT_GROUP_ICON directory that names `image` as its only entry, resource `id`.
Bytes IconGroup(const Bytes& image, std::uint16_t id);

// A .ico file holding `image`: the same picture for viewers and editors.
Bytes IconFile(const Bytes& image);

// A monochrome .cur file from art of 'X' (black), 'o' (white) and '.' (transparent), with its
// hot spot at (hotX, hotY). Throws ArtError when the hot spot is outside the picture or on a
// transparent pixel.
Bytes CursorFile(const Art& art, int hotX, int hotY);

struct OutputFile {
  std::string name;
  Bytes bytes;
};

// The art files read from the art folder, and everything written into app/res from them.
inline constexpr std::string_view kIconArtName = "keelwright_icon.txt";
inline constexpr std::string_view kHandArtName = "hand_cursor.txt";
std::vector<OutputFile> Generate(std::string_view iconArt, std::string_view handArt);

}  // namespace kwtools
