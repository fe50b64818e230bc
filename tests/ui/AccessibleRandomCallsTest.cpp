// SPDX-License-Identifier: MIT
// What a program on the accessibility bus can do to the window, in process:
// a few thousand calls of the text, editable text, value, action and
// component questions of every accessible object of the window and of an
// error box over it, with
// arguments drawn from a fixed seed, then a click on Berechnen, which must
// still compute. Every call must return (HangGuard ends the test program
// otherwise).

#include "forms/accessible/AccessibleText.h"
#include "forms/dialogs/ErrorBox.h"
#include "forms/widgets/ProgressBand.h"
#include "tests/support/ErrorRecorder.h"
#include "tests/support/HangGuard.h"
#include "tests/ui/ShownForm.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

void Collect(QAccessibleInterface* iface, std::vector<QAccessibleInterface*>& all, std::set<QObject*>& seen) {
    if (iface == nullptr || !iface->isValid() || !seen.insert(iface->object()).second) return;
    all.push_back(iface);
    for (int i = 0; i < iface->childCount(); ++i) Collect(iface->child(i), all, seen);
}

class RandomCalls {
public:
    explicit RandomCalls(unsigned seed) : random_(seed) {}

    // Offsets and counts: mostly near a text's ends, sometimes anything.
    int Offset() {
        switch (Below(6)) {
        case 0:
            return INT_MIN;
        case 1:
            return INT_MAX;
        case 2:
            return -1 - Below(3);
        default:
            return Below(40);
        }
    }
    QString Text() {
        static const QString pieces[] = {"", "7", "-", "$", "2A", " ", "0x", "😀", "\u0301", "٤", "ש", "\n", "a-b"};
        QString text;
        for (int n = Below(4); n > 0; --n) text += pieces[Below(std::size(pieces))];
        return text;
    }
    QPoint Point(const QRect& near) {
        if (Below(4) == 0) return {Offset(), Offset()};
        return near.center() + QPoint(Below(200) - 100, Below(100) - 50);
    }
    int Below(std::size_t bound) {
        return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_));
    }

private:
    std::mt19937 random_;
};

// A calculation started here would outlast the call that started it, and
// one with drawn arguments could run for years or end in an error box: the
// buttons that compute are pressed by the mouse at the end instead.
bool Computes(QAccessibleInterface* iface, const TForm1& form) {
    return iface->object() == form.Button1 || iface->object() == form.Button3;
}

void CallOnce(QAccessibleInterface* iface, RandomCalls& draw, const TForm1& form) {
    const QRect rect = iface->rect();
    switch (draw.Below(6)) {
    case 0: { // component
        iface->childAt(draw.Point(rect).x(), draw.Point(rect).y());
        iface->child(draw.Offset());
        iface->text(static_cast<QAccessible::Text>(draw.Below(8)));
        (void)iface->state();
        iface->relations(QAccessible::AllRelations);
        if (QAccessibleInterface* parent = iface->parent()) parent->indexOfChild(iface);
        break;
    }
    case 1:
    case 2: { // text
        QAccessibleTextInterface* text = iface->textInterface();
        if (text == nullptr) break;
        int start = 0;
        int end = 0;
        const auto boundary = static_cast<QAccessible::TextBoundaryType>(draw.Below(6));
        switch (draw.Below(12)) {
        case 0:
            text->textAtOffset(draw.Offset(), boundary, &start, &end);
            break;
        case 1:
            text->textBeforeOffset(draw.Offset(), boundary, &start, &end);
            break;
        case 2:
            text->textAfterOffset(draw.Offset(), boundary, &start, &end);
            break;
        case 3:
            text->characterRect(draw.Offset());
            break;
        case 4:
            text->offsetAtPoint(draw.Point(rect));
            break;
        case 5:
            text->selection(draw.Offset(), &start, &end);
            break;
        case 6:
            text->setSelection(draw.Below(2), draw.Offset(), draw.Offset());
            break;
        case 7:
            text->setCursorPosition(draw.Offset());
            break;
        case 8:
            text->scrollToSubstring(draw.Offset(), draw.Offset());
            break;
        case 9:
            text->text(draw.Offset(), draw.Offset());
            break;
        case 10:
            text->attributes(draw.Offset(), &start, &end);
            break;
        default:
            text->addSelection(draw.Offset(), draw.Offset());
            text->removeSelection(draw.Offset());
            break;
        }
        break;
    }
    case 3: { // editable text
        QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
        if (editable == nullptr) break;
        switch (draw.Below(4)) {
        case 0:
            editable->insertText(draw.Offset(), draw.Text());
            break;
        case 1:
            editable->deleteText(draw.Offset(), draw.Offset());
            break;
        case 2:
            editable->replaceText(draw.Offset(), draw.Offset(), draw.Text());
            break;
        default:
            iface->setText(QAccessible::Value, draw.Text());
            break;
        }
        break;
    }
    case 4: { // value
        QAccessibleValueInterface* value = iface->valueInterface();
        if (value == nullptr) break;
        (void)value->currentValue();
        (void)value->minimumValue();
        (void)value->maximumValue();
        (void)value->minimumStepSize();
        value->setCurrentValue(draw.Offset());
        break;
    }
    default: { // action
        QAccessibleActionInterface* action = iface->actionInterface();
        if (action == nullptr) break;
        QStringList names = action->actionNames();
        names << "kein Name" << QString();
        const QString name = names.at(draw.Below(static_cast<std::size_t>(names.size())));
        action->localizedActionName(name);
        action->localizedActionDescription(name);
        action->keyBindingsForAction(name);
        if (!Computes(iface, form) || (name != QAccessibleActionInterface::pressAction() &&
                                       name != QAccessibleActionInterface::showMenuAction())) {
            action->doAction(name);
        }
        break;
    }
    }
}

