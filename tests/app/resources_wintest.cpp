// The two executables as the system reads them: the icon and the hand pointer, the version
// record, the manifest and the DLLs they import. Both builds are checked: the 64-bit program of
// this build and the 32-bit one, which ships (KW_WIN32_EXE names it; by default it is the one
// in build/win32 of the source tree).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/resource.h"

namespace {

using Bytes = std::span<const BYTE>;

constexpr WORD kManifestId = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID

struct Executable {
  std::string label;
  std::string path;
  WORD machine;  // IMAGE_FILE_HEADER.Machine
  WORD magic;    // IMAGE_OPTIONAL_HEADER.Magic: PE32+ or PE32
};

std::vector<Executable> Executables() {
  const char* win32 = std::getenv("KW_WIN32_EXE");
  return {
      {"64-bit", KW_EXE_PATH, IMAGE_FILE_MACHINE_AMD64, IMAGE_NT_OPTIONAL_HDR64_MAGIC},
      {"32-bit", win32 && *win32 ? win32 : KW_SOURCE_DIR "/build/win32/app/Keelwright.exe",
       IMAGE_FILE_MACHINE_I386, IMAGE_NT_OPTIONAL_HDR32_MAGIC},
  };
}

// False, with a failure that says what to do, when the executable has not been built.
bool Present(const Executable& exe) {
  const DWORD attributes = GetFileAttributesA(exe.path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return true;
  }
  ADD_FAILURE() << "the " << exe.label << " Keelwright.exe is missing at " << exe.path
                << " (GetFileAttributesA: error " << GetLastError()
                << "); build every preset first (make build), or set KW_WIN32_EXE to the "
                   "32-bit program";
  return false;
}

// Runs `check` on each executable that has been built, naming it in every failure.
void ForEachExecutable(void (*check)(const Executable&)) {
  for (const Executable& exe : Executables()) {
    SCOPED_TRACE(exe.label + " " + exe.path);
    if (Present(exe)) check(exe);
  }
}

// The executable loaded for its resources only.
class DataModule {
 public:
  explicit DataModule(const std::string& path)
      : module_(LoadLibraryExA(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)),
        error_(module_ ? 0 : GetLastError()) {}
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;
  ~DataModule() {
    if (module_) FreeLibrary(module_);
  }
  [[nodiscard]] HMODULE get() const { return module_; }
  [[nodiscard]] DWORD error() const { return error_; }

 private:
  HMODULE module_;
  DWORD error_;
};

// The bytes of resource `id` of type `type`; empty, with a failure, when it cannot be found.
Bytes Resource(HMODULE module, WORD id, LPCSTR type, const char* what) {
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    ADD_FAILURE() << what << " (resource " << id << " of type "
                  << reinterpret_cast<std::uintptr_t>(type) << ") not found: error "
                  << GetLastError();
    return {};
  }
  return {static_cast<const BYTE*>(data), SizeofResource(module, info)};
}

