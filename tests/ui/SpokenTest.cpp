// SPDX-License-Identifier: MIT
// What a screen reader is told while the user works: the results, the start
// and cancel of a long calculation, the progress bar's value at a pace a
// listener can bear, the fields' text as one run, the panels as groups. The
// offscreen platform has no accessibility bus, so this reads what the
// interfaces say; screen_reader_e2e.py hears what Orca makes of it.

#include "tests/support/ErrorRecorder.h"
#include "tests/ui/ShownForm.h"
#include "ui/Calculate.h"
#include "ui/Unit1.h"

#include "calc/CancelToken.h"
#include "calc/Errors.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The recorder belongs to the derived fixture, so it exists before SetUp builds and shows the
// window, and it is destroyed before the base's form.
class Spoken : public ShownForm {
protected:
    // What the window's notification last told, if it has told anything.
    QString Announced() const {
        // Only direct children of the window are searched, and the notification is known by its
        // accessible role, not by an object name. A child without an accessible interface gives
        // null and is passed over. Without a notification the result is a null string, which
        // compares equal to "".
        for (QObject* child : form->children()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
            if (iface != nullptr && iface->role() == QAccessible::Notification) return iface->text(QAccessible::Name);
        }
        return QString();
    }

    ErrorRecorder errors;
};

TEST_F(Spoken, AResultIsAnnouncedWithoutMovingTheFocusAFailureIsNot) {
    struct Case {
        const char* what;
        std::vector<std::pair<forms::TEdit*, const char*>> typed;
        forms::TButton* button;
        QString announced; // empty: nothing
    };
    // A row types only into the fields it names and the others keep their text, so the order
    // counts: in the fourth row Edit2 still holds "-5". The second row shows that the announcement
    // gives the parsed number, not the typed text: "$0" is told as 0.
    const std::vector<Case> table = {
        {"A(3, 4)", {{form->Edit1, "3"}, {form->Edit2, "4"}}, form->Button1, "Ergebnis A(3, 4) = 125"},
        {"A(0, -5) from hexadecimal",
         {{form->Edit1, "$0"}, {form->Edit2, "-5"}},
         form->Button1,
         "Ergebnis A(0, -5) = -4"},
        {"Q(10)", {{form->Edit4, "10"}}, form->Button3, "Ergebnis Q(10) = 6"},
        {"text that is no number", {{form->Edit1, "n"}}, form->Button1, ""},
        {"a stack overflow", {{form->Edit1, "-1"}, {form->Edit2, "3"}}, form->Button1, ""},
    };
    for (const auto& [what, typed, button, announced] : table) {
        SCOPED_TRACE(what);
        for (const auto& [field, text] : typed) field->setText(QString::fromUtf8(text));
        button->setFocus();
        // A failing row is compared with the announcement before it: after Q(10) both failures
        // must leave "Ergebnis Q(10) = 6" standing.
        const QString before = Announced();
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(Announced(), announced.isEmpty() ? before : announced);
        EXPECT_EQ(QApplication::focusWidget(), button);
    }
    EXPECT_EQ(errors.messages.size(), 2);
}

// Runs until cancelled, its calls rising with the time: a percent or more
// every tick of the band.
ui::Calculation Endless(std::atomic<std::uint64_t>& done) {
    // Each round adds 500,000 of 1,000,000,000, and the adding stops at 990,000,000, after 1980
    // rounds of at least a millisecond. So the figure climbs for about two seconds or longer and
    // never reaches the total.
    constexpr std::uint64_t kTotal = 1'000'000'000;
    return {[&done](const calc::CancelToken& cancel) -> calc::Integer {
                // The limit ends the test when no cancel arrives. Both ways out of the loop lead
                // to the throw, so no result is ever returned.
                const auto giveUp = std::chrono::steady_clock::now() + 20s;
                while (!cancel.Requested() && std::chrono::steady_clock::now() < giveUp) {
                    if (done < kTotal - kTotal / 100) done += kTotal / 2000;
                    std::this_thread::sleep_for(1ms);
                }
                throw calc::ECancelled();
            },
            ui::ProgressSource{[&done](std::uint64_t) { return done.load(); }, ui::CallFigure::Exact(kTotal), 10}};
}

