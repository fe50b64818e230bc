#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// Docks and taskbars match a running window to its desktop entry: under
// Wayland by the app id, which Qt takes from this name; under X11 by
// WM_CLASS, which Qt takes from the executable's name and which the entry
// names as StartupWMClass. Set as the application object is created, so that
// main() keeps its five steps and the component layer knows no program's id.
void SetDesktopFileName() { QGuiApplication::setDesktopFileName(QStringLiteral(AH_APP_ID)); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(SetDesktopFileName)
