// The web link from an elevated process: the address goes to the shell that runs the desktop,
// which runs as the signed-in user, unelevated, and starts what it opens as that user. Its own
// IShellDispatch2::ShellExecute is reached through the desktop's shell view:
//
//   ShellWindows -> FindWindowSW(desktop) -> IServiceProvider -> SID_STopLevelBrowser
//   -> IShellBrowser -> QueryActiveShellView -> IShellView -> GetItemObject(background)
//   -> IShellFolderViewDual -> get_Application -> IShellDispatch2
//
// ole32 and oleaut32 are loaded from the system folder at the first call, not imported: most
// runs never open the link, and the program's start is kept short.
#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>

#include "app/platform.h"
#include "common/system_dll.h"

namespace kw {

namespace {

// CLSID_ShellWindows and SID_STopLevelBrowser, here rather than from a GUID library.
constexpr GUID kShellWindows = {
    0x9ba05972, 0xf6a8, 0x11cf, {0xa4, 0x42, 0x00, 0xa0, 0xc9, 0x0a, 0x8f, 0x39}};
constexpr GUID kTopLevelBrowser = {
    0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

// Owns a kernel handle.
class KernelHandle {
 public:
  KernelHandle() = default;
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  ~KernelHandle() {
    if (h_ != nullptr) {
      CloseHandle(h_);
    }
  }
  [[nodiscard]] HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }

 private:
  HANDLE h_ = nullptr;
};

// The functions of ole32 and oleaut32 that the route needs, bound once; the two DLLs stay
// loaded for the life of the process, as COM expects of its own DLLs.
struct Ole {
  SystemDll ole32{"ole32.dll"};
  SystemDll oleaut32{"oleaut32.dll"};
  decltype(&CoInitializeEx) initialize = ole32.Find<decltype(&CoInitializeEx)>("CoInitializeEx");
  decltype(&CoUninitialize) uninitialize = ole32.Find<decltype(&CoUninitialize)>("CoUninitialize");
  decltype(&CoCreateInstance) create = ole32.Find<decltype(&CoCreateInstance)>("CoCreateInstance");
  decltype(&SysAllocStringLen) allocString =
      oleaut32.Find<decltype(&SysAllocStringLen)>("SysAllocStringLen");
  decltype(&SysFreeString) freeString = oleaut32.Find<decltype(&SysFreeString)>("SysFreeString");

  [[nodiscard]] bool complete() const {
    return initialize != nullptr && uninitialize != nullptr && create != nullptr &&
           allocString != nullptr && freeString != nullptr;
  }
};

const Ole& OleFunctions() {
  static const Ole ole;  // at the first call; C++ makes this safe across threads
  return ole;
}

// COM on this thread, single-threaded as a window's thread needs, for the life of the object.
// A thread already in the other model keeps it; COM is usable there too.
class ComApartment {
 public:
  explicit ComApartment(const Ole& ole)
      : ole_(ole), result_(ole.initialize(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) {
      ole_.uninitialize();
    }
  }
  [[nodiscard]] bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  const Ole& ole_;
  HRESULT result_;
};

// One reference to a COM interface, released with its owner.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p_ != nullptr) {
      p_->Release();
    }
  }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out-parameter; the object must hold nothing yet.
  I** out() { return &p_; }
  void** outVoid() { return reinterpret_cast<void**>(&p_); }

 private:
  I* p_ = nullptr;
};

// A BSTR, freed with its owner.
class Bstr {
 public:
  Bstr(const Ole& ole, StringView text)
      : ole_(ole),
        s_(ole.allocString(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { ole_.freeString(s_); }  // SysFreeString takes null too
  [[nodiscard]] BSTR get() const { return s_; }

 private:
  const Ole& ole_;
  BSTR s_;
};

// A VARIANT that shows `text` without owning it: the Bstr keeps the string, so the VARIANT
// needs no VariantClear.
VARIANT Borrowing(const Bstr& text) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = text.get();
  return v;
}

VARIANT LongVariant(LONG value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

}  // namespace

bool ProcessIsElevated() {
  KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) {
    return false;
  }
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

bool OpenThroughDesktopShell(StringView address) {
  const Ole& ole = OleFunctions();
  if (!ole.complete()) {
    return false;
  }
  // Declared before the interfaces, so that they are released before COM ends on the thread.
  const ComApartment apartment(ole);
  if (!apartment.usable()) {
    return false;
  }
  ComPtr<IShellWindows> windows;
  ComPtr<IDispatch> desktop;
  ComPtr<IServiceProvider> provider;
  ComPtr<IShellBrowser> browser;
  ComPtr<IShellView> view;
  ComPtr<IDispatch> background;
  ComPtr<IShellFolderViewDual> folderView;
  ComPtr<IDispatch> application;
  ComPtr<IShellDispatch2> shell;
  VARIANT where = LongVariant(CSIDL_DESKTOP);
  VARIANT root{};  // VT_EMPTY
  LONG window = 0;
  const bool reached =
      SUCCEEDED(ole.create(kShellWindows, nullptr, CLSCTX_ALL, __uuidof(IShellWindows),
                           windows.outVoid())) &&
      windows->FindWindowSW(&where, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                            desktop.out()) == S_OK &&
      desktop &&
      SUCCEEDED(desktop->QueryInterface(__uuidof(IServiceProvider), provider.outVoid())) &&
      SUCCEEDED(
          provider->QueryService(kTopLevelBrowser, __uuidof(IShellBrowser), browser.outVoid())) &&
      SUCCEEDED(browser->QueryActiveShellView(view.out())) && view &&
      SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch), background.outVoid())) &&
      SUCCEEDED(background->QueryInterface(__uuidof(IShellFolderViewDual), folderView.outVoid())) &&
      SUCCEEDED(folderView->get_Application(application.out())) && application &&
      SUCCEEDED(application->QueryInterface(__uuidof(IShellDispatch2), shell.outVoid()));
  if (!reached) {
    return false;
  }
  // The arguments of the ShellExecuteA call that this replaces; the address as that call hands
  // it over, in the system's ANSI code page.
  const Bstr file(ole, SystemAnsi().FromAnsi(SystemAnsi().ToAnsi(address)));
  const Bstr none(ole, u"");
  const Bstr open(ole, u"open");
  if (file.get() == nullptr || none.get() == nullptr || open.get() == nullptr) {
    return false;
  }
  return SUCCEEDED(shell->ShellExecute(file.get(), Borrowing(none), Borrowing(none),
                                       Borrowing(open), LongVariant(SW_SHOWNORMAL)));
}

}  // namespace kw
