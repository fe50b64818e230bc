// SPDX-License-Identifier: MIT
#include "app/Program.h"

namespace app {

forms::ProgramParts Program() {
    // The icon is embedded as :/icons/: MAINICON for 32 pixels and the other
    // sizes the desktop asks for.
    return {QStringLiteral(AH_APP_ID),
            {QStringLiteral(":/icons/MAINICON.png"), QStringLiteral(":/icons/16.png"), QStringLiteral(":/icons/24.png"),
             QStringLiteral(":/icons/48.png"), QStringLiteral(":/icons/256.png")}};
}

} // namespace app
