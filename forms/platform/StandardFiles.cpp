// SPDX-License-Identifier: MIT
#include "forms/platform/StandardFiles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace forms {

namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// The lowest free number is the closed one; where /dev/null cannot be opened
// (a bare chroot), a handle on the root folder still fills the place: what
// is written to it fails, as to a closed file, but nothing takes its number.
void Fill(int fd) {
    int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) opened = ::open("/", O_PATH);
    if (opened >= 0 && opened != fd) {
        // A lower one was free after all (an earlier fill failed): the number
        // asked for, and the stray one closed again.
        (void)::dup2(opened, fd);
        (void)::close(opened);
    }
}

} // namespace

void OpenClosedStandardFiles() noexcept {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!IsOpen(fd)) Fill(fd);
    }
}

void KeepRunningPastTheFileSizeLimit() noexcept { (void)::signal(SIGXFSZ, SIG_IGN); }

} // namespace forms
