// The program's own terminate handler, in place of libstdc++'s verbose one.
//
// The library's default handler prints the demangled name of an escaping exception to the
// console, and the demangler it pulls in is the largest piece of the whole static run-time.
// A window program has no console, and no exception escapes its window procedure (Form1
// reports run-time errors itself), so ending at once loses nothing.
#include <cstdlib>

namespace __gnu_cxx {  // replaces the library's definition at link time

void __verbose_terminate_handler() { std::abort(); }  // NOLINT(bugprone-reserved-identifier)

}  // namespace __gnu_cxx