TEST_F(Spoken, ALongCalculationIsAnnouncedAtItsStartAndAtItsCancelAndItsBarTellsItsValueAtMostOnceASecond) {
    struct Seen {
        qint64 milliseconds;
        QString announced;
        int value; // what assistive technology reads
        int steps; // what the bar shows
    };
    std::vector<Seen> seen;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    // Timers fire only while this thread processes events, and until Calculate returns nothing but
    // Calculate can do that, so these samples show the window during the calculation.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // A value of -1 marks a sample taken while there is no bar; the comparison below skips it.
        const auto* bar = form->findChild<QProgressBar*>("ProgressBar");
        seen.push_back(
            {clock.elapsed(), Announced(), bar ? bar->value() : -1, bar ? bar->property("steps").toInt() : -1});
    });
    sampler.start(5);
    QTimer::singleShot(3500, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    std::atomic<std::uint64_t> done{0};
    EXPECT_THROW(ui::Calculate(*form->Edit5, "Q(60)", Endless(done)), calc::ECancelled);
    // Taken after Calculate has thrown, so the cancel is recorded even if no tick of the sampler
    // followed its announcement.
    seen.push_back({clock.elapsed(), Announced(), -1, -1});

    QStringList told;
    // Equal neighbours collapse into one entry, so two entries mean one start, one cancel and
    // nothing told between them.
    for (const Seen& s : seen) {
        if (!s.announced.isEmpty() && (told.isEmpty() || told.back() != s.announced)) told << s.announced;
    }
    ASSERT_EQ(told.size(), 2) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].startsWith("Berechnung läuft, noch ")) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith("; Esc bricht ab")) << told[0].toStdString();
    EXPECT_EQ(told[1], "Berechnung abgebrochen");
    EXPECT_EQ(form->Edit5->text(), "q") << "a cancelled calculation writes no result";

    // The bar moves at every tick, while the value a screen reader hears of
    // changes in whole percent and at most once a second.
    std::vector<const Seen*> valueChanges;
    int stepChanges = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].value < 0 || seen[i - 1].value < 0) continue;
        if (seen[i].value != seen[i - 1].value) valueChanges.push_back(&seen[i]);
        if (seen[i].steps != seen[i - 1].steps) ++stepChanges;
    }
    // With fewer than two changes the loop over their distances would check nothing.
    ASSERT_GE(valueChanges.size(), 2u) << "the value moved while the calculation ran";
    EXPECT_GT(stepChanges, static_cast<int>(valueChanges.size()) * 2) << "the bar itself moves more often";
    for (std::size_t i = 1; i < valueChanges.size(); ++i) {
        SCOPED_TRACE(i);
        // The sampler sees a change up to one sample late.
        EXPECT_GE(valueChanges[i]->milliseconds - valueChanges[i - 1]->milliseconds, 1000 - 10);
    }
}

