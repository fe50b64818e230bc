// SPDX-License-Identifier: MIT
#pragma once

namespace forms {

// Standard input, output and error (0, 1 and 2), each open: one that the
// starter closed (`exec 1>&-`) is opened on /dev/null, so that the next file
// the process opens cannot take its number. Else the program's own pipe of
// end requests, or the display's connection, would become "standard error",
// and the first warning anyone writes would land in it. Before main, ahead of
// everything that opens a file (app/EndRequests.cpp); only system calls, as
// it runs before the C++ run-time has initialized.
void OpenClosedStandardFiles() noexcept;

// A write past the file size limit (ulimit -f), or into a full file, loses
// what it wrote, but does not end the program: by default the kernel sends
// SIGXFSZ, which kills it, the first time a warning goes to a file on a
// capped disk.
void KeepRunningPastTheFileSizeLimit() noexcept;

} // namespace forms
