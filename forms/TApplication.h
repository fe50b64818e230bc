#pragma once

#include "forms/Exceptions.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

class QApplication;

namespace forms {

// The program title: the file name without its directory and without
// everything from its first "."; the first character keeps its case, all
// others become lower case.
QString TitleFromFileName(const QString& path);

// The text of the error box for an error message: the message, with a full
// stop added when its last character sorts after ".".
QString ErrorBoxText(const QString& message);

// How the error box lays out a text: as it is, except that a text too long
// for any screen keeps its beginning and its end around an ellipsis, and runs
// of characters too long for one line are broken into lines.
QString ErrorBoxDisplayText(const QString& text);

// The message an error box shows for an error: ours carry their own; anything
// else gets a message that says what happened.
QString MessageOf(std::exception_ptr error);

// Whether an error is one the error box stays closed for: a calculation the
// user cancelled.
bool IsSilent(std::exception_ptr error);

// How the main window first appears, as a starter may ask for it.
enum ShowState : int {
    kShowNormal = 1,
    kShowMaximized = 3,
    kShowMinNoActive = 7,
    kShowDefault = 10,
};

// The application object: it owns the event loop and the windows, shows every
// error that escapes an event handler in the error box, and ends the program
// when its main window is closed.
class TApplication {
public:
    // Platform start-up. Takes the title from the running executable.
    TApplication(int& argc, char** argv);
    // Platform shut-down: hides and frees the main window with its controls.
    ~TApplication();

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Runs the initialization hook, if one is set.
    void Initialize();

    // Creates a window into `reference`; the first one created is the main window.
    template <class Form>
    void CreateForm(Form*& reference) {
        auto* form = new Form();
        reference = form;
        Adopt(form);
    }

    // Shows the main window as the show state asks and runs the event loop
    // until the main window is closed.
    void Run();

    // Ends the program's windows and returns the process exit code.
    int Terminate();

    void SetShowState(int showState) { showState_ = showState; }
    int ShowStateValue() const { return showState_; }

    void SetInitializeHook(void (*hook)()) { initializeHook_ = hook; }

    const QString& Title() const { return title_; }
    QWidget* MainForm() const { return mainForm_.get(); }

    // The error box: the error's message as ErrorBoxText makes it, the title
    // as caption, the error icon and one OK button, modal to every window of
    // the program. A cancelled calculation shows nothing.
    void ShowException(std::exception_ptr error);

private:
    void Adopt(QWidget* form);

    std::unique_ptr<QApplication> qt_;
    QString title_;
    std::unique_ptr<QWidget> mainForm_;
    int showState_ = kShowDefault;
    void (*initializeHook_)() = nullptr;
};

// The one application object, while it exists.
extern TApplication* Application;

} // namespace forms
