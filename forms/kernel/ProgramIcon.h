// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QStringList>

#include <thread>

class QObject;

namespace forms {

// The program's icon, which the program gives the component layer: the files
// of its pictures, PNG, one for each size a title bar, task bar or switcher
// asks for, so that none has to be shrunk ("MAINICON" for 32 pixels, among
// others). Qt resource paths (":/icons/16.png") and file paths alike. Given
// before the main window shows; files that cannot be read are left out.
void SetProgramIcon(const QStringList& pictureFiles);

// The icon of those pictures, read now; empty when there are none.
QIcon ReadProgramIcon();

// Reads the program's icon while the main window first shows, and makes it the
// icon of the program and its windows: reading the pictures takes a tenth of
// the start, and the window manager draws the icon only once the window is up.
class IconReader {
public:
    IconReader() = default;
    // Waits for the reading to end.
    ~IconReader();

    IconReader(const IconReader&) = delete;
    IconReader& operator=(const IconReader&) = delete;

    // Reads the pictures on a thread of its own and gives the icon to the
    // application from `loop`'s thread; where no thread can start, reads them
    // there, once its event loop runs. Does nothing when the application has
    // an icon already, or the program gave none.
    void Start(QObject* loop);

private:
    std::thread thread_;
};

} // namespace forms
