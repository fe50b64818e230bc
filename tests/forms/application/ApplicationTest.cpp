// SPDX-License-Identifier: MIT
#include "base/Exception.h"
#include "forms/dialogs/ErrorBox.h"
#include "forms/kernel/ProgramIcon.h"
#include "forms/platform/SessionBusProbe.h"
#include "forms/platform/SessionEnd.h"
#include "forms/platform/StackLimit.h"
#include "forms/platform/StartUpMessages.h"
#include "forms/application/TApplication.h"
#include "forms/widgets/TForm.h"
#include "tests/support/BoxWatcher.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using forms::Application;

// The directory goes first, so the dot in "/a.b/" does not count. The name is then cut at its
// first dot: "Ackermann.und.Hofstadter.exe" gives "Ackermann", and ".hidden" leaves an empty
// title. The case rule works on Unicode letters, as "ÄRGER" becoming "Ärger" shows.
TEST(TitleFromFileName, KeepsTheFirstCharacterAndLowersTheRest) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/usr/bin/Project1", "Project1"},
        {"/opt/x/PROJECT1.EXE", "Project1"},
        {"Ackermann.und.Hofstadter.exe", "Ackermann"},
        {"/a.b/c/ackermann-und-hofstadter", "ackermann-und-hofstadter"},
        {"/bin/ÄRGER.bin", "Ärger"},
        {"/bin/über", "über"},
        {"/bin/Straße", "Straße"},
        {"/bin/.hidden", ""},
        {"/bin/NoDot", "Nodot"},
        {"/bin/x", "x"},
        // Bytes that are no UTF-8 read as replacement characters, which have no case.
        {QFile::decodeName("/bin/BAD\xff\xfeNAME"), QStringLiteral(u"Bad\uFFFD\uFFFDname")},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(forms::TitleFromFileName(path), title) << path.toStdString();
}

// The title a copy of these tests, run under another name, must find; see
// AnyFileNameGivesTheTitleAndTheBoxCaption.
constexpr const char* kExpectedTitle = "EXPECTED_PROGRAM_TITLE";

TEST(TitleFromFileName, ComesFromTheRunningExecutable) {
    // Whether the variable is set decides, not whether it has text: the copy named ".hidden"
    // expects an empty title, which must not fall back to "forms_tests".
    const QString expected = qEnvironmentVariableIsSet(kExpectedTitle) ? qEnvironmentVariable(kExpectedTitle)
                                                                       : QStringLiteral("forms_tests");
    EXPECT_EQ(Application->Title(), expected);
}

// Runs `program` with `arguments` and `variable` set to `value` on Qt's
// offscreen platform; returns its exit status and puts its output into `output`.
int RunCopy(const std::string& program, const std::vector<std::string>& arguments, const std::string& variable,
            const std::string& value, const std::string& outputFile) {
    // The strings own the text and `envp` holds pointers into them. The vector must therefore be
    // complete before the first pointer is taken, since growth could move the strings.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(variable + "=" + value);
    environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // By convention the first argument is the program itself, so the caller passes just what
    // follows it. The same rule about finishing the vector before taking pointers holds here.
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : args) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: standard output is opened on the file first, then standard error is
    // duplicated from it. Both then share one file offset and do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. The -1 used for both failures does not pass
    // for a normal exit, because WIFEXITED(-1) is false, so callers need no separate check.
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // This is the raw wait status, not the exit code; the caller takes it apart with WIFEXITED and
    // WEXITSTATUS.
    return status;
}

