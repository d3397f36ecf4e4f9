// The executable as the system reads it: the icon, the link's pointer, the version record, the
// manifest and the DLLs it imports. Each build checks its own program (kwtest::ProgramPath), so
// make test checks the 32-bit program in the 32-bit run and the 64-bit one in the 64-bit run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "app/resource.h"
#include "tests/support/wintest_support.h"

namespace {

using Bytes = std::span<const BYTE>;

struct Executable {
  std::string label, path;
  WORD machine;  // IMAGE_FILE_HEADER.Machine of that build
};

// The executable mapped as an image for its headers and resources only; nothing of it runs.
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)>;

// The bytes of resource `id` of type `type`; empty, with a failure, when it cannot be found.
Bytes Resource(HMODULE module, WORD id, LPCSTR type) {
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  HGLOBAL loaded = info != nullptr ? LoadResource(module, info) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) {
    ADD_FAILURE() << "resource " << id << " of type " << reinterpret_cast<ULONG_PTR>(type)
                  << " not found: error " << GetLastError();
    return {};
  }
  return {static_cast<const BYTE*>(data), SizeofResource(module, info)};
}

// Runs `check` on this build's program, naming it in every failure.
void ForThisBuildsProgram(void (*check)(const Executable&, HMODULE)) {
  const Executable exe{
      std::to_string(kwtest::kBits) + "-bit", kwtest::ProgramPath(kwtest::kBits),
      kwtest::kBits == 32 ? WORD{IMAGE_FILE_MACHINE_I386} : WORD{IMAGE_FILE_MACHINE_AMD64}};
  SCOPED_TRACE(exe.label + " " + exe.path);
  const Module module(LoadLibraryExA(exe.path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE),
                      &FreeLibrary);
  ASSERT_NE(module, nullptr) << "LoadLibraryExA: error " << GetLastError();
  check(exe, module.get());
}

template <typename T>
T Read(Bytes bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) {
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
  }
  return value;
}

std::string AsString(Bytes bytes) { return {bytes.begin(), bytes.end()}; }

// A file of app/res as committed, which the resource script names. tools/ writes them from its
// art, and resgen_test.cpp holds them to the art and its rules (the icon's 285 red pixels, the
// pointer's hot spot on the fingertip).
std::string Committed(const char* name) {
  std::ifstream in(kwtest::WindowsPath(std::string(KW_SOURCE_DIR "/app/res/") + name),
                   std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_FALSE(bytes.empty()) << "app/res/" << name << " not read";
  return bytes;
}

// Icon group 1 and its one image, 30001, as the two committed files hold them.
void CheckIcon(const Executable& exe, HMODULE module) {
  const Bytes group = Resource(module, IDI_APP, RT_GROUP_ICON);
  EXPECT_TRUE(AsString(group) == Committed("icon_group.bin")) << "icon group";
  EXPECT_TRUE(AsString(Resource(module, IDI_APP_IMAGE, RT_ICON)) == Committed("icon_image.bin"))
      << "icon image";
  std::cout << "[" << exe.label << "] icon group " << IDI_APP << ": " << group.size() << " bytes\n";
}

TEST(ResourcesExe, IconGroupOneHoldsTheRedAeroplane) { ForThisBuildsProgram(CheckIcon); }

// The link's pointer: one image, which the system loads as a 32 x 32 monochrome pointer (a
// mask of twice its height, no colour bitmap) with its hot spot on the fingertip, at (12, 1).
// It is loaded as the program loads it, with LoadCursorA from the executable.
void CheckPointer(const Executable& exe, HMODULE module) {
  const Bytes group = Resource(module, IDC_LINK_POINTER, RT_GROUP_CURSOR);
  ASSERT_EQ(group.size(), 6U + 14U) << "pointer group: a directory of exactly one image";
  HCURSOR pointer = LoadCursorA(module, MAKEINTRESOURCEA(IDC_LINK_POINTER));
  ASSERT_NE(pointer, nullptr) << "LoadCursorA: error " << GetLastError();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(pointer, &info)) << "GetIconInfo: error " << GetLastError();
  BITMAP mask{};
  const int read = GetObjectA(info.hbmMask, sizeof mask, &mask);
  EXPECT_FALSE(info.fIcon) << "loaded as an icon, not a pointer";
  EXPECT_EQ(info.xHotspot, 12U) << "hot spot, across";
  EXPECT_EQ(info.yHotspot, 1U) << "hot spot, down";
  EXPECT_EQ(info.hbmColor, nullptr) << "a colour bitmap: not monochrome";
  EXPECT_TRUE(read != 0 && mask.bmWidth == 32 && mask.bmHeight == 64 && mask.bmBitsPixel == 1)
      << "mask " << mask.bmWidth << " x " << mask.bmHeight << ", " << mask.bmBitsPixel
      << " bit(s) a pixel";
  DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) {
    DeleteObject(info.hbmColor);
  }
  std::cout << "[" << exe.label << "] pointer: hot spot (" << info.xHotspot << ", " << info.yHotspot
            << ")\n";
}

TEST(ResourcesExe, LinkPointerHasItsHotSpotOnTheFingertip) { ForThisBuildsProgram(CheckPointer); }

