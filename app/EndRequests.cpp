#include "forms/platform/SessionEnd.h"

namespace {

// A signal that comes while the program loads is the program's to answer
// already, so the handlers go in as the first of the program's code runs:
// from the executable's pre-initialization, before the libraries' own
// initialization and long before main. Loading the libraries comes first and
// cannot be shortened; a signal then still ends the program at once. Only
// the program does this: a test program linked with the same libraries
// stays one that Ctrl+C and a timeout end.
extern "C" void CatchFromTheStart(int, char**, char**) { (void)forms::CatchEndRequests(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const catchFromTheStart)(int, char**, char**) = &CatchFromTheStart;

} // namespace
