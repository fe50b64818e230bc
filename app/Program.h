// SPDX-License-Identifier: MIT
#pragma once

#include "forms/application/TApplication.h"

namespace app {

// What makes the component layer this program: the application id, by which
// docks and taskbars match its window to its desktop entry, and its icon.
forms::ProgramParts Program();

} // namespace app
