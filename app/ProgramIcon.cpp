#include "forms/kernel/ProgramIcon.h"

#include <QCoreApplication>

namespace {

// The program's icon, embedded as :/icons/: MAINICON for 32 pixels and the
// other sizes the desktop asks for. Handed over as the application object is
// created, so that main() keeps its five steps.
void GiveProgramIcon() {
    forms::SetProgramIcon({QStringLiteral(":/icons/MAINICON.png"), QStringLiteral(":/icons/16.png"),
                           QStringLiteral(":/icons/24.png"), QStringLiteral(":/icons/48.png"),
                           QStringLiteral(":/icons/256.png")});
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(GiveProgramIcon)
