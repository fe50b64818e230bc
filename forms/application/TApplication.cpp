// SPDX-License-Identifier: MIT
#include "forms/application/TApplication.h"

#include "forms/accessible/Accessibility.h"
#include "forms/dialogs/ErrorBoxHook.h"
#include "forms/kernel/EventLoop.h"
#include "forms/platform/PaintingThreads.h"
#include "forms/platform/QtGerman.h"
#include "forms/platform/ResourceLimits.h"
#include "forms/platform/SessionBusProbe.h"
#include "forms/platform/SessionEnd.h"
#include "forms/platform/StackLimit.h"
#include "forms/platform/StandardFiles.h"
#include "forms/platform/StartUpMessages.h"
#include "forms/styles/ResolutionScale.h"

#include <QApplication>
#include <QGuiApplication>

#include <utility>

namespace forms {

TApplication* Application = nullptr;

namespace {

QWidget* MainWindow() { return Application != nullptr ? Application->MainForm() : nullptr; }

// A request to end closes the main window, as any other request to close it.
void End() {
    if (QWidget* main = MainWindow()) {
        main->close();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace

TApplication::TApplication(int& argc, char** argv, const ProgramParts& program) {
    // Before this list, from the executable's pre-initialization, the program
    // opens the standard files that its starter closed, then catches the
    // signals that end it (app/EndRequests.cpp: OpenClosedStandardFiles,
    // CatchEndRequests).
    KeepRunningPastTheFileSizeLimit();
    RaiseOpenFileLimitOrEnd();
    OneHeapUnderAnAddressLimit();
    FillOnTheWindowThread();
    SizeStacksOrEnd();
    HaveTheThreadsOrEnd();
    const double scale = TakeScaleFromQt();
    GiveUpOnSilentSessionBus();
    {
        const StartUpMessages held;
        qt_ = std::make_unique<EventLoop>(argc, argv, &MainWindow);
    }
    SayInGermanWhenTheDisplayGoes();
    if (!program.desktopFileName.isEmpty()) QGuiApplication::setDesktopFileName(program.desktopFileName);
    PaintWithinTheRoomKept();
    ApplyTakenScale(scale);
    // The interface is German whatever the user's locale, Qt's own texts too;
    // without the catalogue they stay English, and the program works on.
    [[maybe_unused]] const bool german = InstallQtGermanTranslations(*qt_);
    InstallAccessibility();
    if (!program.iconFiles.isEmpty()) SetProgramIcon(program.iconFiles);
    title_ = ProgramTitle();
    Application = this;
    OnEndRequest(qt_.get(), &End);
    SetExceptionHandler([this](std::exception_ptr error) { ShowException(error); });
}

TApplication::~TApplication() {
    Terminate();
    SetExceptionHandler(nullptr);
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    if (initializeHook_ != nullptr) initializeHook_();
}

bool TApplication::Build(const std::function<QWidget*()>& create) {
    try {
        Adopt(create());
        return true;
    } catch (...) {
        startFailed_ = true;
        ShowUnbuildableWindow(title_, std::current_exception());
        return false;
    }
}

void TApplication::Adopt(QWidget* form) {
    if (mainForm_ == nullptr) {
        mainForm_.reset(form);
    } else {
        form->setParent(mainForm_.get(), Qt::Window);
    }
}

void TApplication::Run() {
    if (mainForm_ == nullptr || TakeEndRequest()) return;
    Show();
    iconReader_.Start(qt_.get());
    QApplication::exec();
    EndCarriedOut();
}

void TApplication::Show() {
    switch (showState_) {
    case kShowMaximized:
        mainForm_->showMaximized();
        break;
    case kShowMinNoActive:
        mainForm_->setAttribute(Qt::WA_ShowWithoutActivating);
        mainForm_->showMinimized();
        break;
    default:
        mainForm_->show();
        break;
    }
}

int TApplication::Terminate() {
    if (mainForm_ != nullptr) {
        mainForm_->hide();
        mainForm_.reset();
    }
    return std::exchange(startFailed_, false) ? 1 : 0;
}

void TApplication::ShowException(std::exception_ptr error) { ShowHandlerError(title_, error); }

} // namespace forms