template <typename T>
T Read(Bytes bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

bool Bit(Bytes plane, std::size_t rowBytes, int x, int y) {  // rows stored bottom-up
  return plane[(31 - y) * rowBytes + x / 8] & (0x80 >> (x % 8));
}

// The standard 16-colour palette (RGBQUAD: blue, green, red); the icon uses entry 9, pure red.
constexpr RGBQUAD kVgaPalette[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};

std::string Rgb(const RGBQUAD& c) {
  std::ostringstream text;
  text << "(" << int{c.rgbRed} << "," << int{c.rgbGreen} << "," << int{c.rgbBlue} << ")";
  return text.str();
}

void CheckIconImage(const std::string& label, Bytes image) {
  constexpr std::size_t kPalette = sizeof(BITMAPINFOHEADER);
  constexpr std::size_t kColours = kPalette + sizeof kVgaPalette;
  constexpr std::size_t kMask = kColours + 16 * 32;
  ASSERT_EQ(image.size(), kMask + 4 * 32) << "header, 16 colours, 4-bit plane, AND mask";
  const auto header = Read<BITMAPINFOHEADER>(image, 0);
  EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64) << "colour plane and mask";
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 4);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  for (int i = 0; i < 16; ++i) {
    const auto entry = Read<RGBQUAD>(image, kPalette + 4 * i);
    EXPECT_EQ(Rgb(entry), Rgb(kVgaPalette[i])) << "palette entry " << i;
  }
  int red = 0, clear = 0, other = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int pair = image[kColours + (31 - y) * 16 + x / 2];
      const int index = x % 2 ? pair & 0x0F : pair >> 4;
      const bool transparent = Bit(image.subspan(kMask), 4, x, y);
      if (!transparent && index == 9) {
        ++red;
      } else if (transparent && index == 0) {
        ++clear;
      } else {
        ++other;
        ADD_FAILURE() << "pixel (" << x << "," << y << "): index " << index << ", AND bit "
                      << int{transparent};
      }
    }
  }
  EXPECT_EQ(red, 285) << "opaque pixels of entry 9";
  EXPECT_EQ(clear, 1024 - 285) << "transparent pixels (AND 1, index 0)";
  EXPECT_EQ(other, 0) << "pixels of any other kind";
  std::cout << "[" << label << "] icon " << header.biWidth << "x" << header.biHeight / 2 << ", "
            << header.biBitCount << " bits a pixel: " << red << " red, " << clear
            << " transparent, " << other << " other\n";
  HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data()), image.size(), TRUE,
                                        0x00030000, 32, 32, LR_DEFAULTCOLOR);
  EXPECT_NE(icon, nullptr) << "CreateIconFromResourceEx: error " << GetLastError();
  if (icon) DestroyIcon(icon);
}

void CheckIconGroup(const Executable& exe) {
  DataModule module(exe.path);
  ASSERT_NE(module.get(), nullptr) << "LoadLibraryExA: error " << module.error();

  Bytes group = Resource(module.get(), IDI_APP, RT_GROUP_ICON, "icon group");
  ASSERT_EQ(group.size(), 6u + 14u) << "directory of exactly one image";
  EXPECT_EQ(Read<WORD>(group, 0), 0) << "reserved";
  EXPECT_EQ(Read<WORD>(group, 2), 1) << "type: icon";
  EXPECT_EQ(Read<WORD>(group, 4), 1) << "images";
  EXPECT_EQ(group[6], 32) << "width";
  EXPECT_EQ(group[7], 32) << "height";
  EXPECT_EQ(group[8], 16) << "colours";
  EXPECT_EQ(Read<WORD>(group, 10), 1) << "planes";
  EXPECT_EQ(Read<WORD>(group, 12), 4) << "bits a pixel";
  EXPECT_EQ(Read<WORD>(group, 18), IDI_APP_IMAGE) << "image id";
  EXPECT_EQ(
      LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group.data()), TRUE, 32, 32, LR_DEFAULTCOLOR),
      IDI_APP_IMAGE)
      << "the image the system picks for 32 x 32";

  Bytes image = Resource(module.get(), IDI_APP_IMAGE, RT_ICON, "icon image");
  EXPECT_EQ(image.size(), Read<DWORD>(group, 14)) << "size named by the group";
  CheckIconImage(exe.label, image);
}

TEST(ResourcesExe, IconGroupOneHoldsTheRedAeroplane) { ForEachExecutable(CheckIconGroup); }