// Qt finds no path for an executable whose name is not valid UTF-8, and puts
// the program's name into an empty caption; the title rule holds for both:
// copies of these tests under such names check their own title and the
// caption of their error box.
TEST(TitleFromFileName, AnyFileNameGivesTheTitleAndTheBoxCaption) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {".hidden", ""},
        {"BAD\xff\xfeNAME", QStringLiteral(u"Bad\uFFFD\uFFFDname")},
        {"Forms_Tests.Copy", "Forms_tests"},
    };
    // Qt's own file functions cannot name a file that is not valid UTF-8.
    std::string directory = (std::filesystem::temp_directory_path() / "forms_tests-XXXXXX").string();
    // mkdtemp replaces the six X in place, so `directory` must be a writable string and names the
    // real directory from here on.
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    // A scope guard: the deleter removes the directory tree and does not free the string, which
    // lives on the stack. It is declared after `directory` and so runs before that string is
    // destroyed, also when an assertion or an exception leaves the test early. The error_code
    // overload keeps a failed removal from throwing out of the deleter.
    const std::unique_ptr<std::string, void (*)(std::string*)> removed(&directory, [](std::string* path) {
        std::error_code ignored;
        std::filesystem::remove_all(*path, ignored);
    });
    const std::filesystem::path self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    for (const auto& [name, title] : cases) {
        SCOPED_TRACE(QFile::decodeName(QByteArray::fromStdString(name)).toStdString());
        const std::string copy = directory + "/" + name;
        std::filesystem::copy_file(self, copy);
        const std::string output = copy + ".log";
        // The filter names just the two tests that check title and caption. This test is not among
        // them, so a copy does not start further copies.
        const int status = RunCopy(copy,
                                   {"--gtest_filter=TitleFromFileName.ComesFromTheRunningExecutable:"
                                    "ErrorBox.ShowsTheMessageWithTitleIconAndOneOkButton"},
                                   kExpectedTitle, title.toStdString(), output);
        QFile log(QString::fromStdString(output));
        log.open(QIODevice::ReadOnly);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ":\n"
                                                                   << log.readAll().toStdString();
    }
}

TEST(QtTexts, AreGermanFromTheStart) {
    const QString catalogue =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_de.qm"));
    // Without Qt's German catalogue installed there is nothing to load, which says nothing about
    // the program, so the test is skipped rather than failed.
    if (!QFile::exists(catalogue)) GTEST_SKIP() << catalogue.toStdString() << " is missing";
    // The test installs no translator itself. translate() returns the source text when no
    // translator knows it, so "&Copy" would come back if the start had not loaded the catalogue.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "&Kopieren");
}

BoxSeen ShowAndClose(std::exception_ptr error) {
    return WatchBox([error] { Application->ShowException(error); });
}

TEST(ErrorBox, ShowsTheMessageWithTitleIconAndOneOkButton) {
    // The message carries no full stop, and the text expected below ends with one: the box adds
    // it.
    const BoxSeen seen = ShowAndClose(std::make_exception_ptr(base::Exception("'3a' ist kein gültiger Integerwert")));
    EXPECT_EQ(seen.title, Application->Title());
    EXPECT_EQ(seen.text, "'3a' ist kein gültiger Integerwert.");
    EXPECT_TRUE(seen.errorIcon);
    EXPECT_EQ(seen.buttons, 1);
    // The ampersand marks a keyboard shortcut in a button's text and may or may not be there, so
    // it is removed before the comparison.
    EXPECT_EQ(QString(seen.buttonText).remove(QLatin1Char('&')), "OK");
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.plainText) << "the user's text must never be read as markup";
    // The box must be gone by now; a modal widget left behind would block input to the other
    // windows and disturb the tests that follow.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ErrorBox, ShowsTextsLiterally) {
    // One text with markup, printf and Qt placeholders and an HTML entity: passing it through a
    // formatter or a rich text label would change at least one of them.
    const QString hostile = "<b>%s %1 %n</b>&amp;";
    const BoxSeen seen = ShowAndClose(
        std::make_exception_ptr(base::Exception(("'" + hostile + "' ist kein gültiger Integerwert").toStdString())));
    EXPECT_EQ(seen.text, "'" + hostile + "' ist kein gültiger Integerwert.");
}

TEST(ErrorBox, StaysClosedForAnAbort) {
    // Had a box opened, the watcher would have seen and closed it.
    const BoxSeen seen = WatchBox([] {
        Application->ShowException(std::make_exception_ptr(base::EAbort("Berechnung abgebrochen")));
        // Leaves the loop 50 ms, so that a box opened with a delay would also be seen.
        QTest::qWait(50);
    });
    EXPECT_FALSE(seen.opened);
}

