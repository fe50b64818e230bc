// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace forms {

// The stacks of the program's threads, sized from the soft stack limit
// (ulimit -s) as the process started with it, which glibc gives every thread
// that asks for no size of its own.
//
// The window thread needs at least kLeastStack (Qt's font configuration alone
// takes more than 86 KiB while the first text field is built) and is given
// kWantedStack where the hard limit allows. Every thread that others start
// (Qt's, the desktop libraries') gets kWantedStack too, or the soft limit
// when that is smaller: a limit of gigabytes would otherwise give each of
// them gigabytes of address space, and past some size no thread starts at all.
inline constexpr std::size_t kWantedStack = std::size_t{8} << 20;
inline constexpr std::size_t kLeastStack = std::size_t{1} << 20;

// The stack size a thread gets that asks for none, for a soft limit of
// `softLimit` bytes, `unlimited` when there is none: kWantedStack, or the
// limit when it lies between kLeastStack and kWantedStack.
std::size_t ThreadStackFor(std::size_t softLimit, bool unlimited) noexcept;

// The stack the window thread may grow to: its soft limit, at most
// kWantedStack, which it also is where there is no limit. For work on the
// window thread whose depth follows its data, such as the layout of a tree.
std::size_t WindowThreadStack() noexcept;

// Sets both, before any thread starts. A process whose stack cannot be given
// kLeastStack, or whose threads' stack cannot be set while it would be too
// large, is ended here with one German line and exit code 1.
void SizeStacksOrEnd();

} // namespace forms
