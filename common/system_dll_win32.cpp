#include "common/system_dll.h"

#include <windows.h>

#include <string>

namespace kw {

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Null where kernel32 lacks it (Windows 7 without KB2533623). The LOAD_LIBRARY_SEARCH_ flags
// came with the same update: where this function is, LoadLibraryExA knows them.
SetDefaultDllDirectoriesFunction SetDefaultDllDirectoriesEntry() {
  return LoadedFunction<SetDefaultDllDirectoriesFunction>("kernel32.dll",
                                                          "SetDefaultDllDirectories");
}

HMODULE LoadFromSystemFolder(const char* name) {
  if (SetDefaultDllDirectoriesEntry() != nullptr) {
    return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return nullptr;
  }
  const std::string path = std::string(folder, length) + "\\" + name;
  // A full name: the DLL itself comes from the system folder, and with the altered search path
  // the DLLs it imports are looked for in its own folder before the program's.
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

AnyFunction LoadedFunctionAddress(const char* dll, const char* name) {
  HMODULE module = GetModuleHandleA(dll);
  return module == nullptr ? nullptr : reinterpret_cast<AnyFunction>(GetProcAddress(module, name));
}

bool RestrictDllSearchToSystemFolder() {
  const SetDefaultDllDirectoriesFunction setDefault = SetDefaultDllDirectoriesEntry();
  return setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

SystemDll::SystemDll(const char* name) : module_(LoadFromSystemFolder(name)) {}

AnyFunction SystemDll::Address(const char* name) const {
  return module_ == nullptr
             ? nullptr
             : reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace kw