TEST(ErrorBox, GivesTheActiveWindowBackAfterwards) {
    QWidget window;
    window.show();
    // The window must be active before the box opens; otherwise the last check could not tell
    // whether activation came back or was first gained afterwards.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ShowAndClose(std::make_exception_ptr(base::Exception("Stack-Überlauf")));
    QTest::qWait(20);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Starts the loop with a fresh main window in `showState`, runs `whileRunning`
// on it once the loop is running, and returns what Terminate returns.
int RunMainWindow(int showState, const std::function<void(QWidget&)>& whileRunning) {
    QWidget* window = nullptr;
    Application->CreateForm(window);
    EXPECT_EQ(Application->MainForm(), window);
    Application->SetShowState(showState);
    // A timer of 0 ms fires once Run processes events. The captures by reference hold because Run
    // blocks in this frame until the loop has ended.
    QTimer::singleShot(0, [&] {
        // Gives the window time to be shown and to take its state before the checks look at it.
        QTest::qWait(30);
        whileRunning(*window);
        // `whileRunning` may have ended the window already, as the signal test does, so the main
        // form is asked for again instead of using `window`.
        if (Application->MainForm() != nullptr) Application->MainForm()->close();
    });
    Application->Run();
    // Terminate hands out the exit code and also clears the main form, which the next line checks.
    const int code = Application->Terminate();
    EXPECT_EQ(Application->MainForm(), nullptr);
    Application->SetShowState(forms::kShowDefault);
    return code;
}

TEST(ShowState, MaximisedWhenAskedFor) {
    EXPECT_EQ(RunMainWindow(forms::kShowMaximized,
                            [](QWidget& window) {
                                EXPECT_TRUE(window.isVisible());
                                EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
                            }),
              0);
}

TEST(ShowState, MinimisedWithoutActivationThenRestoredToNormal) {
    EXPECT_EQ(RunMainWindow(forms::kShowMinNoActive,
                            [](QWidget& window) {
                                EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
                                // The attribute makes Qt show the window without giving it the
                                // focus, which the window state alone does not tell.
                                EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
                                window.showNormal();
                                QTest::qWait(10);
                                // Compares the whole state, not one flag, so a leftover minimised
                                // or maximised bit would fail.
                                EXPECT_EQ(window.windowState(), Qt::WindowNoState);
                                EXPECT_TRUE(window.isVisible());
                            }),
              0);
}

TEST(ShowState, AnyOtherValueShowsTheWindowNormally) {
    // Samples below, between and above the named states, including a negative one. Every round
    // creates and ends its own main window. The int{} conversions give all elements one type,
    // which deducing the braced list requires.
    for (int state : {0, int{forms::kShowNormal}, 2, 5, int{forms::kShowDefault}, 11, -1}) {
        EXPECT_EQ(RunMainWindow(state,
                                [state](QWidget& window) {
                                    EXPECT_TRUE(window.isVisible()) << state;
                                    EXPECT_EQ(window.windowState(), Qt::WindowNoState) << state;
                                }),
                  0);
    }
}

TEST(Termination, ClosingTheMainWindowEndsTheLoopEvenRightAfterAnErrorBox) {
    // The box runs and closes while the main loop is active. RunMainWindow closes the window
    // straight after it, and the test passes only if Run still returns.
    EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                            [](QWidget&) { ShowAndClose(std::make_exception_ptr(base::Exception("Stack-Überlauf"))); }),
              0);
}

bool IgnoredByTheStarter(int signal) {
    // With a null new action, sigaction only reads the present one. A failed query counts as not
    // ignored.
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

TEST(Termination, EverySignalThatAsksToEndClosesTheMainWindow) {
    // The handlers must be in place before the first raise: the default action of these signals
    // would end the test process itself.
    EXPECT_TRUE(forms::CatchEndRequests());
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        // A shell's job in the background starts with INT and QUIT ignored,
        // and they must stay so.
        if (IgnoredByTheStarter(signal)) continue;
        bool closedBySignal = false;
        EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                                [&](QWidget& window) {
                                    std::raise(signal);
                                    // The window is closed from the event loop, so the loop gets
                                    // time to act on the signal before visibility is read.
                                    QTest::qWait(100);
                                    // Read before RunMainWindow closes the window itself;
                                    // afterwards it would be hidden in either case.
                                    closedBySignal = !window.isVisible();
                                }),
                  0);
        EXPECT_TRUE(closedBySignal) << signal;
    }
}

TEST(Termination, ARequestToEndBeforeTheLoopRunsShowsNoWindow) {
    // As the program does from its start.
    ASSERT_TRUE(forms::CatchEndRequests());
    bool ranOn = false;
    QWidget* window = nullptr;
    Application->CreateForm(window);
    // The order is the point of the test: the window exists and the request arrives, but Run has
    // not started. Run must notice the pending request and return without handling events.
    std::raise(SIGTERM);
    // Would be handled in the first round of a running loop, so `ranOn` tells whether Run
    // processed any events.
    QTimer::singleShot(0, [&] { ranOn = true; });
    Application->Run();
    EXPECT_FALSE(ranOn) << "the loop ran";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Application->Terminate(), 0);
    // The lambda refers to the local `ranOn`, so it has to fire before this test returns. It comes
    // after the check, which it would otherwise spoil.
    QTest::qWait(10); // the timer's event, left for the next loop
}

