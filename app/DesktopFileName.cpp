#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// Docks and taskbars match a running window to its desktop entry by this
// name (the Wayland app id, _KDE_NET_WM_DESKTOP_FILE on X11). It is set as
// the application object is created, so that main() keeps its five steps and
// the component layer knows nothing of this program's id.
void SetDesktopFileName() { QGuiApplication::setDesktopFileName(QStringLiteral(AH_APP_ID)); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(SetDesktopFileName)