void CheckHandPointer(const Executable& exe) {
  DataModule module(exe.path);
  ASSERT_NE(module.get(), nullptr) << "LoadLibraryExA: error " << module.error();

  Bytes group = Resource(module.get(), IDC_LINK_POINTER, RT_GROUP_CURSOR, "pointer group");
  ASSERT_EQ(group.size(), 6u + 14u) << "directory of exactly one image";
  EXPECT_EQ(Read<WORD>(group, 2), 2) << "type: cursor";
  EXPECT_EQ(Read<WORD>(group, 4), 1) << "images";
  EXPECT_EQ(Read<WORD>(group, 6), 32) << "width";
  EXPECT_EQ(Read<WORD>(group, 10), 1) << "planes";
  EXPECT_EQ(Read<WORD>(group, 12), 1) << "bits a pixel: monochrome";
  const WORD id = Read<WORD>(group, 18);
  EXPECT_EQ(
      LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group.data()), FALSE, 32, 32, LR_MONOCHROME),
      id)
      << "the image the system picks for 32 x 32";

  // An RT_CURSOR image starts with its hot spot, then the bitmap.
  Bytes image = Resource(module.get(), id, RT_CURSOR, "pointer image");
  constexpr std::size_t kHeader = 4, kColours = kHeader + sizeof(BITMAPINFOHEADER) + 8;
  ASSERT_EQ(image.size(), kColours + 2 * 128) << "hot spot, header, 2 colours, 2 planes";
  EXPECT_EQ(Read<WORD>(image, 0), 12) << "hot spot x";
  EXPECT_EQ(Read<WORD>(image, 2), 1) << "hot spot y";
  const auto header = Read<BITMAPINFOHEADER>(image, kHeader);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64) << "colour plane and mask";
  EXPECT_EQ(header.biBitCount, 1);
  EXPECT_EQ(Rgb(Read<RGBQUAD>(image, kHeader + 40)), "(0,0,0)") << "colour 0";
  EXPECT_EQ(Rgb(Read<RGBQUAD>(image, kHeader + 44)), "(255,255,255)") << "colour 1";
  int black = 0, white = 0, clear = 0, inverted = 0;
  const Bytes colour = image.subspan(kColours), mask = image.subspan(kColours + 128);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool c = Bit(colour, 4, x, y), m = Bit(mask, 4, x, y);
      (m ? (c ? inverted : clear) : (c ? white : black)) += 1;
    }
  }
  EXPECT_GT(black, 0) << "outline pixels";
  EXPECT_GT(white, black) << "fill pixels, against " << black << " of outline";
  EXPECT_GT(clear, white + black) << "transparent pixels around the hand";
  EXPECT_EQ(inverted, 0) << "pixels that invert the screen";
  std::cout << "[" << exe.label << "] pointer " << header.biWidth << "x" << header.biHeight / 2
            << ", hot spot (" << Read<WORD>(image, 0) << "," << Read<WORD>(image, 2)
            << "): " << black << " black, " << white << " white, " << clear << " transparent\n";
  EXPECT_FALSE(Bit(mask, 4, 12, 1) || Bit(colour, 4, 12, 1)) << "hot spot on the outline";

  HICON cursor = CreateIconFromResourceEx(const_cast<BYTE*>(image.data()), image.size(), FALSE,
                                          0x00030000, 32, 32, LR_MONOCHROME);
  ASSERT_NE(cursor, nullptr) << "CreateIconFromResourceEx: error " << GetLastError();
  ICONINFO info{};
  if (GetIconInfo(cursor, &info)) {
    EXPECT_FALSE(info.fIcon) << "a pointer, not an icon";
    EXPECT_EQ(info.xHotspot, 12u) << "hot spot x as the system reads it";
    EXPECT_EQ(info.yHotspot, 1u) << "hot spot y as the system reads it";
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  } else {
    ADD_FAILURE() << "GetIconInfo: error " << GetLastError();
  }
  DestroyCursor(cursor);
}

TEST(ResourcesExe, HandPointerHasItsHotSpotOnTheFingertip) { ForEachExecutable(CheckHandPointer); }