TEST(Termination, AnErrorFromAnEventHandlerNeverEndsTheLoop) {
    // An error thrown where Qt delivers an event reaches the catch-all and the
    // error box; the loop goes on until the window is closed.
    class Throwing : public QObject {
    public:
        bool event(QEvent* event) override {
            if (event->type() == QEvent::User) throw std::runtime_error("thrown from an event");
            return QObject::event(event);
        }
    };
    QString shown;
    EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                            [&](QWidget&) {
                                // Both objects live in this callback, so they must survive until
                                // the event is delivered and the box is closed; the wait at the
                                // end keeps them alive.
                                Throwing target;
                                QTimer poll;
                                // The box blocks its caller but processes events meanwhile, so
                                // this timer still fires and can read the text and press OK. Most
                                // rounds find no box and do nothing.
                                QObject::connect(&poll, &QTimer::timeout, [&] {
                                    if (auto* box = qobject_cast<forms::ErrorBox*>(QApplication::activeModalWidget())) {
                                        shown = box->Text();
                                        box->OkButton()->click();
                                    }
                                });
                                poll.start(10);
                                // A posted event is delivered later from the event loop, so the
                                // exception arises inside Qt's dispatch and not in this call. Qt
                                // takes ownership of the event.
                                QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
                                QTest::qWait(300);
                            }),
              0);
    // An exception that is not one of the program's own gets the prefix "Unerwarteter Fehler: "
    // before its text and, like the others, a closing full stop.
    EXPECT_EQ(shown, "Unerwarteter Fehler: thrown from an event.");
}

// A main window that refuses to close until it is allowed to.
class Refusing : public QWidget {
public:
    bool allowed = false;

protected:
    // Ignoring the event makes close() return false and leaves the window visible, which the test
    // below relies on.
    void closeEvent(QCloseEvent* event) override {
        if (allowed) {
            event->accept();
        } else {
            event->ignore();
        }
    }
};

TEST(Termination, AMainWindowThatRefusesToCloseKeepsTheProgramRunning) {
    Refusing* window = nullptr;
    Application->CreateForm(window);
    bool refused = false;
    bool ranOn = false;
    // Passing `window` as context drops the timer if the window is destroyed first, so the lambda
    // cannot use a dead pointer.
    QTimer::singleShot(0, window, [&] { refused = !window->close() && window->isVisible(); });
    // Had the refused close ended the loop, this would never run.
    QTimer::singleShot(100, window, [&] {
        ranOn = true;
        // Permission comes before the second close; without it the window would refuse again and
        // Run would not return.
        window->allowed = true;
        window->close();
    });
    Application->Run();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(Application->Terminate(), 0);
}

// A window whose layout file does not exist.
class Unbuildable : public forms::TForm {
public:
    Unbuildable() : TForm(QStringLiteral(":/layouts/none.ui")) {}
};

TEST(StartUp, AWindowThatCannotBeBuiltIsReportedAndTheProgramEndsWithOne) {
    Unbuildable* form = nullptr;
    // CreateForm does not let the construction error out: it shows it in a box, leaves `form` null
    // and registers no main form.
    const BoxSeen seen = WatchBox([&] { Application->CreateForm(form); });
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, Application->Title());
    EXPECT_TRUE(seen.errorIcon);
    EXPECT_EQ(seen.text, "Das Programm kann sein Fenster nicht aufbauen: die Fensterbeschreibung :/layouts/none.ui "
                         "lässt sich nicht öffnen.");
    Application->Run(); // nothing to run: returns at once
    // The failed construction is remembered until Terminate, which returns 1 once and resets it,
    // so the second call gives 0.
    EXPECT_EQ(Application->Terminate(), 1);
    EXPECT_EQ(Application->Terminate(), 0) << "a later start is judged on its own";
}

