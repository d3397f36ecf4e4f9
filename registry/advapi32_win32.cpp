// The registry adapter: the three operations, passed to advapi32 as they are.
#include <windows.h>

#include "registry/registry.h"

namespace kw {

namespace {

HKEY ToHkey(KeyHandle key) {
  // The predefined roots are 32-bit values that Windows sign-extends in a 64-bit process.
  if (key == kHKeyLocalMachine) {
    return HKEY_LOCAL_MACHINE;
  }
  return reinterpret_cast<HKEY>(key);
}

#ifdef _WIN64
constexpr REGSAM kView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kView = 0;
#endif

class Advapi32 final : public Registry {
 public:
  RegStatus CreateKey(KeyHandle root, const std::string& subKey, std::uint32_t access,
                      KeyHandle* result) override {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG status =
        RegCreateKeyExA(ToHkey(root), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        access | kView, nullptr, &key, &disposition);
    *result = reinterpret_cast<KeyHandle>(key);
    return status;
  }
  RegStatus SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                     const std::uint8_t* data, std::uint32_t size) override {
    return RegSetValueExA(ToHkey(key), name.c_str(), 0, type, data, size);
  }
  RegStatus CloseKey(KeyHandle key) override { return RegCloseKey(ToHkey(key)); }
};

}  // namespace

Registry& Advapi32Registry() {
  static Advapi32 registry;
  return registry;
}

}  // namespace kw
