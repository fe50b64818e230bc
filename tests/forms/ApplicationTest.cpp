#include "base/Errors.h"
#include "forms/TApplication.h"
#include "forms/TForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using forms::Application;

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
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(forms::TitleFromFileName(path), title) << path.toStdString();
}

TEST(TitleFromFileName, ComesFromTheRunningExecutable) {
    EXPECT_EQ(Application->Title(), forms::TitleFromFileName(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(Application->Title(), "forms_tests");
}

TEST(QtTexts, AreGermanFromTheStart) {
    const QString catalogue =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_de.qm"));
    if (!QFile::exists(catalogue)) GTEST_SKIP() << catalogue.toStdString() << " is missing";
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "&Kopieren");
}

TEST(ErrorBoxText, AddsAFullStopAfterCharactersThatSortAfterIt) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"Stack-Überlauf", "Stack-Überlauf."},
        {"'n' ist kein gültiger Integerwert", "'n' ist kein gültiger Integerwert."},
        {"", ""},
        {"Ende.", "Ende."},
        {"Frage?", "Frage?."},
        {"Zahl 5", "Zahl 5."},
        {"Klammer)", "Klammer)"},
        {"Strich-", "Strich-"},
        {"Komma,", "Komma,"},
        {"Schrägstrich/", "Schrägstrich/."},
        {"Leer ", "Leer "},
        {"Ümlaut ü", "Ümlaut ü."},
    };
    for (const auto& [message, text] : cases) EXPECT_EQ(forms::ErrorBoxText(message), text) << message.toStdString();
}

TEST(ErrorBoxDisplayText, KeepsOrdinaryTextsAndShortensHugeOnes) {
    for (const QString& text :
         {QString(), QString("'3a' ist kein gültiger Integerwert."), QString(80, 'x'), QString("%s %1 <b>\t\u200F")}) {
        EXPECT_EQ(forms::ErrorBoxDisplayText(text), text);
    }
    EXPECT_EQ(forms::ErrorBoxDisplayText(QString(81, 'x')), QString(80, 'x') + "\nx");
    EXPECT_EQ(forms::ErrorBoxDisplayText(QString(70, 'x') + " " + QString(70, 'y')),
              QString(70, 'x') + " " + QString(70, 'y'));

    const QString huge = "'" + QString(32767, '9') + "' ist kein gültiger Integerwert.";
    const QString shown = forms::ErrorBoxDisplayText(huge);
    EXPECT_LT(shown.size(), 1100);
    EXPECT_TRUE(shown.startsWith("'999"));
    EXPECT_TRUE(shown.endsWith("' ist kein gültiger Integerwert."));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    for (const QString& run : shown.split(QRegularExpression("\\s"))) EXPECT_LE(run.size(), 80);
}

TEST(MessageOf, NamesEveryKindOfError) {
    auto of = [](auto error) { return forms::MessageOf(std::make_exception_ptr(error)); };
    EXPECT_EQ(of(base::Exception("'3a' ist kein gültiger Integerwert")), "'3a' ist kein gültiger Integerwert");
    EXPECT_EQ(of(base::Exception("Stack-Überlauf")), "Stack-Überlauf");
    EXPECT_EQ(of(std::bad_alloc()), "Zu wenig Arbeitsspeicher für diese Berechnung");
    EXPECT_EQ(of(std::runtime_error("disk on fire")), "Unerwarteter Fehler: disk on fire");
    EXPECT_EQ(of(42), "Unerwarteter Fehler unbekannter Art");
}

// Runs `inspect` on the error box as soon as it is open, then presses its button.
struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString buttonText;
    bool modal = false;
    bool plainText = false;
};

BoxSeen ShowAndClose(std::exception_ptr error) {
    BoxSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.buttonText = box->buttons().isEmpty() ? QString() : box->buttons().front()->text();
        seen.modal = box->windowModality() == Qt::ApplicationModal;
        seen.plainText = box->textFormat() == Qt::PlainText;
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    poll.start();
    Application->ShowException(error);
    return seen;
}

TEST(ErrorBox, ShowsTheMessageWithTitleIconAndOneOkButton) {
    const BoxSeen seen = ShowAndClose(std::make_exception_ptr(base::Exception("'3a' ist kein gültiger Integerwert")));
    EXPECT_EQ(seen.title, Application->Title());
    EXPECT_EQ(seen.text, "'3a' ist kein gültiger Integerwert.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(QString(seen.buttonText).remove(QLatin1Char('&')), "OK");
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.plainText) << "the user's text must never be read as markup";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ErrorBox, ShowsTextsLiterally) {
    const QString hostile = "<b>%s %1 %n</b>&amp;";
    const BoxSeen seen = ShowAndClose(std::make_exception_ptr(base::Exception(("'" + hostile + "' ist kein gültiger Integerwert").toStdString())));
    EXPECT_EQ(seen.text, "'" + hostile + "' ist kein gültiger Integerwert.");
}

TEST(ErrorBox, StaysClosedForACancelledCalculation) {
    QTimer::singleShot(200, [] {
        if (QApplication::activeModalWidget() != nullptr) QApplication::activeModalWidget()->close();
    });
    bool boxOpened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { boxOpened = boxOpened || QApplication::activeModalWidget(); });
    poll.start(5);
    Application->ShowException(std::make_exception_ptr(base::EAbort("Berechnung abgebrochen")));
    QTest::qWait(50);
    EXPECT_FALSE(boxOpened);
}

TEST(ErrorBox, GivesTheActiveWindowBackAfterwards) {
    QWidget window;
    window.show();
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
    QTimer::singleShot(0, [&] {
        QTest::qWait(30);
        whileRunning(*window);
        if (Application->MainForm() != nullptr) Application->MainForm()->close();
    });
    Application->Run();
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
                                EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
                                window.showNormal();
                                QTest::qWait(10);
                                EXPECT_EQ(window.windowState(), Qt::WindowNoState);
                                EXPECT_TRUE(window.isVisible());
                            }),
              0);
}

TEST(ShowState, AnyOtherValueShowsTheWindowNormally) {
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
    EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                            [](QWidget&) { ShowAndClose(std::make_exception_ptr(base::Exception("Stack-Überlauf"))); }),
              0);
}

TEST(Termination, TheEndOfTheSessionClosesTheMainWindow) {
    for (int signal : {SIGTERM, SIGHUP}) {
        bool closedBySignal = false;
        EXPECT_EQ(RunMainWindow(forms::kShowDefault,
                                [&](QWidget& window) {
                                    std::raise(signal);
                                    QTest::qWait(100);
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
                                QObject::connect(&poll, &QTimer::timeout, [&] {
                                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                                        shown = box->text();
                                        box->buttons().front()->click();
                                    }
                                });
                                poll.start(10);
                                QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
                                QTest::qWait(300);
                            }),
              0);
    EXPECT_EQ(shown, "Unerwarteter Fehler: thrown from an event.");
}

} // namespace
