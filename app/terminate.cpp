// The program's own ends of the C++ run-time's failure paths, in place of libstdc++'s.
//
// The library's default terminate handler prints the demangled name of an escaping exception to
// the console, and the demangler it pulls in is the largest piece of the whole static run-time.
// A window program has no console, and no exception escapes its window procedure (Form1
// reports run-time errors itself), so ending at once loses nothing.
//
// The containers' checks (a string longer than it can be, a position past its end, an
// allocation that cannot be made) call the std::__throw_ functions below. The library defines
// them all in one object, which builds std::length_error and its kin from a message: linking it
// brings in the whole reference-counted std::string and most of the standard exception classes,
// about 80 KiB of a 32-bit program, since the linker cannot drop what their unwind tables name.
// Here the allocation failures throw the library's own std::bad_alloc and
// std::bad_array_new_length (run-time error 7 in Form1), the other errors of the library's
// internals an exception of their own (error 51, an internal error, as before). The replacement
// covers every function of that object, so the library's is never linked.
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

// What the library's std::logic_error and std::runtime_error families stand for here: an error
// in the program, which Form1 reports as an internal error. It keeps the library's message.
class LibraryError final : public std::exception {
 public:
  explicit LibraryError(const char* message) : message_(message) {}
  [[nodiscard]] const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

}  // namespace

namespace __gnu_cxx {  // replaces the library's definition at link time

void __verbose_terminate_handler() { std::abort(); }  // NOLINT(bugprone-reserved-identifier)

}  // namespace __gnu_cxx

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl58-cpp): replaces the library's definitions
namespace std {

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* message) { throw LibraryError(message); }
void __throw_domain_error(const char* message) { throw LibraryError(message); }
void __throw_invalid_argument(const char* message) { throw LibraryError(message); }
void __throw_length_error(const char* message) { throw LibraryError(message); }
void __throw_out_of_range(const char* message) { throw LibraryError(message); }
// The format's arguments (a position and a size) are left out of the message.
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryError(format); }
void __throw_runtime_error(const char* message) { throw LibraryError(message); }
void __throw_range_error(const char* message) { throw LibraryError(message); }
void __throw_overflow_error(const char* message) { throw LibraryError(message); }
void __throw_underflow_error(const char* message) { throw LibraryError(message); }

}  // namespace std
// NOLINTEND(bugprone-reserved-identifier,cert-dcl58-cpp)

// From GCC 13 on, C++20 code instantiates the members of std::string and std::wstring itself but
// for one, the rare path of replace() and insert() where the text overlaps the string, which it
// takes from the library. The library has it in one object per string type, with every member
// of that type, which the linker keeps whole, since its unwind tables name every function in it:
// some 30 KiB of a 32-bit program each. Instantiated here, the program has its own and those
// objects are never linked. The program's wide text is its own String (std::u16string, which
// the library has none of); the std::wstring member is for any use of that type, and without one
// the link leaves it out.
#include <string>
#if _GLIBCXX_RELEASE >= 13 && _GLIBCXX_USE_CXX11_ABI
template void std::string::_M_replace_cold(char*, size_type, const char*, size_type, size_type);
template void std::wstring::_M_replace_cold(wchar_t*, size_type, const wchar_t*, size_type,
                                            size_type);
#endif