TEST(Initialize, CallsTheHookOnlyWhenOneIsSet) {
    // Static, so the hook can count without capturing anything. The three calls run without a
    // hook, with one and after its removal, and only the middle one counts.
    static int calls = 0;
    Application->Initialize();
    EXPECT_EQ(calls, 0);
    Application->SetInitializeHook([] { ++calls; });
    Application->Initialize();
    Application->SetInitializeHook(nullptr);
    Application->Initialize();
    EXPECT_EQ(calls, 1);
}

// Files of square PNG pictures of the given sizes in `directory`.
QStringList PictureFiles(const QTemporaryDir& directory, std::initializer_list<int> sizes) {
    QStringList files;
    for (const int size : sizes) {
        QImage picture(size, size, QImage::Format_ARGB32);
        // A QImage created by size has undefined pixels until it is filled.
        picture.fill(Qt::darkGreen);
        // The edge length is the file name, so 16 gives "16.png".
        files << directory.filePath(QStringLiteral("%1.png").arg(size));
        EXPECT_TRUE(picture.save(files.back(), "PNG"));
    }
    return files;
}

// While it lives, no thread can start: the default stack is larger than any
// address space.
class NoThreadCanStart {
public:
    NoThreadCanStart() {
        // The old default is saved first, because the setting belongs to the whole process and the
        // destructor must put it back.
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        // 2 to the power of 50 bytes is 1 PiB. Creating a thread with this default fails because
        // no such stack can be mapped.
        pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoThreadCanStart() {
        // Restore first, then release: destroying the saved attributes earlier would leave nothing
        // valid to set.
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    // A copy would restore and destroy the same saved attributes a second time.
    NoThreadCanStart(const NoThreadCanStart&) = delete;
    NoThreadCanStart& operator=(const NoThreadCanStart&) = delete;

private:
    pthread_attr_t saved_;
};

TEST(ProgramIcon, ThePicturesTheProgramGivesBecomeItsIconOnceTheWindowShows) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QStringList files = PictureFiles(directory, {16, 32, 48});
    // A file that does not exist must be passed over without spoiling the others: the sizes
    // expected below are just 16, 32 and 48.
    files << directory.filePath(QStringLiteral("missing.png"));
    forms::SetProgramIcon(files);
    for (const bool threadsStart : {true, false}) {
        SCOPED_TRACE(threadsStart ? "with a thread of its own" : "when no thread can start");
        // Clears the icon of the round before, or the second round would pass without loading
        // anything.
        QApplication::setWindowIcon(QIcon());
        // An optional, so the guard can be lifted from inside the callback while the window is
        // still running, yet is also lifted at the end of the round if the callback did not run.
        std::optional<NoThreadCanStart> noThreads;
        if (!threadsStart) noThreads.emplace();
        QList<QSize> sizes;
        EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                                [&](QWidget&) {
                                    // The window has been up for a while by now, so the attempt to
                                    // start a thread already met the limit. Lifting it here keeps
                                    // it from affecting the rest of the run.
                                    noThreads.reset();
                                    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }));
                                    sizes = QApplication::windowIcon().availableSizes();
                                }),
                  0);
        EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    }
    // The list of pictures outlives a run, as the two rounds show, so it is emptied for the tests
    // that follow.
    forms::SetProgramIcon({});
    QApplication::setWindowIcon(QIcon());
}

TEST(StartUpMessages, AMissingPlatformPluginGetsAdviceInGerman) {
    const QString notFound = QStringLiteral(R"(Could not find the Qt platform plugin "%1" in "")");
    const QString failed = QStringLiteral("This application failed to start because no Qt platform plugin could be "
                                          "initialized. Reinstalling the application may fix this problem.");
    const QString around = QStringLiteral("oder das Programm mit QT_QPA_PLATFORM=xcb unter X11 starten.");
    // Advice depends on the "Could not find" message, and the plugin's name comes from its quotes.
    // Names beginning with "wayland" lead to the package, "bogus" to the variable. In the "bogus"
    // case the message shares one string with another, so it must be found within a text, not just
    // as a whole entry.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{notFound.arg("wayland"), failed},
         QStringLiteral("Qt fehlt das Plattform-Plugin „wayland“: das Debian-Paket qt6-wayland installieren ") +
             around},
        {{notFound.arg("wayland-egl"), failed},
         QStringLiteral("Qt fehlt das Plattform-Plugin „wayland-egl“: das Debian-Paket qt6-wayland installieren ") +
             around},
        {{QStringLiteral("qt.qpa.xcb: could not connect to display"), notFound.arg("bogus") + "\n" + failed},
         QStringLiteral("Qt hat kein Plattform-Plugin „bogus“: QT_QPA_PLATFORM berichtigen ") + around},
        // Found but not loaded, as without a display: no plugin is missing.
        {{QStringLiteral("qt.qpa.xcb: could not connect to display"),
          QStringLiteral(R"(Could not load the Qt platform plugin "xcb" in "" even though it was found.)"), failed},
         QString()},
        {{}, QString()},
    };
    for (const auto& [messages, advice] : cases) {
        EXPECT_EQ(forms::MissingPluginAdvice(messages), advice) << messages.join(" | ").toStdString();
    }
}

