// Registry access: open (creating where absent) a key for writing, write one string value, and
// own the open key until it is closed.
//
// The routines run over `Registry`, the three registry operations of the platform in their
// narrow-character form. The Windows build hands them the advapi32 adapter (Advapi32Registry
// below, in advapi32_win32.cpp, built only for Windows); the tests hand them an in-memory
// registry of their own. registry.cpp is portable.
#pragma once

#include <cstdint>
#include <string>

#include "common/common.h"

namespace kw {

// An open registry key. 0 means no key. Wide enough for the native handle of either build.
using KeyHandle = std::uintptr_t;
// A Windows error code; 0 (ERROR_SUCCESS) is success.
using RegStatus = std::int32_t;

inline constexpr KeyHandle kHKeyLocalMachine = 0x80000002;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr RegStatus kErrorSuccess = 0;
inline constexpr RegStatus kErrorAccessDenied = 5;

// The platform's registry, narrow-character form.
class Registry {
 public:
  virtual ~Registry() = default;
  // RegCreateKeyExA(root, subKey, 0, NULL, REG_OPTION_NON_VOLATILE, access, NULL, result, &disp).
  // Creates every key missing along the path. On failure *result is unspecified.
  virtual RegStatus CreateKey(KeyHandle root, const std::string& subKey, std::uint32_t access,
                              KeyHandle* result) = 0;
  // RegSetValueExA(key, name, 0, type, data, size). Replaces a value of any type.
  virtual RegStatus SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                             const std::uint8_t* data, std::uint32_t size) = 0;
  // RegCloseKey(key).
  virtual RegStatus CloseKey(KeyHandle key) = 0;
};

// Opens `SubKeyPath` below `hRootKey` with full access, creating it and every missing key above
// it. Returns the open key, or 0 and leaves nothing open when the key can be neither opened nor
// created. The caller closes the key with Registry::CloseKey, or hands it to an OpenKey.
KeyHandle RegOpenKeyForWrite(Registry& registry, const AnsiCodec& codec, KeyHandle hRootKey,
                             StringView SubKeyPath);

// Writes `KeyValue` as a REG_SZ value named `SubKeyName` into the open key `hKey`. The data is
// the text in the ANSI code page with its terminating NUL. Returns the platform's status, 0 on
// success; shows nothing and leaves `hKey` open.
RegStatus RegWriteString(Registry& registry, const AnsiCodec& codec, KeyHandle hKey,
                         StringView SubKeyName, StringView KeyValue);

// An open key and the registry it came from: closes the key there, once, when it goes. Owns
// nothing when the key is 0.
class OpenKey {
 public:
  OpenKey(Registry& registry, KeyHandle key) : registry_(registry), key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != 0) {
      registry_.CloseKey(key_);
    }
  }
  [[nodiscard]] KeyHandle get() const { return key_; }

 private:
  Registry& registry_;
  KeyHandle key_;
};

// The advapi32 registry. Windows builds only (advapi32_win32.cpp). The 64-bit build adds
// KEY_WOW64_32KEY to every access, so both builds reach the 32-bit view of
// HKEY_LOCAL_MACHINE\SOFTWARE that the simulators read.
Registry& Advapi32Registry();

}  // namespace kw
