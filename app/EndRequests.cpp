#include "forms/platform/SessionEnd.h"

namespace {

// The first step of the start, before main and so before the list of the
// others (forms/application/TApplication.cpp): a signal that comes while the
// program loads is the program's to answer already, so the handlers go in
// from the executable's pre-initialization, before the libraries' own
// initialization. Loading the libraries comes first and cannot be shortened;
// a signal then still ends the program at once. Only the program does this:
// a test program linked with the same libraries stays one that Ctrl+C and a
// timeout end.
extern "C" void CatchFromTheStart(int, char**, char**) { (void)forms::CatchEndRequests(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const catchFromTheStart)(int, char**, char**) = &CatchFromTheStart;

} // namespace