// The version record as GetFileVersionInfo and VerQueryValue read it.
void CheckVersionRecord(const Executable& exe, HMODULE /*module*/) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.path.c_str(), &ignored);
  ASSERT_NE(size, 0U) << "GetFileVersionInfoSizeA: error " << GetLastError();
  std::vector<BYTE> record(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.path.c_str(), 0, size, record.data()))
      << "GetFileVersionInfoA: error " << GetLastError();
  const auto query = [&](const std::string& path) -> Bytes {
    void* value = nullptr;
    UINT length = 0;
    const BOOL found = VerQueryValueA(record.data(), path.c_str(), &value, &length);
    return found != FALSE ? Bytes(static_cast<const BYTE*>(value), length) : Bytes();
  };

  const Bytes fixedBytes = query("\\");
  ASSERT_EQ(fixedBytes.size(), sizeof(VS_FIXEDFILEINFO)) << "fixed part";
  const auto fixed = Read<VS_FIXEDFILEINFO>(fixedBytes, 0);
  const struct {
    const char* name;
    DWORD actual, expected;
  } fields[] = {
      {"file version, high", fixed.dwFileVersionMS, 0x00010000},  // 1.0
      {"file version, low", fixed.dwFileVersionLS, 0x00000001},   // .0.1
      {"product version, high", fixed.dwProductVersionMS, 0x00010000},
      {"product version, low", fixed.dwProductVersionLS, 0x00000001},
      {"operating system", fixed.dwFileOS, VOS__WINDOWS32},
      {"file type", fixed.dwFileType, VFT_APP},
  };
  for (const auto& field : fields) {
    EXPECT_EQ(field.actual, field.expected) << field.name;
  }
  const Bytes translation = query("\\VarFileInfo\\Translation");
  EXPECT_EQ(translation.size(), 4U) << "one language and code page";
  EXPECT_EQ(Read<WORD>(translation, 0), 0x0409) << "language: U.S. English";
  EXPECT_EQ(Read<WORD>(translation, 2), 1200) << "code page: Unicode";

  const std::pair<const char*, const char*> strings[] = {
      {"Comments", "May be freely distributed."},
      {"CompanyName", "Corvane"},
      {"ProductName", "Keelwright"},
      {"FileVersion", "1.00.0001"},
      {"ProductVersion", "1.00.0001"},
      {"InternalName", "Keelwright"},
      {"OriginalFilename", "Keelwright.exe"},
  };
  for (const auto& [name, text] : strings) {
    const Bytes value = query(std::string("\\StringFileInfo\\040904B0\\") + name);
    const std::string actual =
        value.empty() ? "(missing)" : reinterpret_cast<const char*>(value.data());
    EXPECT_EQ(actual, text) << name;
  }
  std::cout << "[" << exe.label << "] version (high:low) " << std::hex << std::showbase
            << fixed.dwFileVersionMS << ":" << fixed.dwFileVersionLS << ", translation "
            << Read<DWORD>(translation, 0) << std::dec << std::noshowbase << "\n";
}

TEST(ResourcesExe, VersionRecordNamesVersionMakerAndProduct) {
  ForThisBuildsProgram(CheckVersionRecord);
}

void CheckManifest(const Executable& exe, HMODULE module) {
  const char* const expected[] = {
      R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)",
      // Per-monitor DPI, version 2 where Windows knows it; dpiAware for Windows 8.1 and 7.
      R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>)",
      R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
      // The common controls of version 6, which draw in the system's visual style.
      R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)",
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  const Bytes bytes = Resource(module, 1, RT_MANIFEST);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
  const std::string text(bytes.begin(), bytes.end());
  std::string missing;
  for (const char* part : expected) {
    if (text.find(part) == std::string::npos) {
      missing += std::string("\n  ") + part;
    }
  }
  EXPECT_EQ(missing, "") << "parts missing from the manifest:\n" << text;
  std::cout << "[" << exe.label << "] manifest: " << text.size()
            << " bytes, missing:" << (missing.empty() ? " none" : missing) << "\n";
}

TEST(ResourcesExe, ManifestAsksForElevationPerMonitorDpiAndCommonControls6) {
  ForThisBuildsProgram(CheckManifest);
}

void CheckImports(const Executable& exe, HMODULE module) {
  const std::string allowed[] = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                                 "msvcrt.dll"};
  WORD machine = 0;
  const std::vector<std::string> dlls = kwtest::ImportedDlls(kwtest::MappedBase(module), &machine);
  std::string list;
  for (const std::string& dll : dlls) {
    list += " " + dll;
  }
  std::cout << "[" << exe.label << "] machine 0x" << std::hex << machine << std::dec
            << ", imports:" << list << "\n";
  EXPECT_EQ(machine, exe.machine) << "machine: is this the " << exe.label << " build?";
  EXPECT_TRUE(std::find(dlls.begin(), dlls.end(), "kernel32.dll") != dlls.end())
      << "kernel32.dll among the imports (else the table was misread):" << list;
  // comdlg32.dll and shell32.dll are Windows' own too, but the program loads them from the
  // system folder when a dialog first opens or the link is first clicked; ole32.dll and
  // oleaut32.dll likewise, when the link of an elevated program is clicked; comctl32.dll is
  // loaded by user32 for the window classes of the manifest's common controls. None is
  // imported, not even by a delay-load entry.
  for (const std::string& dll : dlls) {
    const bool allowedDll =
        std::find(std::begin(allowed), std::end(allowed), dll) != std::end(allowed) ||
        dll.starts_with("api-ms-win-");
    EXPECT_TRUE(allowedDll) << dll << " is not among the DLLs allowed; imports:" << list;
  }
}

TEST(ResourcesExe, ImportsOnlyTheDllsThatEveryRunNeeds) { ForThisBuildsProgram(CheckImports); }

}  // namespace