TEST(StackLimit, ThreadsThatAskForNoSizeGetASaneOne) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // Limits from 1 to 8 MiB are kept. 64 KiB is raised to 1 MiB; 1000000 KiB, about 977 MiB,
    // falls back to 8 MiB, as does an unlimited one, whose number is ignored. The shift by 10
    // turns KiB into bytes.
    const std::vector<std::tuple<std::size_t, bool, std::size_t>> cases = {
        {8 * kMiB, false, 8 * kMiB},   {2 * kMiB, false, 2 * kMiB},       {1 * kMiB, false, 1 * kMiB},
        {64 << 10, false, 1 * kMiB},   {30000000ULL << 10, false, 8 * kMiB}, {1000000ULL << 10, false, 8 * kMiB},
        {0, true, 8 * kMiB},
    };
    for (const auto& [limit, unlimited, stack] : cases) {
        EXPECT_EQ(forms::ThreadStackFor(limit, unlimited), stack) << limit << (unlimited ? " unlimited" : "");
    }
    // The start has set the default of this very process.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_default_np(&attributes), 0);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    // A range and not one value, because the default depends on the limit this process was started
    // with.
    EXPECT_GE(size, forms::kLeastStack);
    EXPECT_LE(size, forms::kWantedStack);
}

TEST(SessionBusProbe, FindsTheSocketOfAnAddress) {
    using namespace std::string_literals;
    // Escapes are decoded after splitting, so "%2c" yields a comma inside the path instead of
    // ending it. An abstract socket gets a leading zero byte, which the `s` literal preserves.
    // With several addresses the first decides: tcp before unix gives nothing. An empty path or a
    // broken escape such as "%2" or "%zz" gives nothing either.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"unix:path=/run/user/1000/bus", "/run/user/1000/bus"},
        {"unix:path=/tmp/a%2cb%3d,guid=0123", "/tmp/a,b="},
        {"unix:abstract=/tmp/dbus-x,guid=42", "\0/tmp/dbus-x"s},
        {"unix:guid=42,path=/tmp/bus;tcp:host=localhost,port=1", "/tmp/bus"},
        {"tcp:host=localhost,port=1;unix:path=/tmp/bus", std::nullopt},
        {"unix:tmpdir=/tmp", std::nullopt},
        {"unix:path=", std::nullopt},
        {"unix:path=/tmp/bad%2", std::nullopt},
        {"unix:path=/tmp/bad%zz", std::nullopt},
        {"disabled:", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, socket] : cases) EXPECT_EQ(forms::UnixSocketOf(address), socket) << address;
}

// A bus that takes connections and never answers, and one that is not there:
// only the first is given up on, and then Qt finds no session bus.
TEST(SessionBusProbe, GivesUpOnlyOnABusThatNeverAnswers) {
    // qgetenv returns a null array for an unset variable and an empty one for an empty value; the
    // end of the test needs that difference to restore the right state.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string path = QFile::encodeName(directory.filePath(QStringLiteral("bus"))).toStdString();

    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + path));
    EXPECT_FALSE(forms::GiveUpOnSilentSessionBus()) << "nothing listens there yet";

    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and at most its size less one is copied, so the path stays
    // terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nobody calls accept, but the kernel completes connections from the queue. A client thus
    // connects and then waits for an answer that does not come.
    ASSERT_EQ(::listen(listening, 4), 0);
    EXPECT_TRUE(forms::GiveUpOnSilentSessionBus());
    // Giving up rewrites the variable, so Qt, which reads it later, does not wait on the silent
    // bus.
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
    ::close(listening);
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    // qputenv with a null array would leave the variable set but empty, so one that was unset
    // before is removed again.
    if (saved.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
