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
    const QString pasted(32767, QLatin1Char('9'));
    QApplication::clipboard()->setText(pasted + "9a"); // more than the field takes
    form.Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form.Edit1->text(), pasted) << "a field holds up to 32,767 characters";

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
    EXPECT_TRUE(byKey.text.endsWith("' ist kein gültiger Integerwert."));

    const BoxSeen byMouse =
        ClickAndCloseBox(form.Button1, [](forms::ErrorBox& box) { QTest::mouseClick(box.OkButton(), Qt::LeftButton); });
    ASSERT_TRUE(byMouse.opened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form.Edit1->text(), pasted);
    EXPECT_EQ(form.Edit3->text(), "ackermann(n,m)");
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
        EXPECT_EQ(form.Edit5->text(), "q");
    }
    // And the window goes on working.
    form.Edit4->setText("10");
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    EXPECT_EQ(form.Edit5->text(), "6");
}

} // namespace
