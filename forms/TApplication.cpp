#include "forms/TApplication.h"

#include "forms/Accessibility.h"
#include "forms/ErrorBox.h"
#include "forms/QtGerman.h"
#include "forms/Scaling.h"
#include "forms/TForm.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xproto.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace forms {

TApplication* Application = nullptr;

namespace {

// Every event is delivered under a catch-all: an error that escapes a handler
// ends that handler only.
class EventLoop : public QApplication, public QAbstractNativeEventFilter {
public:
    EventLoop(int& argc, char** argv) : QApplication(argc, argv) { installNativeEventFilter(this); }

    // Another X client may destroy the main window (xdotool windowclose, a
    // task manager's kill); Qt takes no notice of that. It then counts as
    // closing the window. The requests Qt still makes for the window that is
    // gone fail, as expected, and are not reported.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto kind = static_cast<std::uint8_t>(event->response_type & 0x7f);
        if (kind == XCB_DESTROY_NOTIFY) {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            QWidget* main = Application != nullptr ? Application->MainForm() : nullptr;
            if (main != nullptr && main->internalWinId() == destroyed->window) {
                goneWindow_ = destroyed->window;
                QTimer::singleShot(0, main, &QWidget::close);
            }
        } else if (kind == 0 && goneWindow_ != 0) {
            return reinterpret_cast<const xcb_generic_error_t*>(event)->resource_id == goneWindow_;
        }
        return false;
    }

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

private:
    xcb_window_t goneWindow_ = 0;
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

// The main thread's stack grows up to the soft limit of the process, read
// each time it grows, so raising the limit here still serves the main thread.
// Qt's font configuration alone needs more than 86 KiB while the first text
// field is built; 1 MiB, the stack the window thread was designed with, is
// the least the program starts with. Threads take their default size from
// the limit at the start of the process, so the threads started from now on
// are given the new size, too.
constexpr rlim_t kWantedStack = rlim_t{8} << 20;
constexpr rlim_t kLeastStack = rlim_t{1} << 20;

void RaiseStackLimitOrEnd() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0) return;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWantedStack) return;
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? kWantedStack : std::min(kWantedStack, limit.rlim_max);
    if (raised > limit.rlim_cur) {
        limit.rlim_cur = raised;
        if (::setrlimit(RLIMIT_STACK, &limit) != 0) ::getrlimit(RLIMIT_STACK, &limit);
    }
    if (limit.rlim_cur < kLeastStack) {
        std::fprintf(stderr, "Das Programm braucht mindestens %llu KiB Stack, erlaubt sind nur %llu KiB (ulimit -s).\n",
                     static_cast<unsigned long long>(kLeastStack >> 10),
                     static_cast<unsigned long long>(limit.rlim_cur >> 10));
        std::exit(1);
    }
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return;
    if (::pthread_attr_setstacksize(&attributes, limit.rlim_cur) == 0) ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
}

// Qt ends the process with abort() and English advice when it cannot open a
// display. While it starts, its messages are held back: a failure to start
// becomes one German line and exit code 1, and otherwise the messages are
// passed on as they came.
class StartUpMessages {
public:
    StartUpMessages() { previous_ = qInstallMessageHandler(&StartUpMessages::Hold); }
    ~StartUpMessages() {
        qInstallMessageHandler(previous_);
        for (const Held& held : held_) {
            const QMessageLogContext context(held.file, held.line, held.function, held.category);
            previous_(held.type, context, held.message);
        }
        held_.clear();
    }

    StartUpMessages(const StartUpMessages&) = delete;
    StartUpMessages& operator=(const StartUpMessages&) = delete;

private:
    struct Held {
        QtMsgType type;
        const char* file;
        int line;
        const char* function;
        const char* category;
        QString message;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtFatalMsg) {
            std::fputs("Das Programm braucht eine grafische Sitzung, kann aber keine Anzeige öffnen.\n", stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
        held_.push_back({type, context.file, context.line, context.function, context.category, message});
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

// Qt finds the running executable by turning its path into text and back; a
// file name that is not valid UTF-8 does not survive that, and Qt then gives
// none. The kernel's link to the executable still names it.
QString ExecutablePath() {
    if (QString path = QCoreApplication::applicationFilePath(); !path.isEmpty()) return path;
    char link[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", link, sizeof link);
    if (length <= 0) return {};
    return QFile::decodeName(QByteArray(link, static_cast<qsizetype>(length)));
}

// One picture of the program's icon, read as PNG outright: letting Qt guess
// the format loads its image plugins.
QImage IconPicture(const char* name) {
    QFile file(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The pictures of the program's icon: MAINICON for 32 pixels and one of each
// other size a title bar, task bar or switcher asks for, so that none has to
// be shrunk.
std::vector<QImage> IconPictures() {
    std::vector<QImage> pictures;
    for (const char* name : {"MAINICON", "16", "24", "48", "256"}) {
        if (QImage picture = IconPicture(name); !picture.isNull()) pictures.push_back(std::move(picture));
    }
    return pictures;
}

QIcon IconOf(const std::vector<QImage>& pictures) {
    QIcon icon;
    for (const QImage& picture : pictures) icon.addPixmap(QPixmap::fromImage(picture));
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
    RaiseStackLimitOrEnd();
    // The window scales its layout to the screen itself; Qt must not scale it
    // a second time.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const double scale = TakeExplicitScale();
    {
        const StartUpMessages held;
        qt_ = std::make_unique<EventLoop>(argc, argv);
    }
    if (scale != 1.0) {
        SetResolutionScale(scale);
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(font);
    }
    // The interface is German whatever the user's locale, Qt's own texts too.
    InstallQtGermanTranslations(*qt_);
    InstallAccessibility();
    title_ = TitleFromFileName(ExecutablePath());
    Application = this;
    CloseMainWindowOnSessionEnd(qt_.get());
    SetExceptionHandler([this](std::exception_ptr error) { ShowException(error); });
}

TApplication::~TApplication() {
    if (iconReader_.joinable()) iconReader_.join();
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
        // No window shows, so the box carries the program's icon itself.
        if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(IconOf(IconPictures()));
        ShowErrorBox(title_, ErrorBoxText(message), nullptr);
        return false;
    }
}

void TApplication::Adopt(QWidget* form) {
    if (mainForm_ == nullptr) {
        mainForm_.reset(form);
    } else {
        // Qt::Window keeps it a window of its own, while the parent makes the main window delete
        // it.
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
    ReadIconMeanwhile();
    QApplication::exec();
}

// The program's icon, when it carries one, serves the program and its
// windows. Its pictures are read while the window first shows: reading them
// takes a tenth of the start, and the window manager draws the icon only
// once the window is up.
void TApplication::ReadIconMeanwhile() {
    if (iconReader_.joinable() || !QApplication::windowIcon().isNull()) return;
    QObject* loop = qt_.get();
    iconReader_ = std::thread([loop] {
        std::vector<QImage> pictures = IconPictures();
        if (pictures.empty()) return;
        QMetaObject::invokeMethod(
            loop, [pictures = std::move(pictures)] { QApplication::setWindowIcon(IconOf(pictures)); },
            Qt::QueuedConnection);
    });
}

int TApplication::Terminate() {
    if (mainForm_ != nullptr) {
        mainForm_->hide();
        mainForm_.reset();
    }
    // Reading the flag clears it: after a failed build the first call gives 1, a later one, such
    // as the destructor's, 0.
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
