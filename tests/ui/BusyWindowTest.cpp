// SPDX-License-Identifier: MIT
#include "ui/Unit1.h"
#include "tests/support/BoxWatcher.h"
#include "tests/support/ErrorRecorder.h"

#include "calc/CancelToken.h"
#include "calc/Errors.h"
#include "calc/HofstadterQ.h"
#include "ui/Compute.h"

#include <QAccessible>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The window while A(4, 1) runs (some ten seconds of work), acted on from
// every side a calculation could be started or a field changed from.
class BusyWindow : public testing::TestWithParam<const char*> {
public:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Edit1->setText("4");
        form->Edit2->setText("1");
        form->Edit4->setText(GetParam());
    }

    // What the accessibility bridge does for a screen reader's "press".
    static void Press(QWidget* button) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

protected:
    int ProgressBars() const { return static_cast<int>(form->findChildren<QProgressBar*>().size()); }

    ErrorRecorder errors;
    std::unique_ptr<TForm1> form;
};

TEST_P(BusyWindow, NothingStartsAnotherCalculationNorChangesAFieldWhileOneRuns) {
    int barsWhileRunning = -1;
    QTimer attack;
    attack.setInterval(20);
    QObject::connect(&attack, &QTimer::timeout, [&] {
        if (ProgressBars() == 0) return; // not yet busy enough to show its band
        attack.stop();
        Press(form->Button3);
        Press(form->Button4);
        Press(form->Button2);
        form->Button3->click();
        form->Button1->click();
        QAccessible::queryAccessibleInterface(form->Edit1)->setText(QAccessible::Value, "60");
        QAccessible::queryAccessibleInterface(form->Edit4)->editableTextInterface()->insertText(0, "1");
        barsWhileRunning = ProgressBars();
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    attack.start();
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    // A screen reader's press clicks a little later: by then the calculation
    // has ended, and still nothing starts.
    int barsAfterwards = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ProgressBars() == 0) return;
        ++barsAfterwards;
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    watch.start();
    QTest::qWait(400);
    watch.stop();
    EXPECT_EQ(barsAfterwards, 0);

    EXPECT_EQ(barsWhileRunning, 1);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join("; ").toStdString();
    EXPECT_EQ(form->Edit1->text(), "4");
    EXPECT_EQ(form->Edit2->text(), "1");
    EXPECT_EQ(form->Edit3->text(), "ackermann(n,m)");
    EXPECT_EQ(form->Edit4->text(), GetParam());
    EXPECT_EQ(form->Edit5->text(), "q");
    EXPECT_EQ(ProgressBars(), 0);

    // At rest the same press is acted on again.
    Press(form->Button4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Edit4->text().isEmpty(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(WithANumberOrNot, BusyWindow, testing::Values("60", "abc"));

// While the error box stands over the window, nothing under it starts: not a
// screen reader's press, whose click comes after the box has closed, nor a
// click from code; once the box is gone the same press is acted on.
TEST(UnderTheErrorBox, NoButtonOfTheWindowStartsAnything) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Edit1->setText("abc");
    form.Edit4->setText("10");
    const BoxSeen seen = WatchBox([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); },
                                  [&](forms::ErrorBox& box) {
                                      BusyWindow::Press(form.Button3);
                                      BusyWindow::Press(form.Button4);
                                      form.Button3->click();
                                      box.OkButton()->click();
                                  });
    ASSERT_TRUE(seen.opened);
    QTest::qWait(400);
    ASSERT_EQ(form.Edit4->text(), "10");
    EXPECT_EQ(form.Edit5->text(), "q");
    BusyWindow::Press(form.Button3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Edit5->text() == "6"; }, 5000));
}

// A close that comes before the calculation has even begun still stops it:
// the calculation waits at a latch until the close has been handled.
TEST(BusyWindowClose, ACloseBeforeTheCalculationBeginsStopsIt) {
    ErrorRecorder errors;
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    std::atomic<bool> closed{false};
    const ui::Calculation q46{[&](const calc::CancelToken& cancel) {
                                  while (!closed) std::this_thread::yield();
                                  return calc::HofstadterQ(46, cancel);
                              },
                              std::nullopt};
    QTimer::singleShot(100ms, [&] {
        form.close();
        closed = true;
    });
    EXPECT_THROW(ui::Compute(*form.Edit5, q46), calc::ECancelled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
}

// Out of memory on the calculation's thread, or on the window's while it shows
// the progress: either way the error comes out of Compute, to the error box,
// once the calculation has ended.
TEST(BusyWindowOutOfMemory, ReachesTheHandlerFromTheWorkAndFromTheProgress) {
    TForm1 form;
    std::atomic<bool> ended{false};
    const ui::Calculation failingWork{[](const calc::CancelToken&) -> calc::Integer { throw std::bad_alloc(); },
                                      std::nullopt};
    const ui::Calculation failingProgress{
        [&](const calc::CancelToken& cancel) -> calc::Integer {
            while (!cancel.Requested()) std::this_thread::yield();
            ended = true;
            throw calc::ECancelled();
        },
        ui::ProgressSource{[](std::uint64_t) -> std::uint64_t { throw std::bad_alloc(); },
                           ui::CallFigure::Exact(1000), 10}};
    EXPECT_THROW(ui::Compute(*form.Edit3, failingWork), std::bad_alloc);
    EXPECT_THROW(ui::Compute(*form.Edit3, failingProgress), std::bad_alloc);
    EXPECT_TRUE(ended);
    EXPECT_EQ(form.Edit3->text(), "ackermann(n,m)");
}

} // namespace
