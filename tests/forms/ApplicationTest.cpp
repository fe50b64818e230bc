/*
 * Exercises the shared Application object through its whole life: the title taken from the
 * executable's name, the error box, the main window's show state, the message loop and the value
 * Terminate returns. An error box is modal, so tests that expect one call into Application through
 * WatchBox, which closes it and hands back what it showed. Main-window tests follow a fixed order:
 * CreateForm, then a timer holding the steps, then Run, then Terminate, which gives up the main
 * form. State left in Application would reach the next test, so show state and hook are put back.
 * One test starts copies of this executable, which run two of the tests here under another name.
 */
#include "base/Errors.h"
#include "forms/ErrorBox.h"
#include "forms/TApplication.h"
#include "forms/TForm.h"
#include "tests/support/BoxWatcher.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using forms::Application;

// The directory goes first and then everything from the first dot on, so the dot in "/a.b/c/" does
// not count while "Ackermann.und.Hofstadter.exe" shrinks to "Ackermann". Of what is left the first
// character stays as it is, which keeps "über" small, and the rest is lowered, letters outside
// ASCII included.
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
    // Asking whether the variable is set, rather than whether it holds text, matters for the copy
    // named ".hidden": its expected title is empty, and an emptiness test would fall back to
    // "forms_tests".
    const QString expected = qEnvironmentVariableIsSet(kExpectedTitle) ? qEnvironmentVariable(kExpectedTitle)
                                                                       : QStringLiteral("forms_tests");
    EXPECT_EQ(Application->Title(), expected);
}

// Runs `program` with `arguments` and `variable` set to `value` on Qt's
// offscreen platform; returns its exit status and puts its output into `output`.
int RunCopy(const std::string& program, const std::vector<std::string>& arguments, const std::string& variable,
            const std::string& value, const std::string& outputFile) {
    // The strings own the characters that the pointers in `envp` refer to. The pointers are taken
    // only after the last entry is added, because a growing vector moves its strings and would
    // leave earlier pointers dangling.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(variable + "=" + value);
    environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The first argument is the program itself, as a started process expects. The same rule as for
    // the environment holds here: fill `args` completely, then take the pointers.
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : args) argv.push_back(argument.data());
    // posix_spawn gets no count for either array; a null pointer marks the end.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added. Standard output must already point to the
    // file when it is duplicated onto standard error, or error messages would go to the parent's
    // output instead.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The caller needs no separate check for a failed start: on Linux -1 has the low status bits
    // set, so WIFEXITED is false for it and the caller's expectation fails.
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // This is the raw status from waitpid, to be read with WIFEXITED and WEXITSTATUS; on Linux an
    // exit code of 1 arrives here as 256.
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
    // mkdtemp writes the generated name over the X's, so `directory` holds the real path from here
    // on. Without a directory the rest makes no sense, hence the ASSERT.
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    // A scope guard rather than an owner: the pointer refers to the local string, and its deleter
    // removes the directory tree instead of freeing memory. It is declared after `directory`, so
    // it runs while the string still exists. The error_code overload keeps a failed removal from
    // throwing out of a destructor.
    const std::unique_ptr<std::string, void (*)(std::string*)> removed(&directory, [](std::string* path) {
        std::error_code ignored;
        std::filesystem::remove_all(*path, ignored);
    });
    const std::filesystem::path self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    for (const auto& [name, title] : cases) {
        SCOPED_TRACE(QFile::decodeName(QByteArray::fromStdString(name)).toStdString());
        // Joined as plain bytes, so that \xff and \xfe reach the file system unchanged.
        const std::string copy = directory + "/" + name;
        std::filesystem::copy_file(self, copy);
        // The log lies beside the copy and therefore goes away with the directory.
        const std::string output = copy + ".log";
        // The copy runs two tests: the first compares its title with the variable, the second
        // compares the box caption with that title. Together they tie the caption to the expected
        // text.
        const int status = RunCopy(copy,
                                   {"--gtest_filter=TitleFromFileName.ComesFromTheRunningExecutable:"
                                    "ErrorBox.ShowsTheMessageWithTitleIconAndOneOkButton"},
                                   kExpectedTitle, title.toStdString(), output);
        QFile log(QString::fromStdString(output));
        log.open(QIODevice::ReadOnly);
        // The log is read only when the expectation fails, since the streamed part is not
        // evaluated otherwise; it then shows what the copy's own tests complained about.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ":\n"
                                                                   << log.readAll().toStdString();
    }
}