// Names of the strings of every StringFileInfo table of a raw VS_VERSIONINFO, as "table/name".
// Each node is: length, value length, type, key (UTF-16, NUL-ended), value, children, each
// part aligned on 4 bytes.
std::vector<std::string> VersionStringNames(Bytes record) {
  struct Node {
    std::string key;
    std::size_t children, end;
  };
  const auto node = [&](std::size_t at) {
    Node n{"", 0, at + Read<WORD>(record, at)};
    std::size_t pos = at + 6;
    for (WCHAR c; (c = Read<WCHAR>(record, pos)) != 0 && pos < n.end; pos += 2) {
      n.key += static_cast<char>(c);
    }
    const std::size_t value = (pos + 2 + 3) & ~std::size_t{3};
    const std::size_t valueBytes =
        Read<WORD>(record, at + 2) * (Read<WORD>(record, at + 4) ? 2 : 1);
    n.children = (value + valueBytes + 3) & ~std::size_t{3};
    n.end = std::min(n.end, record.size());
    return n;
  };
  const auto children = [&](const Node& parent) {
    std::vector<Node> list;
    for (std::size_t at = parent.children; at + 6 <= parent.end && Read<WORD>(record, at) != 0;
         at = (at + Read<WORD>(record, at) + 3) & ~std::size_t{3}) {
      list.push_back(node(at));
    }
    return list;
  };
  std::vector<std::string> names;
  for (const Node& block : children(node(0))) {
    if (block.key != "StringFileInfo") continue;
    for (const Node& table : children(block)) {
      for (const Node& string : children(table)) names.push_back(table.key + "/" + string.key);
    }
  }
  return names;
}

void CheckVersionRecord(const Executable& exe) {
  const std::pair<const char*, const char*> strings[] = {
      {"Comments", "May be freely distributed."},
      {"CompanyName", "Corvane"},
      {"ProductName", "Keelwright"},
      {"FileVersion", "1.00.0001"},
      {"ProductVersion", "1.00.0001"},
      {"InternalName", "Keelwright"},
      {"OriginalFilename", "Keelwright.exe"},
  };
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.path.c_str(), &ignored);
  ASSERT_NE(size, 0u) << "GetFileVersionInfoSizeA: error " << GetLastError();
  std::vector<BYTE> record(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.path.c_str(), 0, size, record.data()))
      << "GetFileVersionInfoA: error " << GetLastError();

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(record.data(), "\\", &value, &length)) << "fixed part";
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  const std::pair<const char*, DWORD> fields[] = {
      {"signature", 0xFEEF04BD},
      {"file version, high", 0x00010000},
      {"file version, low", 0x00000001},
      {"product version, high", 0x00010000},
      {"product version, low", 0x00000001},
      {"flags mask", 0},
      {"flags", 0},
      {"operating system", VOS__WINDOWS32},
      {"file type", VFT_APP},
      {"file subtype", 0},
      {"file date, high", 0},
      {"file date, low", 0},
  };
  const DWORD actual[] = {
      fixed->dwSignature,        fixed->dwFileVersionMS,    fixed->dwFileVersionLS,
      fixed->dwProductVersionMS, fixed->dwProductVersionLS, fixed->dwFileFlagsMask,
      fixed->dwFileFlags,        fixed->dwFileOS,           fixed->dwFileType,
      fixed->dwFileSubtype,      fixed->dwFileDateMS,       fixed->dwFileDateLS};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    EXPECT_EQ(actual[i], fields[i].second) << fields[i].first;
  }

  ASSERT_TRUE(VerQueryValueA(record.data(), "\\VarFileInfo\\Translation", &value, &length))
      << "translation";
  ASSERT_EQ(length, 4u) << "one language and code page";
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409) << "U.S. English";
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200) << "Unicode";

  std::vector<std::string> expectedNames;
  for (const auto& [name, text] : strings) {
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    expectedNames.push_back(std::string("040904B0/") + name);
    if (!VerQueryValueA(record.data(), path.c_str(), &value, &length)) {
      ADD_FAILURE() << name << " is missing";
      continue;
    }
    EXPECT_STREQ(static_cast<const char*>(value), text) << name;
  }
  DataModule module(exe.path);
  ASSERT_NE(module.get(), nullptr) << "LoadLibraryExA: error " << module.error();
  std::vector<std::string> names =
      VersionStringNames(Resource(module.get(), 1, RT_VERSION, "version record"));
  std::sort(names.begin(), names.end());
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(names, expectedNames) << "the strings of the record, and no others";
  std::cout << "[" << exe.label << "] version " << HIWORD(fixed->dwFileVersionMS) << "."
            << LOWORD(fixed->dwFileVersionMS) << "." << HIWORD(fixed->dwFileVersionLS) << "."
            << LOWORD(fixed->dwFileVersionLS) << ", " << names.size() << " strings\n";
}

