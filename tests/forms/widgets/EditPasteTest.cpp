// SPDX-License-Identifier: MIT
#include "forms/widgets/TControls.h"
#include "tests/support/ErrorRecorder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

// Checks how much text an edit field holds and what it does with a paste that would exceed that.
// Every way of pasting is a function in one table and every amount of text a row in another, and
// the main test runs each way against each row on a new field. It prepares the text and the
// selection, starts recording errors and only then pastes. A paste that fits must go in whole and
// without an error; any other must leave the field as it was and produce exactly one message.
TEST(EditLength, HoldsAsManyCharactersAsAnIntCounts) {
    forms::TEdit edit;
    EXPECT_EQ(edit.maxLength(), INT_MAX);
}

// Pastes `text` into the field the way `paste` does.
struct PasteWay {
    const char* what;
    std::function<void(forms::TEdit&, const QString&)> paste;
    // A drop goes in where it falls, beside the selection; the others replace it.
    bool isDrop = false;
};

// The standard context menu's "Einfügen", chosen once the menu is open.
void PasteFromTheMenu(forms::TEdit& edit) {
    // Stays false when the menu has no matching entry, so the check at the end catches a paste
    // that did not happen.
    bool chosen = false;
    // The menu opens inside the event's handling; it is looked for until it is there.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Returning leaves the timer running, so the search is repeated 5 ms later.
        if (menu == nullptr || !menu->isVisible()) return;
        look.stop();
        for (QAction* action : menu->actions()) {
            // The text may carry its shortcut behind a tab, which section() cuts off. Comparing
            // with Qt's own translation finds the entry in whichever language is installed.
            if (action->text().section(QLatin1Char('\t'), 0, 0) == QCoreApplication::translate("QLineEdit", "&Paste")) {
                action->trigger();
                chosen = true;
            }
        }
        menu->close();
    });
    look.start(5);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&edit, &event);
    EXPECT_TRUE(chosen) << "the menu has no paste";
}

const std::vector<PasteWay> kPasteWays = {
    {"Ctrl+V",
     [](forms::TEdit& edit, const QString& text) {
         QApplication::clipboard()->setText(text);
         QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
     }},
    {"Shift+Insert",
     [](forms::TEdit& edit, const QString& text) {
         QApplication::clipboard()->setText(text);
         QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
     }},
    {"the context menu",
     [](forms::TEdit& edit, const QString& text) {
         QApplication::clipboard()->setText(text);
         PasteFromTheMenu(edit);
     }},
    {"a drop",
     [](forms::TEdit& edit, const QString& text) {
         // The events only point to this data, so it has to live until both have been handled.
         QMimeData data;
         data.setText(text);
         const QPoint at(5, 5);
         // The order is that of a real drag: it enters the widget first and drops afterwards.
         QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&edit, &enter);
         QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&edit, &drop);
     },
     true},
};

// A field that holds ten characters stands for one that holds INT_MAX: a
// paste of more than two thousand million characters is not made in a test.
TEST(EditPaste, APasteTheFieldCannotHoldIsRefusedAndSaidNeverCut) {
    struct Case {
        const char* what;
        QString before;
        bool selectAll;
        QString pasted;
        bool fits;
        bool fitsAsDrop;
    };
    // With a limit of ten, 3 + 7 just fits and 3 + 8 does not. Replacing ten selected characters
    // by ten fits too, but the same text dropped beside them would make twenty, so that row
    // differs between fits and fitsAsDrop.
    const std::vector<Case> cases = {
        {"exactly full", "abc", false, "1234567", true, true},
        {"one too many", "abc", false, "12345678", false, false},
        {"far too many", "", false, QString(100000, QLatin1Char('7')), false, false},
        {"replacing the selection", "abcdefghij", true, "0123456789", true, false},
        {"longer than the field alone", "", true, "0123456789x", false, false},
    };
    for (const PasteWay& way : kPasteWays) {
        for (const Case& paste : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + paste.what);
            forms::TEdit edit;
            edit.setMaxLength(10);
            edit.setText(paste.before);
            edit.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
            edit.setFocus();
            if (paste.selectAll) {
                edit.selectAll();
            } else {
                // Puts the cursor at the end without selecting anything, so a paste is appended to
                // the text.
                edit.end(false);
            }
            const ErrorRecorder errors;
            // Asked before the paste, since afterwards the same point may lie at another position
            // in the changed text.
            const int dropPosition = edit.cursorPositionAt(QPoint(5, 5));
            way.paste(edit, paste.pasted);
            if (way.isDrop ? paste.fitsAsDrop : paste.fits) {
                // For "abc" and "1234567" a key or the menu gives "abc1234567", while a drop
                // inserts the digits wherever the point fell.
                const QString expected = way.isDrop        ? QString(paste.before).insert(dropPosition, paste.pasted)
                                         : paste.selectAll ? paste.pasted
                                                           : paste.before + paste.pasted;
                EXPECT_EQ(edit.text(), expected);
                EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('|').toStdString();
            } else {
                EXPECT_EQ(edit.text(), paste.before) << "the paste went in, cut or whole";
                // Fatal on purpose: front() below needs a message to be there.
                ASSERT_EQ(errors.messages.size(), 1);
                const QString& message = errors.messages.front();
                // The count appears with German digit grouping, so 100000 characters read as
                // "100.000 Zeichen".
                EXPECT_TRUE(message.contains(QLocale(QLocale::German).toString(paste.pasted.size()) + " Zeichen"))
                    << message.toStdString();
                EXPECT_TRUE(message.contains("höchstens 10 Zeichen")) << message.toStdString();
            }
        }
    }
}

} // namespace