TEST(QtTexts, AreGermanFromTheStart) {
    const QString catalogue =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_de.qm"));
    // A Qt installation without the German catalogue says nothing about the program, so the test
    // is skipped rather than failed.
    if (!QFile::exists(catalogue)) GTEST_SKIP() << catalogue.toStdString() << " is missing";
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "&Kopieren");
}

// Returns only when the box is gone. The exception pointer is captured by value, so the closure
// shares ownership of the exception.
BoxSeen ShowAndClose(std::exception_ptr error) {
    return WatchBox([error] { Application->ShowException(error); });
}

TEST(ErrorBox, ShowsTheMessageWithTitleIconAndOneOkButton) {
    const BoxSeen seen = ShowAndClose(std::make_exception_ptr(base::Exception("'3a' ist kein gültiger Integerwert")));
    EXPECT_EQ(seen.title, Application->Title());
    // The message was thrown without a full stop; the box adds it.
    EXPECT_EQ(seen.text, "'3a' ist kein gültiger Integerwert.");
    EXPECT_TRUE(seen.errorIcon);
    EXPECT_EQ(seen.buttons, 1);
    // Button texts may carry an ampersand that marks the shortcut letter, so it is taken out
    // before comparing.
    EXPECT_EQ(QString(seen.buttonText).remove(QLatin1Char('&')), "OK");
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.plainText) << "the user's text must never be read as markup";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ErrorBox, ShowsTextsLiterally) {
    // Holds a tag, printf and Qt placeholders and a character entity. Had the text passed through
    // a formatter or a rich-text label, at least one of them would come out changed.
    const QString hostile = "<b>%s %1 %n</b>&amp;";
    const BoxSeen seen = ShowAndClose(
        std::make_exception_ptr(base::Exception(("'" + hostile + "' ist kein gültiger Integerwert").toStdString())));
    EXPECT_EQ(seen.text, "'" + hostile + "' ist kein gültiger Integerwert.");
}

TEST(ErrorBox, StaysClosedForAnAbort) {
    // Had a box opened, the watcher would have seen and closed it.
    const BoxSeen seen = WatchBox([] {
        Application->ShowException(std::make_exception_ptr(base::EAbort("Berechnung abgebrochen")));
        // Keeps events running for a moment, so that a box opened with a delay would also be
        // noticed.
        QTest::qWait(50);
    });
    EXPECT_FALSE(seen.opened);
}

TEST(ErrorBox, GivesTheActiveWindowBackAfterwards) {
    QWidget window;
    window.show();
    // If the window was not active beforehand, the check at the end would prove nothing about
    // giving it back.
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
    // The timer can fire only once events are processed, which puts the callback inside Run.
    // Capturing locals by reference works because Run returns before this function does.
    QTimer::singleShot(0, [&] {
        // Gives the window time to be shown and its state to settle before the callback looks at
        // it.
        QTest::qWait(30);
        whileRunning(*window);
        // The callback may already have ended the main form's life, so it is asked for again
        // instead of using `window`. Closing it is what lets Run return.
        if (Application->MainForm() != nullptr) Application->MainForm()->close();
    });
    Application->Run();
    const int code = Application->Terminate();
    EXPECT_EQ(Application->MainForm(), nullptr);
    // Application outlives the test, and the next one would otherwise inherit this show state.
    Application->SetShowState(forms::kShowDefault);
    return code;
}

TEST(ShowState, MaximisedWhenAskedFor) {
    EXPECT_EQ(RunMainWindow(forms::kShowMaximized,
                            [](QWidget& window) {
                                EXPECT_TRUE(window.isVisible());
                                // The state is a set of flags, so only the wanted bit is tested;
                                // others may be set beside it.
                                EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
                            }),
              0);
}

TEST(ShowState, MinimisedWithoutActivationThenRestoredToNormal) {
    EXPECT_EQ(RunMainWindow(forms::kShowMinNoActive,
                            [](QWidget& window) {
                                EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
                                EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
                                window.showNormal();
                                QTest::qWait(10);
                                EXPECT_EQ(window.windowState(), Qt::WindowNoState);
                                EXPECT_TRUE(window.isVisible());
                            }),
              0);
}