TEST(ResourcesExe, VersionRecordNamesVersionMakerAndProduct) {
  ForEachExecutable(CheckVersionRecord);
}

// An activation context made from the executable's manifest: the system's own reading of it.
class ManifestContext {
 public:
  explicit ManifestContext(const std::string& path) {
    ACTCTXA request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEA(kManifestId);
    context_ = CreateActCtxA(&request);
    error_ = context_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  ManifestContext(const ManifestContext&) = delete;
  ManifestContext& operator=(const ManifestContext&) = delete;
  ~ManifestContext() {
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }
  [[nodiscard]] HANDLE get() const { return context_; }
  [[nodiscard]] DWORD error() const { return error_; }

 private:
  HANDLE context_;
  DWORD error_;
};

void CheckManifest(const Executable& exe) {
  const char* const expected[] = {
      R"(name="Corvane.Keelwright")",
      R"(version="1.0.0.1")",
      R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)",
      R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  {
    DataModule module(exe.path);
    ASSERT_NE(module.get(), nullptr) << "LoadLibraryExA: error " << module.error();
    Bytes bytes = Resource(module.get(), kManifestId, RT_MANIFEST, "manifest");
    if (bytes.empty()) return;
    const std::string text(bytes.begin(), bytes.end());
    std::string missing;
    for (const char* part : expected) {
      if (text.find(part) == std::string::npos) missing += std::string("\n  ") + part;
    }
    EXPECT_EQ(missing, "") << "parts missing from the manifest:\n" << text;
  }

  ManifestContext context(exe.path);
  ASSERT_NE(context.get(), INVALID_HANDLE_VALUE)
      << "CreateActCtxA (the system does not accept the manifest): error " << context.error();
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  SIZE_T written = 0;
  ASSERT_TRUE(QueryActCtxW(0, context.get(), nullptr, RunlevelInformationInActivationContext,
                           &level, sizeof level, &written))
      << "QueryActCtxW: error " << GetLastError();
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_REQUIRE_ADMIN) << "requested run level";
  EXPECT_EQ(level.UiAccess, 0u) << "UI access";
  WCHAR setting[16] = L"(untouched)";
  ASSERT_TRUE(QueryActCtxSettingsW(0, context.get(),
                                   L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                   L"dpiAware", setting, std::size(setting), &written))
      << "QueryActCtxSettingsW(dpiAware): error " << GetLastError();
  const std::string dpiAware(setting, setting + wcsnlen(setting, std::size(setting)));
  EXPECT_EQ(dpiAware, "true") << "dpiAware setting";
  std::cout << "[" << exe.label << "] manifest: run level " << level.RunLevel
            << " (3: require administrator), dpiAware " << dpiAware << "\n";
}

TEST(ResourcesExe, ManifestAsksForElevationAndDeclaresDpiAwareness) {
  ForEachExecutable(CheckManifest);
}

// The DLLs that a PE file imports, normal and delay-loaded, read from the file's bytes.
struct PeImports {
  WORD machine = 0;
  WORD magic = 0;
  std::vector<std::string> dlls;
  std::string error;  // empty when the file could be read
};

