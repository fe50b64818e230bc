// SPDX-License-Identifier: MIT
// A field's own entries below its standard context menu.
#include "forms/widgets/TControls.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The menu's entries as it shows them, "-" for a separator and a "(aus)"
// after a disabled one; the menu opened by `open`.
QStringList MenuOf(forms::TEdit& edit, const std::function<void()>& open) {
    QStringList seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) return;
        look.stop();
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                seen << QStringLiteral("-");
            } else {
                seen << action->text().section(QLatin1Char('\t'), 0, 0) +
                            (action->isEnabled() ? QString() : QStringLiteral(" (aus)"));
            }
        }
        menu->close();
    });
    look.start(5);
    edit.setFocus();
    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !look.isActive(); }, 2000)) << "the menu opened";
    return seen;
}

void ByMenuKey(forms::TEdit& edit) {
    // What the platform sends the focused widget for the Menu key.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&edit, &event);
}

TEST(EditMenu, AnAddedActionFollowsTheStandardEntriesAfterASeparatorEnabledAsItIs) {
    forms::TEdit edit;
    edit.setText(QStringLiteral("125"));
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    const QStringList standard = MenuOf(edit, [&] { ByMenuKey(edit); });
    ASSERT_GE(standard.size(), 5) << "Qt's own edit menu";
    EXPECT_NE(standard.back(), "-");

    QAction first(QStringLiteral("Aufrufe anzeigen …"));
    auto second = std::make_unique<QAction>(QStringLiteral("Zweite"));
    second->setEnabled(false);
    edit.AddContextAction(&first);
    edit.AddContextAction(second.get());
    edit.AddContextAction(&first); // once is enough
    EXPECT_EQ(MenuOf(edit, [&] { ByMenuKey(edit); }),
              standard + QStringList({"-", "Aufrufe anzeigen …", "Zweite (aus)"}));

    // Shift+F10 opens the same menu; a deleted action is left out.
    second.reset();
    first.setEnabled(false);
    EXPECT_EQ(MenuOf(edit, [&] { QTest::keyClick(&edit, Qt::Key_F10, Qt::ShiftModifier); }),
              standard + QStringList({"-", "Aufrufe anzeigen … (aus)"}));

    // Chosen, the action triggers.
    bool triggered = false;
    first.setEnabled(true);
    QObject::connect(&first, &QAction::triggered, [&] { triggered = true; });
    QTimer choose;
    QObject::connect(&choose, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) return;
        choose.stop();
        menu->actions().back()->trigger();
        menu->close();
    });
    choose.start(5);
    ByMenuKey(edit);
    EXPECT_TRUE(triggered);
}

} // namespace
