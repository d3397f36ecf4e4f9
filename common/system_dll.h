// DLLs of the system folder only, for the Windows layer (Windows builds only).
//
// The program runs elevated and is usually started from a Downloads folder, where anyone may
// have left a DLL under the name of one that Windows looks for beside the program first. So
// the program restricts the DLL search of the whole process to the system folder as its first
// step, and loads the DLLs it binds at run time from there by name.
#pragma once

namespace kw {

// Restricts the DLL search of the whole process to the system folder:
// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), found at run time, since Windows 7 has
// it only with update KB2533623. Returns false, changing nothing, where it is missing or fails.
bool RestrictDllSearchToSystemFolder();

// Where a function that not every Windows has is looked for: its DLL is one that the process
// has loaded already (kernel32, user32), so looking loads nothing. Null where it is missing.
using AnyFunction = void (*)();
AnyFunction LoadedFunctionAddress(const char* dll, const char* name);

// The function `name` of the loaded DLL `dll` as an `F`, or null.
template <typename F>
[[nodiscard]] F LoadedFunction(const char* dll, const char* name) {
  // Through void(*)(), which any function pointer type converts to and from quietly.
  return reinterpret_cast<F>(LoadedFunctionAddress(dll, name));
}

// A DLL of the system folder, loaded with LoadLibraryExA(name, LOAD_LIBRARY_SEARCH_SYSTEM32),
// which takes the DLL and the DLLs it imports from the system folder only; where Windows does
// not know that flag (the same Windows 7 without the update), by its full name in the system
// folder, with the DLLs it imports searched for in that folder first.
//
// Nothing frees it: it stays loaded until the process ends, which unloads it. The program keeps
// these DLLs in static objects, and a static destructor at normal exit would unload them while
// threads they started (the shell's and COM's workers) may still run their code.
class SystemDll {
 public:
  explicit SystemDll(const char* name);
  SystemDll(const SystemDll&) = delete;
  SystemDll& operator=(const SystemDll&) = delete;

  [[nodiscard]] bool loaded() const { return module_ != nullptr; }
  // The exported function `name` as a `F`, or null when the DLL or the function is missing.
  template <typename F>
  [[nodiscard]] F Find(const char* name) const {
    return reinterpret_cast<F>(Address(name));
  }

 private:
  [[nodiscard]] AnyFunction Address(const char* name) const;

  void* module_;  // an HMODULE, or null; never freed
};

}  // namespace kw
