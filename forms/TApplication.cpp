#include "forms/TApplication.h"

#include "forms/ErrorBox.h"
#include "forms/QtGerman.h"
#include "forms/Scaling.h"
#include "forms/TForm.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace forms {

TApplication* Application = nullptr;

namespace {

// Every event is delivered under a catch-all: an error that escapes a handler
// ends that handler only.
class EventLoop : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            const bool handled = QApplication::notify(receiver, event);
            // Closing the main window, by any means, ends the program; the
            // window has answered by now, so one that refuses to close keeps
            // the program running.
            if (event->type() == QEvent::Close && event->isAccepted() && Application != nullptr &&
                receiver == Application->MainForm()) {
                QCoreApplication::quit();
            }
            return handled;
        } catch (...) {
            HandleException(std::current_exception());
            return false;
        }
    }
};

// The end of the session reaches the program as SIGTERM or SIGHUP. The signal
// handler only writes a byte to a pipe; the event loop reads it and closes the
// main window, as any other request to close it.
int sessionEndPipe[2] = {-1, -1};

extern "C" void OnSessionEnd(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(sessionEndPipe[1], &byte, 1);
}

void CloseMainWindowOnSessionEnd(QObject* owner) {
    if (sessionEndPipe[0] < 0 && ::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(sessionEndPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char buffer[16];
        while (::read(sessionEndPipe[0], buffer, sizeof buffer) > 0) {}
        if (Application != nullptr && Application->MainForm() != nullptr) {
            Application->MainForm()->close();
        } else {
            QCoreApplication::quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = &OnSessionEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// The program's icon: MAINICON for 32 pixels and a picture of each other
// size a title bar, task bar or switcher asks for, so that none has to be
// shrunk. Read as PNG outright: letting Qt guess the format loads its image
// plugins.
QIcon ProgramIcon() {
    QIcon icon;
    for (const char* name : {"MAINICON", "16", "24", "48", "256"}) {
        QFile file(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QImageReader reader(&file, "png");
        reader.setAutoDetectImageFormat(false);
        if (const QImage picture = reader.read(); !picture.isNull()) icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

// A scale asked of Qt (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) is taken
// from Qt, which would enlarge every pixel and the designed position with it,
// and given to the windows as the resolution it stands for.
double TakeExplicitScale() {
    const double scale =
        ExplicitScale(qgetenv("QT_SCALE_FACTOR").toStdString(), qgetenv("QT_SCREEN_SCALE_FACTORS").toStdString());
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    return scale;
}

} // namespace

QString TitleFromFileName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

TApplication::TApplication(int& argc, char** argv) {
    // The window scales its layout to the screen itself; Qt must not scale it
    // a second time.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const double scale = TakeExplicitScale();
    qt_ = std::make_unique<EventLoop>(argc, argv);
    if (scale != 1.0) {
        SetResolutionScale(scale);
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    // The interface is German whatever the user's locale, Qt's own texts too.
    InstallQtGermanTranslations(*qt_);
    title_ = TitleFromFileName(QCoreApplication::applicationFilePath());
    // The program's icon, when it carries one, serves the program and its windows.
    if (const QIcon icon = ProgramIcon(); !icon.isNull()) QApplication::setWindowIcon(icon);
    Application = this;
    CloseMainWindowOnSessionEnd(qt_.get());
    SetExceptionHandler([this](std::exception_ptr error) { ShowException(error); });
}

TApplication::~TApplication() {
    Terminate();
    SetExceptionHandler(nullptr);
    if (Application == this) Application = nullptr;
    qt_.reset();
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
        const QString message =
            QStringLiteral("Das Programm kann sein Fenster nicht aufbauen: ") + MessageOf(std::current_exception());
        std::fprintf(stderr, "%s\n", qPrintable(message));
        ShowErrorBox(title_, ErrorBoxText(message), nullptr);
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
    if (mainForm_ == nullptr) return;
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
    QApplication::exec();
}

int TApplication::Terminate() {
    if (mainForm_ != nullptr) {
        mainForm_->hide();
        mainForm_.reset();
    }
    return std::exchange(startFailed_, false) ? 1 : 0;
}

void TApplication::ShowException(std::exception_ptr error) {
    if (IsSilent(error)) return;
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();

    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    ShowErrorBox(title_, ErrorBoxText(MessageOf(error)), previouslyActive.data());
    if (previouslyActive != nullptr) previouslyActive->activateWindow();
}

} // namespace forms
