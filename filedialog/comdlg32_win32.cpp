// The comdlg32 adapter: the narrow record mapped onto the native OPENFILENAMEA of the short
// form, handed to GetOpenFileNameA or GetSaveFileNameA, and its integer fields taken back.
// comdlg32.dll is loaded from the system folder and its two functions bound by name at the
// first call, so the executable does not import it.

// First, while the OFN_ names are still free: <commdlg.h> makes them macros.
#include "filedialog/filedialog.h"

#include <windows.h>
#include <commdlg.h>

#include <cstddef>
#include <cstdint>

#include "common/system_dll.h"

// <commdlg.h> renames these to their A or W form; here they are DialogCall's members.
#undef GetOpenFileName
#undef GetSaveFileName

namespace kw {

namespace {

// The short form ends with lpTemplateName: 76 bytes in the 32-bit build, 136 in the 64-bit.
static_assert(sizeof(void*) != 4 || offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) == 76,
              "the short form of the record is 76 bytes in the 32-bit build");

using ShowFunction = BOOL(WINAPI*)(OPENFILENAMEA*);

// comdlg32.dll and its two functions, bound once. Either may be null.
struct Bound {
  SystemDll module{"comdlg32.dll"};
  ShowFunction open = module.Find<ShowFunction>("GetOpenFileNameA");
  ShowFunction save = module.Find<ShowFunction>("GetSaveFileNameA");
};

// Which of the two dialogs: &Bound::open or &Bound::save.
using DialogChoice = ShowFunction Bound::*;

const Bound& Comdlg32() {
  static const Bound bound;  // at the first call; C++ makes this safe across threads
  return bound;
}

// A Long that holds a handle becomes a handle by sign extension, as Windows widens 32-bit
// handles in a 64-bit process; back, it keeps the low 32 bits.
template <typename H>
H ToHandle(Long value) {
  return reinterpret_cast<H>(static_cast<std::intptr_t>(value));
}

template <typename H>
Long FromHandle(H handle) {
  return static_cast<Long>(reinterpret_cast<std::intptr_t>(handle));
}

OPENFILENAMEA ToNative(const NarrowOpenFileName& ofn) {
  OPENFILENAMEA native{};
  native.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // the record's own 76 is 32-bit only
  native.hwndOwner = ToHandle<HWND>(ofn.hwndOwner);
  native.hInstance = ToHandle<HINSTANCE>(ofn.hInstance);
  native.lpstrFilter = ofn.lpstrFilter;
  native.lpstrCustomFilter = ofn.lpstrCustomFilter;
  native.nMaxCustFilter = static_cast<DWORD>(ofn.nMaxCustFilter);
  native.nFilterIndex = static_cast<DWORD>(ofn.nFilterIndex);
  native.lpstrFile = ofn.lpstrFile;
  native.nMaxFile = static_cast<DWORD>(ofn.nMaxFile);
  native.lpstrFileTitle = ofn.lpstrFileTitle;
  native.nMaxFileTitle = static_cast<DWORD>(ofn.nMaxFileTitle);
  native.lpstrInitialDir = ofn.lpstrInitialDir;
  native.lpstrTitle = ofn.lpstrTitle;
  native.Flags = static_cast<DWORD>(ofn.Flags);
  native.nFileOffset = static_cast<WORD>(ofn.nFileOffset);
  native.nFileExtension = static_cast<WORD>(ofn.nFileExtension);
  native.lpstrDefExt = ofn.lpstrDefExt;
  native.lCustData = static_cast<LPARAM>(ofn.lCustData);
  native.lpfnHook = ofn.lpfnHook == 0 ? nullptr : ToHandle<LPOFNHOOKPROC>(ofn.lpfnHook);
  native.lpTemplateName = ofn.lpTemplateName;
  return native;
}

// The integer fields, as the dialog left them. The texts were written in place; lStructSize
// stays the record's own.
void TakeBack(const OPENFILENAMEA& native, NarrowOpenFileName& ofn) {
  ofn.hwndOwner = FromHandle(native.hwndOwner);
  ofn.hInstance = FromHandle(native.hInstance);
  ofn.nMaxCustFilter = static_cast<Long>(native.nMaxCustFilter);
  ofn.nFilterIndex = static_cast<Long>(native.nFilterIndex);
  ofn.nMaxFile = static_cast<Long>(native.nMaxFile);
  ofn.nMaxFileTitle = static_cast<Long>(native.nMaxFileTitle);
  ofn.Flags = static_cast<Long>(native.Flags);
  ofn.nFileOffset = static_cast<Integer>(native.nFileOffset);
  ofn.nFileExtension = static_cast<Integer>(native.nFileExtension);
  ofn.lCustData = static_cast<Long>(native.lCustData);
  ofn.lpfnHook = native.lpfnHook == nullptr ? 0 : FromHandle(native.lpfnHook);
}

class Comdlg32Calls final : public DialogCall {
 public:
  Long GetOpenFileName(NarrowOpenFileName& ofn) noexcept override {
    return Show(&Bound::open, ofn);
  }
  Long GetSaveFileName(NarrowOpenFileName& ofn) noexcept override {
    return Show(&Bound::save, ofn);
  }

 private:
  // 0, like a cancelled dialog, when comdlg32 or the function cannot be had.
  static Long Show(DialogChoice which, NarrowOpenFileName& ofn) noexcept {
    try {
      const ShowFunction show = Comdlg32().*which;
      if (show == nullptr) {
        return 0;
      }
      OPENFILENAMEA native = ToNative(ofn);
      const BOOL result = show(&native);
      TakeBack(native, ofn);
      return static_cast<Long>(result);
    } catch (...) {
      return 0;
    }
  }
};

}  // namespace

DialogCall& Comdlg32Dialogs() {
  static Comdlg32Calls calls;
  return calls;
}

}  // namespace kw
