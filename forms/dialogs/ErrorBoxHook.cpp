// SPDX-License-Identifier: MIT
#include "forms/dialogs/ErrorBoxHook.h"

#include "forms/dialogs/ErrorBox.h"
#include "forms/kernel/ProgramIcon.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace forms {

// Turns a caught error into a modal box, its wording from MessageOf passed through ErrorBoxText. A
// silent error ends the first path at once; otherwise grabs are released before the box opens,
// since a grabbing widget would keep taking the input meant for it.
void ShowHandlerError(const QString& title, std::exception_ptr error) {
    if (IsSilent(error)) return;
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();

    // The window may be deleted while the box is open; the QPointer then reads null and nothing is
    // activated.
    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    ShowErrorBox(title, ErrorBoxText(MessageOf(error)), previouslyActive.data());
    if (previouslyActive != nullptr) previouslyActive->activateWindow();
}

void ShowUnbuildableWindow(const QString& title, std::exception_ptr error) {
    const QString message = QStringLiteral("Das Programm kann sein Fenster nicht aufbauen: ") + MessageOf(error);
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ReadProgramIcon());
    ShowErrorBox(title, ErrorBoxText(message), nullptr);
}

} // namespace forms