TEST(ShowState, AnyOtherValueShowsTheWindowNormally) {
    // The named constants are converted to int because the braced list needs a single element
    // type. Each value goes through a complete start and end of the loop.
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
    // Once the box is closed the callback returns and RunMainWindow closes the window straight
    // away. The box must neither swallow that close nor change the result, which stays 0.
    EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                            [](QWidget&) { ShowAndClose(std::make_exception_ptr(base::Exception("Stack-Überlauf"))); }),
              0);
}

TEST(Termination, TheEndOfTheSessionClosesTheMainWindow) {
    for (int signal : {SIGTERM, SIGHUP}) {
        bool closedBySignal = false;
        EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                                [&](QWidget& window) {
                                    // raise returns after the handler has run, but the window is
                                    // closed by way of the event loop, so the wait has to follow.
                                    std::raise(signal);
                                    QTest::qWait(100);
                                    // Noted before the callback returns, because RunMainWindow
                                    // then closes a window that is still open and would hide that
                                    // the signal had no effect.
                                    closedBySignal = !window.isVisible();
                                }),
                  0);
        EXPECT_TRUE(closedBySignal) << signal;
    }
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
                                Throwing target;
                                QTimer poll;
                                // The box is modal and holds up the code that opened it, yet
                                // timers still fire meanwhile. Polling every 10 ms finds it, reads
                                // the text while the box surely exists, and only then clicks it
                                // away.
                                QObject::connect(&poll, &QTimer::timeout, [&] {
                                    if (auto* box = qobject_cast<forms::ErrorBox*>(QApplication::activeModalWidget())) {
                                        shown = box->Text();
                                        box->OkButton()->click();
                                    }
                                });
                                poll.start(10);
                                // Posted, not sent, so the exception arises while Qt delivers the
                                // event and not in this callback's own call. The queue owns the
                                // event and deletes it. `target` lives on the stack, so the wait
                                // below must last until delivery.
                                QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
                                QTest::qWait(300);
                            }),
              0);
    // An error that is no base::Exception gets a prefix saying it was unexpected, plus the closing
    // full stop.
    EXPECT_EQ(shown, "Unerwarteter Fehler: thrown from an event.");
}

// A main window that refuses to close until it is allowed to.
class Refusing : public QWidget {
public:
    bool allowed = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (allowed) {
            event->accept();
        } else {
            // An ignored close event makes QWidget::close() return false and leaves the window
            // visible, which is what the test reads as a refusal.
            event->ignore();
        }
    }
};

TEST(Termination, AMainWindowThatRefusesToCloseKeepsTheProgramRunning) {
    Refusing* window = nullptr;
    Application->CreateForm(window);
    bool refused = false;
    bool ranOn = false;
    // Naming `window` as the context drops the timer should the window be destroyed first.
    QTimer::singleShot(0, window, [&] { refused = !window->close() && window->isVisible(); });
    // Had the refused close ended the loop, this would never run.
    QTimer::singleShot(100, window, [&] {
        ranOn = true;
        // Must precede close(): a second refusal would leave Run without an end, and the test
        // would hang.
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
    // CreateForm does not let the layout error out: it shows it in a box and leaves both `form`
    // and the main form null.
    const BoxSeen seen = WatchBox([&] { Application->CreateForm(form); });
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, Application->Title());
    EXPECT_TRUE(seen.errorIcon);
    EXPECT_EQ(seen.text, "Das Programm kann sein Fenster nicht aufbauen: die Fensterbeschreibung :/layouts/none.ui "
                         "lässt sich nicht öffnen.");
    Application->Run(); // nothing to run: returns at once
    // The failed start is remembered until Terminate reports it, and reporting clears it: the
    // first call yields 1, the second 0.
    EXPECT_EQ(Application->Terminate(), 1);
    EXPECT_EQ(Application->Terminate(), 0) << "a later start is judged on its own";
}

TEST(Initialize, CallsTheHookOnlyWhenOneIsSet) {
    // Static, so that the hook can count without capturing anything. The count is 0 after the
    // first Initialize, 1 after the second, and still 1 once the hook is taken away, which also
    // leaves none behind for other tests.
    static int calls = 0;
    Application->Initialize();
    EXPECT_EQ(calls, 0);
    Application->SetInitializeHook([] { ++calls; });
    Application->Initialize();
    Application->SetInitializeHook(nullptr);
    Application->Initialize();
    EXPECT_EQ(calls, 1);
}

} // namespace