class AccessibleRandomCalls : public ShownForm {
protected:
    ErrorRecorder errors;
};

TEST_F(AccessibleRandomCalls, AfterThousandsOfCallsWithDrawnArgumentsTheWindowStillComputes) {
    // The band's bar and line are objects a reader finds during a calculation.
    forms::ProgressBand band(*form->Edit3, "Fortschritt");
    band.Show(0.45, "45 %, noch etwa 30 s", "Berechnung läuft");
    std::vector<QAccessibleInterface*> all;
    std::set<QObject*> seen;
    Collect(QAccessible::queryAccessibleInterface(form.get()), all, seen);
    ASSERT_GE(all.size(), 14u); // the window, its client, two panels, eleven controls, the band

    // No text of theirs reaches Qt's default answers for its items.
    const auto expectOurTexts = [](const std::vector<QAccessibleInterface*>& objects) {
        for (QAccessibleInterface* iface : objects) {
            if (QAccessibleTextInterface* text = iface->textInterface()) {
                EXPECT_NE(dynamic_cast<forms::BoundedTextInterface*>(text), nullptr)
                    << iface->object()->metaObject()->className() << " " << iface->object()->objectName().toStdString();
            }
        }
    };
    expectOurTexts(all);

    HangGuard guard;
    RandomCalls draw(20270103);
    const auto callMany = [&](const std::vector<QAccessibleInterface*>& objects, int calls) {
        for (int call = 0; call < calls; ++call) {
            QAccessibleInterface* iface = objects[static_cast<std::size_t>(draw.Below(objects.size()))];
            ASSERT_TRUE(iface->isValid());
            guard.Run("call " + std::to_string(call) + " on " + iface->object()->metaObject()->className() + " " +
                          iface->object()->objectName().toStdString(),
                      [&] { CallOnce(iface, draw, *form); });
            // A press of Neu and the like runs from the event loop, as a click by key does.
            if (call % 100 == 0) QTest::qWait(1);
        }
    };
    callMany(all, 4000);
    {
        // The error box over the window: its message, icon, button and frame.
        forms::ErrorBox box(QStringLiteral("ackermann-und-hofstadter"),
                            QStringLiteral("'$2A' ist kein gültiger Integerwert"), form.get());
        box.show();
        std::vector<QAccessibleInterface*> inBox;
        Collect(QAccessible::queryAccessibleInterface(&box), inBox, seen);
        ASSERT_GE(inBox.size(), 4u);
        expectOurTexts(inBox);
        callMany(inBox, 1000);
    }
    QTest::qWait(200);
    std::cout << "slowest call: " << std::chrono::duration_cast<std::chrono::microseconds>(guard.Slowest()).count()
              << " µs, " << guard.SlowestCall() << '\n';

    errors.messages.clear();
    form->Edit1->setText("2");
    form->Edit2->setText("3");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->Edit3->text(), "9");
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(", ").toStdString();
}

} // namespace
