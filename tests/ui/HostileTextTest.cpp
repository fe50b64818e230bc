// SPDX-License-Identifier: MIT
#include "forms/application/TApplication.h"
#include "tests/support/BoxWatcher.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Clicks `button` and, once the real error box is open, records it and closes
// it with `close` (a key or a click on OK).
BoxSeen ClickAndCloseBox(QPushButton* button, const std::function<void(forms::ErrorBox&)>& close) {
    return WatchBox([button] { QTest::mouseClick(button, Qt::LeftButton); }, close);
}

class HostileText : public testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    TForm1 form;
};

TEST_F(HostileText, APastedFieldFullOfTextGivesAUsableBox) {
    const QString pasted = QString(32767, QLatin1Char('9')) + "9a"; // more than QLineEdit's default holds
    QApplication::clipboard()->setText(pasted);
    form.Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form.Edit1->text(), pasted) << "the paste was cut";

    const BoxSeen byKey =
        ClickAndCloseBox(form.Button1, [](forms::ErrorBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    ASSERT_TRUE(byKey.opened);
    EXPECT_TRUE(byKey.fitsTheScreen);
    EXPECT_TRUE(byKey.okVisible);
    // The first line as much of the run as fits, at most 80 characters.
    const QString first = byKey.text.section(QLatin1Char('\n'), 0, 0);
    EXPECT_LE(first.size(), 80);
    EXPECT_GT(first.size(), 20);
    EXPECT_EQ(first, "'" + pasted.left(first.size() - 1));
    EXPECT_TRUE(byKey.text.endsWith("' (32.769 Zeichen) ist kein gültiger Integerwert."))
        << byKey.text.right(60).toStdString();

    const BoxSeen byMouse =
        ClickAndCloseBox(form.Button1, [](forms::ErrorBox& box) { QTest::mouseClick(box.OkButton(), Qt::LeftButton); });
    ASSERT_TRUE(byMouse.opened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form.Edit1->text(), pasted);
    EXPECT_EQ(form.Edit3->text(), "ackermann(n,m)");
}

// A number may be any length: leading zeros are no reason to cut it, and a
// cut one would be another number (QLineEdit keeps 32,767 characters unless
// told otherwise, and A(0, 0) = 1 came out instead of A(0, 5) = 6).
TEST_F(HostileText, ALongPastedNumberIsTakenWhole) {
    struct Case {
        const char* what;
        qsizetype zeros;
    };
    for (const Case& paste : {Case{"40,001 characters", 40000}, Case{"10 MB", (qsizetype{10} << 20) - 1}}) {
        SCOPED_TRACE(paste.what);
        const QString number = QString(paste.zeros, QLatin1Char('0')) + "5";
        form.Edit1->setText("0");
        QApplication::clipboard()->setText(number);
        form.Edit2->setFocus(Qt::TabFocusReason); // selects the old text, which the paste replaces
        QTest::keyClick(form.Edit2, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(form.Edit2->text().size(), number.size());
        EXPECT_TRUE(form.Edit2->text() == number);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.Edit3->text() == "6"; }, 5000))
            << "A(0, 5) gave " << form.Edit3->text().toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "an error box is open";
    }
}

TEST_F(HostileText, FormatsMarkupControlAndDirectionCharactersAreShownAsTyped) {
    const std::vector<QString> texts = {
        "%s",
        "%1 %2 %n %d %%",
        "'\"'",
        "<b>fett</b>",
        "&amp; &lt;",
        "a\tb",
        QString("\u200F12\u202E34"),
        QString("x") + QChar(0x0007) + "y",
        "\\n",
        "{}",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        form.Edit4->setText(text);
        const BoxSeen seen =
            ClickAndCloseBox(form.Button3, [](forms::ErrorBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.text, "'" + form.Edit4->text() + "' ist kein gültiger Integerwert.");
        EXPECT_TRUE(seen.okVisible);
        // No pass converts successfully, so nothing may be written to the result field.
        EXPECT_EQ(form.Edit5->text(), "q");
    }
    // And the window goes on working.
    form.Edit4->setText("10");
    // Hofstadter's sequence starts 1, 1, 2, 3, 3, 4, 5, 5, 6, 6, so its tenth member is 6.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    EXPECT_EQ(form.Edit5->text(), "6");
}

} // namespace