// Where a calculation stands is told when asked, as Orca's "where am I" asks
// the focused control for its description, and never announced: the
// control's own description, whose change would be an event on the bus,
// stays as it is. (Which events reach the bus, the busy state's as the
// calculation starts and ends among them, only an end-to-end test can hear:
// the offscreen platform sends none.)
TEST_F(Spoken, WhileACalculationRunsTheFocusedControlTellsWhereItStandsWhenAskedAndTheWindowIsBusy) {
    struct Seen {
        qint64 milliseconds;
        QString asked; // the focused control's description, as a reader asks it
        QString own;   // its description as the window holds it
        bool busy;
    };
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, form->Button1);
    const QString designed = focused->accessibleDescription();
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(focused);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_FALSE(window->state().busy);

    std::vector<Seen> seen;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        seen.push_back({clock.elapsed(), control->text(QAccessible::Description), focused->accessibleDescription(),
                        window->state().busy != 0});
    });
    sampler.start(5);
    QTimer::singleShot(3500, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    std::atomic<std::uint64_t> done{0};
    EXPECT_THROW(ui::Calculate(*form->Edit5, "Q(60)", Endless(done)), calc::ECancelled);

    std::vector<const Seen*> changes;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.own, designed);
        if (s.asked == designed) continue;
        EXPECT_TRUE(s.busy) << "busy while it tells where the calculation stands";
        if (changes.empty() || changes.back()->asked != s.asked) changes.push_back(&s);
    }
    ASSERT_GE(changes.size(), 3u) << "it told where the calculation stood, and that changed";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i]->asked.toStdString());
        EXPECT_TRUE(changes[i]->asked.startsWith("Berechnung läuft: "));
        EXPECT_TRUE(changes[i]->asked.endsWith(" %; Esc bricht ab") || changes[i]->asked.contains(" %, noch "));
        EXPECT_TRUE(changes[i]->asked.endsWith("; Esc bricht ab"));
        // At most once a second; the sampler sees a change up to one sample late.
        if (i >= 1) {
            EXPECT_GE(changes[i]->milliseconds - changes[i - 1]->milliseconds, 1000 - 10);
        }
    }
    EXPECT_EQ(control->text(QAccessible::Description), designed) << "restored afterwards";
    EXPECT_FALSE(window->state().busy);
}

TEST_F(Spoken, TextFieldsTellTheirWholeTextAsOneRunOfAttributes) {
    for (const char* text : {"125", "3", "abc", "-2147483648", ""}) {
        SCOPED_TRACE(text);
        form->Edit1->setText(QString::fromUtf8(text));
        QAccessibleTextInterface* textInterface = QAccessible::queryAccessibleInterface(form->Edit1)->textInterface();
        ASSERT_NE(textInterface, nullptr);
        const int count = textInterface->characterCount();
        EXPECT_EQ(textInterface->text(0, count), QString::fromUtf8(text));
        // The position behind the last character counts too: "125" is asked at 0, 1, 2 and 3 and
        // must answer 0 to 3 each time; the empty text is asked once and must answer 0 to 0.
        for (int offset = 0; offset <= count; ++offset) {
            // No expected value is -2, so a call that leaves start or end unset fails.
            int start = -2;
            int end = -2;
            textInterface->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << "at " << offset;
            EXPECT_EQ(end, count) << "at " << offset;
        }
    }
}

TEST_F(Spoken, EachPanelIsAGroupNamedByItsHeadingAndNothingMoves) {
    const std::vector<std::pair<QString, std::vector<QWidget*>>> panels = {
        {"Ackermann-Funktion", {form->Label1, form->Edit1, form->Edit2, form->Button1, form->Button2, form->Edit3}},
        {"Hofstadter-Folge", {form->Label2, form->Edit4, form->Button3, form->Button4, form->Edit5}},
    };
    // The parent widget that the fields share stands above both groups. A group is a level of the
    // accessible tree only; the check of parentWidget() below shows that the widgets were not
    // moved under it.
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(form->Edit1->parentWidget());
    ASSERT_NE(client, nullptr);
    for (const auto& [name, members] : panels) {
        SCOPED_TRACE(name.toStdString());
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(members.front())->parent();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), name);
        EXPECT_EQ(group->parent()->object(), client->object());
        EXPECT_GE(client->indexOfChild(group), 0);
        ASSERT_EQ(group->childCount(), static_cast<int>(members.size()));
        // The links are checked from parent to child and back, and the order of the members is the
        // order in which the children must be reported.
        for (std::size_t i = 0; i < members.size(); ++i) {
            SCOPED_TRACE(members[i]->objectName().toStdString());
            QAccessibleInterface* member = QAccessible::queryAccessibleInterface(members[i]);
            EXPECT_EQ(group->child(static_cast<int>(i)), member);
            EXPECT_EQ(group->indexOfChild(member), static_cast<int>(i));
            EXPECT_EQ(member->parent(), group);
            EXPECT_TRUE(group->rect().contains(member->rect()));
            EXPECT_EQ(members[i]->parentWidget(), form->Edit1->parentWidget()) << "the widgets stay where they were";
        }
    }
}

} // namespace
