// SPDX-License-Identifier: MIT
#pragma once

#include "forms/kernel/Exceptions.h"
#include "forms/kernel/ProgramIcon.h"
#include "forms/kernel/ProgramTitle.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QApplication;

namespace forms {

// How the main window first appears, as a starter may ask for it.
enum ShowState : int {
    kShowNormal = 1,
    kShowMaximized = 3,
    kShowMinNoActive = 7,
    kShowDefault = 10,
};

// What a program gives the component layer of itself: the application id
// that Qt tells the desktop (under Wayland its app id, which docks and
// taskbars match to the desktop entry of that name; none: Qt's own), and the
// pictures of its icon (ProgramIcon.h).
struct ProgramParts {
    QString desktopFileName;
    QStringList iconFiles;
};

// The application object: it owns the event loop and the windows, shows every
// error that escapes an event handler in the error box, and ends the program
// when its main window is closed, or destroyed by another program, and when
// the session, the terminal or `kill` asks it to end (SessionEnd.h).
class TApplication {
public:
    // The program's start, every step in order. Takes the title from the
    // running executable. A process whose stack limit cannot be raised to
    // 1 MiB is ended here with one German line and exit code 1; one that finds
    // no display with a German line and Qt's own reason (StartUpMessages.h).
    TApplication(int& argc, char** argv, const ProgramParts& program = {});
    // Platform shut-down: hides and frees the main window with its controls.
    ~TApplication();

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Runs the initialization hook, if one is set.
    void Initialize();

    // Creates a window into `reference`; the first one created is the main
    // window. A window that cannot be built (its layout file is missing or
    // does not fit the code) is reported in the error box, `reference` stays
    // empty, and the program then ends with exit code 1 instead of running.
    template <class Form>
    void CreateForm(Form*& reference) {
        Form* form = nullptr;
        if (Build([&form]() -> QWidget* { return form = new Form(); })) reference = form;
    }

    // Shows the main window as the show state asks and runs the event loop
    // until the main window is closed. A request to end that came while the
    // program started ends it here, with no window shown.
    void Run();

    // Ends the program's windows and returns the process exit code.
    int Terminate();

    void SetShowState(int showState) { showState_ = showState; }

    void SetInitializeHook(void (*hook)()) { initializeHook_ = hook; }

    const QString& Title() const { return title_; }
    QWidget* MainForm() const { return mainForm_.get(); }

    // The error box: the error's message as ErrorBoxText makes it, the title
    // as caption, the error icon and one OK button, modal to every window of
    // the program. An abort, such as a cancelled calculation, shows nothing.
    void ShowException(std::exception_ptr error);

private:
    bool Build(const std::function<QWidget*()>& create);
    void Adopt(QWidget* form);
    void Show();

    std::unique_ptr<QApplication> qt_;
    // After qt_, so that it ends its reading before Qt's application object goes.
    IconReader iconReader_;
    QString title_;
    std::unique_ptr<QWidget> mainForm_;
    int showState_ = kShowDefault;
    void (*initializeHook_)() = nullptr;
    bool startFailed_ = false;
};

// The one application object, while it exists.
extern TApplication* Application;

} // namespace forms
