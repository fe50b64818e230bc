// SPDX-License-Identifier: MIT
#include "forms/platform/SessionEnd.h"
#include "forms/platform/StandardFiles.h"

namespace {

// Caught before main, as the executable's pre-initialization runs, since a
// signal that comes while the program loads is the program's to answer
// already; the start's other steps follow in forms/application/TApplication.cpp.
// The libraries load first and cannot be waited for less; a signal then still
// ends the program at once. Only the program does this: a test program linked
// with the same libraries stays one that Ctrl+C and a timeout end.
//
// Standard input, output and error are opened first, so that the pipe of end
// requests, the first file the program makes, cannot take their places.
extern "C" void CatchFromTheStart(int, char**, char**) {
    forms::OpenClosedStandardFiles();
    (void)forms::CatchEndRequests();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const catchFromTheStart)(int, char**, char**) = &CatchFromTheStart;

} // namespace