PeImports ReadImports(const std::string& path) {
  PeImports result;
  std::ifstream in(path, std::ios::binary);
  const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  const Bytes bytes(file);
  if (Read<WORD>(bytes, 0) != IMAGE_DOS_SIGNATURE) {
    result.error = "no MZ header (" + std::to_string(file.size()) + " bytes read)";
    return result;
  }
  const std::size_t nt = Read<DWORD>(bytes, 0x3C);
  if (Read<DWORD>(bytes, nt) != IMAGE_NT_SIGNATURE) {
    result.error = "no PE signature";
    return result;
  }
  const std::size_t fileHeader = nt + 4, optional = fileHeader + sizeof(IMAGE_FILE_HEADER);
  result.machine = Read<WORD>(bytes, fileHeader);
  const WORD sections = Read<WORD>(bytes, fileHeader + 2);
  const std::size_t firstSection = optional + Read<WORD>(bytes, fileHeader + 16);
  result.magic = Read<WORD>(bytes, optional);
  const std::size_t directories =
      optional + (result.magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? 112 : 96);
  const auto offsetOf = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < sections; ++i) {
      const auto section = Read<IMAGE_SECTION_HEADER>(bytes, firstSection + 40 * i);
      const DWORD extent = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + extent) {
        return rva - section.VirtualAddress + section.PointerToRawData;
      }
    }
    return bytes.size();
  };
  const auto name = [&](DWORD rva) {
    std::string text;
    for (std::size_t at = offsetOf(rva); at < bytes.size() && bytes[at]; ++at) {
      text += static_cast<char>(std::tolower(bytes[at]));
    }
    return text;
  };
  // Import descriptors are 20 bytes with the name at 12; delay-load ones 32 with it at 4.
  const struct {
    int directory;
    std::size_t size, nameAt;
  } tables[] = {{IMAGE_DIRECTORY_ENTRY_IMPORT, 20, 12},
                {IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT, 32, 4}};
  for (const auto& table : tables) {
    const DWORD rva = Read<DWORD>(bytes, directories + 8 * table.directory);
    if (rva == 0) continue;
    for (std::size_t at = offsetOf(rva); at + table.size <= bytes.size(); at += table.size) {
      const DWORD nameRva = Read<DWORD>(bytes, at + table.nameAt);
      if (nameRva == 0) break;
      result.dlls.push_back(name(nameRva));
    }
  }
  return result;
}

void CheckImports(const Executable& exe) {
  const std::string allowed[] = {"kernel32.dll", "user32.dll",  "gdi32.dll",
                                 "advapi32.dll", "shell32.dll", "msvcrt.dll"};
  const PeImports imports = ReadImports(exe.path);
  ASSERT_EQ(imports.error, "");
  EXPECT_EQ(imports.machine, exe.machine) << "machine";
  EXPECT_EQ(imports.magic, exe.magic) << "optional header: PE32 (0x10b) or PE32+ (0x20b)";
  std::string list;
  for (const std::string& dll : imports.dlls) list += " " + dll;
  EXPECT_NE(std::find(imports.dlls.begin(), imports.dlls.end(), "kernel32.dll"), imports.dlls.end())
      << "kernel32.dll among the imports:" << list;
  std::cout << "[" << exe.label << "] imports:" << list << "\n";
  for (const std::string& dll : imports.dlls) {
    if (dll == "comdlg32.dll") {
      ADD_FAILURE() << "comdlg32.dll is imported; imports:" << list;
      continue;
    }
    const bool windows =
        std::find(std::begin(allowed), std::end(allowed), dll) != std::end(allowed) ||
        dll.starts_with("api-ms-win-");
    EXPECT_TRUE(windows) << dll << " is not one of Windows' own DLLs; imports:" << list;
  }
}

TEST(ResourcesExe, ImportsOnlyWindowsOwnDlls) { ForEachExecutable(CheckImports); }

}  // namespace
