// SPDX-License-Identifier: MIT
// The window while a calculation shows its progress and afterwards, with a
// calculation of the test's own whose count of calls the test steers.

#include "tests/support/ErrorRecorder.h"
#include "tests/ui/ShownForm.h"
#include "ui/Compute.h"
#include "ui/Unit1.h"

#include "calc/CancelToken.h"
#include "calc/Errors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using forms::TEdit;
using namespace std::chrono_literals;

// Everything a person sees of the window at rest.
struct Resting {
    // One control's look, copied by value so that it can still be compared after the window has
    // changed. The defaulted comparison covers every member, so a field added here is checked at
    // once in all tests that compare looks.
    struct Control {
        QString name;
        QRect geometry;
        QString text;
        QFont font;
        bool visible;
        bool operator==(const Control&) const = default;
    };
    std::vector<Control> controls;
    QSize windowSize;
    QSize clientSize;
    bool horizontalBar;
    bool verticalBar;
    // Pointers, not copies: two looks are equal only if the very same widgets are visible on the
    // viewport in the same order. A band left behind after a calculation would therefore show up
    // as an extra entry.
    std::vector<QWidget*> onTheViewport;
    bool operator==(const Resting&) const = default;
};

// GoogleTest finds this overload through the argument's type and uses it when a comparison fails.
// Without it the message would show the raw bytes of the struct.
void PrintTo(const Resting::Control& control, std::ostream* out) {
    const QRect& g = control.geometry;
    *out << control.name.toStdString() << " at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
         << " \"" << control.text.toStdString() << "\" " << control.font.toString().toStdString()
         << (control.visible ? "" : " hidden");
}

void PrintTo(const Resting& look, std::ostream* out) {
    for (const auto& control : look.controls) {
        PrintTo(control, out);
        *out << "; ";
    }
    *out << "window " << look.windowSize.width() << "x" << look.windowSize.height() << ", client "
         << look.clientSize.width() << "x" << look.clientSize.height() << ", scroll bars " << look.horizontalBar
         << look.verticalBar << ", " << look.onTheViewport.size() << " shown on the viewport";
}

// Takes the snapshot that the tests compare before, during and after a calculation. The order of
// the controls below matters: a test picks Edit3 by index 3 and Edit5 by index 10, so a control
// put in before them shifts those indexes.
Resting Look(const TForm1& form) {
    Resting look;
    const std::vector<QWidget*> controls = {form.Button1, form.Edit1,   form.Edit2,  form.Edit3,
                                            form.Button2, form.Label1,  form.Label2, form.Edit4,
                                            form.Button3, form.Button4, form.Edit5};
    for (QWidget* control : controls) {
        // The text is read as a property because the list mixes buttons, edits and labels, which
        // share no text() in QWidget.
        look.controls.push_back({control->objectName(), control->geometry(), control->property("text").toString(),
                                 control->font(), control->isVisible()});
    }
    look.windowSize = form.size();
    look.clientSize = form.Scroller()->widget()->size();
    look.horizontalBar = form.Scroller()->horizontalScrollBar()->isVisible();
    look.verticalBar = form.Scroller()->verticalScrollBar()->isVisible();
    // Only direct children count, so the controls nested inside the scrolled widget stay out of
    // this list.
    for (QWidget* child : form.Scroller()->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) look.onTheViewport.push_back(child);
    }
    return look;
}

// The fields of the progress line, over all its lines.
QStringList Fields(const QString& text) {
    QStringList fields;
    for (const QString& line : text.split(QLatin1Char('\n'))) fields += line.split(QStringLiteral(" | "));
    return fields;
}

// A calculation that counts its calls up to `total` and then returns 42,
// steered by the test: it stops short of the end until released, so that the
// test sees the band however slow the machine; it throws `failure` there
// instead when one is set, and stops with ECancelled when cancelled.
class SteeredCalculation {
public:
    explicit SteeredCalculation(std::uint64_t total) : total_(total) {}

    // The callbacks made here and in WithoutProgress capture `this`, so the SteeredCalculation
    // must outlive every Compute call that uses them. The last figure, 8191, comes back in the
    // cost text as the greatest depth.
    ui::Calculation WithProgress() {
        ui::Calculation calculation = WithoutProgress();
        calculation.progress =
            ui::ProgressSource{[this](std::uint64_t) { return done.load(); }, ui::CallFigure::Exact(total_), 8191};
        return calculation;
    }

    ui::Calculation WithoutProgress() {
        return {[this](const calc::CancelToken& cancel) { return Run(cancel); }, std::nullopt};
    }

    // Run changes `done` while the progress source reads it, and timer callbacks set `released`
    // while Run is looping, hence the atomics. `failure` is a plain function and has to be set
    // before the calculation starts.
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> released{false};
    std::function<void()> failure;

private:
    // Climbs in steps of a thousandth of the total to about nine tenths, then waits for
    // `released`. With 2,862,984,010 the limit is 2,576,685,609 and the step 2,862,984; 900 steps
    // end 9 short of it, so it takes 901, each followed by a sleep of at least 1 ms. The total
    // must be at least 1000, or the step would be zero and the count would stand still.
    calc::Integer Run(const calc::CancelToken& cancel) {
        // A limit for the whole run: if a test never releases or cancels, the loop ends after 20
        // seconds and the test fails instead of hanging.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        const std::uint64_t shortOfEnd = total_ - total_ / 10;
        while (!cancel.Requested() && std::chrono::steady_clock::now() < giveUp) {
            if (done < shortOfEnd) {
                done += total_ / 1000;
            } else if (released) {
                // Thrown before `done` is set to the total, so a failing run never counts as
                // complete.
                if (failure) failure();
                done = total_;
                return 42;
            }
            std::this_thread::sleep_for(1ms);
        }
        // Reached on a cancel request and also when the 20 seconds have run out, so both look the
        // same to the caller.
        throw calc::ECancelled();
    }

    std::uint64_t total_;
};

// What the band looked like at one moment.
struct Sample {
    // The rectangles are relative to the parent widget of the bar and of the line. The tests
    // compare them with positions mapped to the viewport.
    QRect bar;
    int value;
    QString accessibleName;
    QString line;
    QRect lineGeometry;
    Resting look;
};

class Progress : public ShownForm {
protected:
    void SetUp() override {
        ShownForm::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the code below would go on with a form that may not be ready.
        if (HasFatalFailure()) return;
        rest = Look(*form);
        edit3Designed = form->Edit3->accessibleDescription();
        edit5Designed = form->Edit5->accessibleDescription();
        // Later checks expect the designed description, then ". " and the cost, which presupposes
        // that there is a designed one.
        ASSERT_FALSE(edit3Designed.isEmpty());
    }

    // Looked up afresh on each call, because the band exists only while a calculation shows it. A
    // pointer kept from an earlier call could dangle; null means there is no band now.
    QProgressBar* Bar() const { return form->findChild<QProgressBar*>(); }
    QLabel* Line() const { return form->findChild<QLabel*>("ProgressLine"); }

    // Runs the calculation as a handler does, into `field`, while looking at
    // the band every few milliseconds; `whileShown(sample count)` may act on
    // what it saw. Returns the message of the error that ended it, if any.
    std::optional<std::string> Calculate(TEdit& field, const ui::Calculation& calculation,
                                         const std::function<void(std::size_t)>& whileShown) {
        QTimer sampler;
        sampler.setInterval(10);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            QProgressBar* bar = Bar();
            if (bar == nullptr || !bar->isVisible()) return;
            QLabel* line = Line();
            samples.push_back({bar->geometry(), bar->property("steps").toInt(), bar->accessibleName(),
                               line ? line->text() : QString(), line ? line->geometry() : QRect(), Look(*form)});
            whileShown(samples.size());
        });
        sampler.start();
        try {
            ui::ShowResult(field, ui::Compute(field, calculation));
        } catch (const base::Exception& error) {
            return error.Message();
        }
        return std::nullopt;
    }

    // Lets the calculation end once the band has shown a few times.
    std::function<void(std::size_t)> ReleaseAfterAFewUpdates(SteeredCalculation& calculation) {
        // Counts changes of the bar, not samples: values 0, 0, 5, 5, 12 give three and release the
        // calculation. The list is rebuilt from `samples` each time, so samples left over from an
        // earlier run would release the next one too early; tests that run twice clear them first.
        // The calculation is held by reference and must outlive the returned function.
        return [this, &calculation](std::size_t) {
            std::vector<int> values;
            for (const Sample& sample : samples) {
                if (values.empty() || values.back() != sample.value) values.push_back(sample.value);
            }
            if (values.size() >= 3) calculation.released = true;
        };
    }

    ErrorRecorder errors;
    Resting rest;
    std::vector<Sample> samples;
    QString edit3Designed, edit5Designed;
};

TEST_F(Progress, ShowsUnderTheResultFieldAdvancesAndGoesWithoutMovingAControl) {
    for (TEdit* field : {form->Edit3, form->Edit5}) {
        SCOPED_TRACE(field->objectName().toStdString());
        samples.clear();
        rest = Look(*form);
        SteeredCalculation calculation(2'862'984'010);
        EXPECT_EQ(Calculate(*field, calculation.WithProgress(), ReleaseAfterAFewUpdates(calculation)), std::nullopt);

        ASSERT_GE(samples.size(), 3u) << "the band showed while the calculation ran";
        const QRect fieldOnViewport(field->mapTo(form->Scroller()->viewport(), QPoint(0, 0)), field->size());
        const int viewportWidth = form->Scroller()->viewport()->width();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE(i);
            const Sample& sample = samples[i];
            EXPECT_EQ(sample.bar.left(), fieldOnViewport.left());
            EXPECT_EQ(sample.bar.width(), fieldOnViewport.width());
            EXPECT_GT(sample.bar.top(), fieldOnViewport.bottom()) << "below the field, not over it";
            EXPECT_GT(sample.lineGeometry.top(), sample.bar.bottom());
            EXPECT_GE(sample.lineGeometry.left(), 0);
            EXPECT_LE(sample.lineGeometry.right(), viewportWidth - 1) << "the line stays inside the window";
            EXPECT_EQ(sample.accessibleName, "Fortschritt der Berechnung");
            EXPECT_TRUE(Fields(sample.line).front().endsWith(" %")) << sample.line.toStdString();
            EXPECT_TRUE(sample.line.contains(" von 2,86 Mrd. Aufrufen") || sample.line.endsWith("…"))
                << sample.line.toStdString();
            // The eleven controls stay as they are while the band shows;
            // only the band is new on the viewport.
            EXPECT_EQ(sample.look.controls, rest.controls);
            EXPECT_EQ(sample.look.clientSize, rest.clientSize);
            EXPECT_EQ(sample.look.horizontalBar, rest.horizontalBar);
            EXPECT_EQ(sample.look.verticalBar, rest.verticalBar);
            if (i > 0) {
                EXPECT_GE(sample.value, samples[i - 1].value) << "the bar never goes back";
            }
        }
        EXPECT_GT(samples.back().value, samples.front().value) << "the bar advanced";
        // The line keeps its place while its figures change, inside the
        // field's panel and clear of the other one.
        QWidget* viewport = form->Scroller()->viewport();
        const int panelLeft = (field == form->Edit3 ? form->Label1 : form->Label2)->mapTo(viewport, QPoint()).x();
        const int otherLeft = form->Label2->mapTo(viewport, QPoint()).x();
        for (const Sample& sample : samples) {
            EXPECT_EQ(sample.lineGeometry.left(), samples.front().lineGeometry.left());
            EXPECT_GE(sample.lineGeometry.left(), panelLeft);
            if (field == form->Edit3) {
                EXPECT_LT(sample.lineGeometry.right(), otherLeft);
            }
        }

        EXPECT_EQ(Bar(), nullptr) << "the band is gone afterwards";
        EXPECT_EQ(Line(), nullptr);
        EXPECT_EQ(field->text(), "42");
        EXPECT_EQ(Look(*form), [&] {
            Resting expected = rest;
            expected.controls[field == form->Edit3 ? 3 : 10].text = "42";
            return expected;
        }());
    }
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(Progress, AfterSuccessTheFieldTellsWhatItCostUntilNeuClearsIt) {
    SteeredCalculation calculation(44'698'325);
    ASSERT_EQ(Calculate(*form->Edit3, calculation.WithProgress(), ReleaseAfterAFewUpdates(calculation)), std::nullopt);
    const QString cost = form->Edit3->toolTip();
    // Only the start and the unit are compared, because the time in between differs from run to
    // run.
    EXPECT_TRUE(cost.startsWith("44.698.325 Aufrufe, größte Tiefe 8.191, ")) << cost.toStdString();
    EXPECT_TRUE(cost.endsWith(" s")) << cost.toStdString();
    // A screen reader hears what the field is, then what its result cost.
    EXPECT_EQ(form->Edit3->accessibleDescription(), edit3Designed + ". " + cost);
    EXPECT_TRUE(form->Edit5->toolTip().isEmpty()) << "the other panel's field tells nothing";

    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(form->Edit3->text(), "");
    EXPECT_EQ(form->Edit3->toolTip(), "");
    EXPECT_EQ(form->Edit3->accessibleDescription(), edit3Designed);

    // The same for the Hofstadter panel, where the result field is Edit5.
    ui::ShowResult(*form->Edit5, {12, ui::Cost{ui::CallFigure::Exact(9'216'000), 29, 0.01}});
    EXPECT_EQ(form->Edit5->text(), "12");
    EXPECT_EQ(form->Edit5->toolTip(), "9.216.000 Aufrufe, größte Tiefe 29, 0,01 s");
    EXPECT_EQ(form->Edit5->accessibleDescription(), edit5Designed + ". " + form->Edit5->toolTip());
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_EQ(form->Edit5->toolTip(), "");
    EXPECT_EQ(form->Edit5->accessibleDescription(), edit5Designed);
}

TEST_F(Progress, CancelOrOverflowLeaveTheFieldAndItsCostAsTheyWere) {
    // Puts an earlier result and its cost in place first; with an empty field the test could not
    // tell "left alone" from "cleared".
    ui::ShowResult(*form->Edit3, {61, ui::Cost{ui::CallFigure::Exact(172'233), 63, 0.0}});
    const QString earlier = "172.233 Aufrufe, größte Tiefe 63, 0,00 s";
    ASSERT_EQ(form->Edit3->toolTip(), earlier);

    struct Case {
        const char* what;
        std::function<void(SteeredCalculation&, std::size_t)> whileShown;
        std::function<void()> failure;
        std::string message;
    };
    const std::vector<Case> table = {
        {"Escape",
         [](SteeredCalculation&, std::size_t shown) {
             // An equality, so the key is pressed once, at the second sample, when the band has
             // certainly been seen. It goes to whichever widget has the focus at that moment.
             if (shown == 2) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         },
         nullptr, calc::ECancelled().Message()},
        {"overflow", [](SteeredCalculation& calculation, std::size_t) { calculation.released = true; },
         [] { throw calc::EStackOverflow(); }, "Stack-Überlauf"},
    };
    for (const auto& [what, whileShown, failure, message] : table) {
        SCOPED_TRACE(what);
        samples.clear();
        SteeredCalculation calculation(2'862'984'010);
        calculation.failure = failure;
        EXPECT_EQ(Calculate(*form->Edit3, calculation.WithProgress(),
                            [&](std::size_t shown) { whileShown(calculation, shown); }),
                  message);
        EXPECT_FALSE(samples.empty()) << "the band showed before the end";
        EXPECT_EQ(Bar(), nullptr) << "and went with it";
        EXPECT_EQ(form->Edit3->text(), "61");
        EXPECT_EQ(form->Edit3->toolTip(), earlier);
        EXPECT_EQ(form->Edit3->accessibleDescription(), edit3Designed + ". " + earlier);
        // The busy cursor has to be taken back on the way out by exception as well, or the window
        // would look busy for good.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(Progress, NothingShowsWithoutAnExactCountAndNoCostIsTold) {
    ui::ShowResult(*form->Edit3, {61, ui::Cost{ui::CallFigure::Exact(172'233), 63, 0.0}});
    SteeredCalculation calculation(2'862'984'010);
    bool busySeen = false;
    // Fires after 300 ms, while the calculation still has steps to go: it needs at least 901
    // sleeps of 1 ms before it looks at `released`. The locals captured by reference are therefore
    // still alive, and the busy cursor is checked in the middle of the run.
    QTimer::singleShot(300, [&] {
        busySeen = QApplication::overrideCursor() != nullptr;
        calculation.released = true;
    });
    EXPECT_EQ(Calculate(*form->Edit3, calculation.WithoutProgress(), [](std::size_t) {}), std::nullopt);
    EXPECT_TRUE(busySeen) << "the calculation was a long one";
    EXPECT_TRUE(samples.empty()) << "no band without a real count of calls";
    EXPECT_EQ(form->Edit3->text(), "42");
    EXPECT_EQ(form->Edit3->toolTip(), "") << "an earlier calculation's cost is not this one's";
    EXPECT_EQ(form->Edit3->accessibleDescription(), edit3Designed);
}

TEST_F(Progress, AQuickCalculationShowsNoBandButTellsItsCost) {
    std::atomic<std::uint64_t> done{0};
    // Ends at once with all nine calls counted, so it is over before a band is due.
    ui::Calculation quick{[&](const calc::CancelToken&) {
                              done = 9;
                              return calc::Integer{61};
                          },
                          ui::ProgressSource{[&](std::uint64_t) { return done.load(); }, ui::CallFigure::Exact(9), 3}};
    bool bandSeen = false;
    QTimer watcher;
    // Once true, the flag stays true, so a band that appears for a single tick is not forgotten by
    // the next one.
    QObject::connect(&watcher, &QTimer::timeout, [&] { bandSeen = bandSeen || Bar() != nullptr; });
    watcher.start(1);
    ui::ShowResult(*form->Edit3, ui::Compute(*form->Edit3, quick));
    EXPECT_FALSE(bandSeen);
    EXPECT_EQ(Bar(), nullptr);
    EXPECT_EQ(form->Edit3->text(), "61");
    EXPECT_TRUE(form->Edit3->toolTip().startsWith("9 Aufrufe, größte Tiefe 3, 0,"))
        << form->Edit3->toolTip().toStdString();
}

// The calls done as a progress line tells them in its second field: "1,07 von
// 2,90 Mrd. Aufrufen", where the figure before "von" shares the total's unit
// unless it names its own.
double CallsDone(const QString& line) {
    const QStringList fields = Fields(line);
    if (fields.size() < 2) return -1;
    const QStringList words = fields[1].split(QLatin1Char(' '));
    const auto unit = [](const QString& word) {
        if (word == "Mio.") return 1e6;
        if (word == "Mrd.") return 1e9;
        if (word == "Bio.") return 1e12;
        return 1.0;
    };
    const qsizetype of = words.indexOf(QStringLiteral("von"));
    if (of < 1) return -1;
    const double figure =
        QString(words[0]).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    if (of == 2) return figure * unit(words[1]);
    return figure * (of + 2 < words.size() ? unit(words[of + 2]) : 1.0);
}

// The window's own calculations, with the counts their recursions make:
// the band tells the model's total and calls done that rise with the count.
TEST_F(Progress, TheRealCalculationsShowTheirCountedProgress) {
    struct Case {
        const char* what;
        TEdit* field;
        std::vector<std::pair<TEdit*, QString>> typed;
        forms::TButton* button;
        QString total;
    };
    const std::vector<Case> table = {
        {"A(4, 1)", form->Edit3, {{form->Edit1, "4"}, {form->Edit2, "1"}}, form->Button1, " von 2,86 Mrd. Aufrufen"},
        {"Q(60)", form->Edit5, {{form->Edit4, "60"}}, form->Button3, " von 17,2 Bio. Aufrufen"},
        // Past 64 bits: the calls done still follow the counted share.
        {"Q(100)", form->Edit5, {{form->Edit4, "100"}}, form->Button3, " von 3,94 · 10²¹ Aufrufen"},
    };
    for (const auto& [what, field, typed, button, total] : table) {
        SCOPED_TRACE(what);
        samples.clear();
        for (const auto& [edit, text] : typed) edit->setText(text);
        const QString before = field->text();
        std::vector<QString> lines;
        std::vector<QRect> places;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            QLabel* line = Line();
            if (line == nullptr || !line->isVisible()) return;
            places.push_back(line->geometry());
            if (lines.empty() || lines.back() != line->text()) lines.push_back(line->text());
            if (lines.size() == 3) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        sampler.start(20);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(lines.size(), 3u);
        std::vector<double> done;
        for (const QString& line : lines) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_NE(line.indexOf(total), -1);
            // The way out shows whole, not cut at the window's edge, also
            // under years of work.
            EXPECT_EQ(Fields(line).back(), "Esc bricht ab");
            done.push_back(CallsDone(line));
        }
        EXPECT_LT(done[0], done[2]) << "the calls done rise with the count";
        // Its left edge stays put in the field's panel while the figures change.
        QWidget* viewport = form->Scroller()->viewport();
        const int panelLeft = (field == form->Edit3 ? form->Label1 : form->Label2)->mapTo(viewport, QPoint()).x();
        for (const QRect& place : places) {
            EXPECT_EQ(place.left(), places.front().left());
            EXPECT_GE(place.left(), panelLeft);
            EXPECT_LE(place.right(), viewport->width() - 1);
            if (field == form->Edit3) {
                EXPECT_LT(place.right(), form->Label2->mapTo(viewport, QPoint()).x());
            }
        }
        EXPECT_EQ(field->text(), before) << "cancelled: the field keeps its text";
        EXPECT_TRUE(errors.messages.isEmpty());
    }
}

} // namespace

namespace {

// The window's own calculations at the resolutions a teacher may meet, from
// 96 to 192 dpi and at Qt's scales 1.5 and 2: the progress line keeps its
// place, its height and its lines for the whole run, each line within the
// label's width and the label within the window, and every field whole: the
// lines split at " | " give the five fields, each of its own kind.
TEST(ProgressLineAtEveryResolution, KeepsItsHeightAndBreaksOnlyBetweenFields) {
    struct Resolution {
        const char* what;
        int dpi;
        double scale;
    };
    const std::vector<Resolution> resolutions = {{"96 dpi", 96, 1.0},   {"120 dpi", 120, 1.0},  {"144 dpi", 144, 1.0},
                                                 {"192 dpi", 192, 1.0}, {"scale 1.5", 96, 1.5}, {"scale 2", 96, 2.0}};
    const QString raised = QString::fromUtf8("[⁰¹²³⁴⁵⁶⁷⁸⁹]+");
    const QString unit = QString::fromUtf8("(Mio\\.|Mrd\\.|Bio\\.|· 10") + raised + ")";
    const std::vector<QRegularExpression> kinds = {
        QRegularExpression(QString::fromUtf8("^([0-9]+ %|0,[0-9]{3,5} %|[1-9],[0-9]{2} · 10⁻") + raised + " %)$"),
        QRegularExpression("^[0-9.,]+( " + unit + ")? von [0-9.,]+ " + unit + " Aufrufen$"),
        QRegularExpression("^[0-9,]+ (s|min|h|Tage?)( [0-9]+ (s|min|h))? vergangen$"),
        QRegularExpression(
            QString::fromUtf8("^(Restzeit wird gemessen|noch weniger als 1 s|noch etwa ([0-9]+ (s|min|h|Tage?)"
                              "( [0-9]+ (s|min|h))?|[0-9.,]+ Jahre|[1-9],[0-9] · 10") +
            raised + " Jahre))$"),
        QRegularExpression("^Esc bricht ab$"),
    };
    const std::vector<bool> spare = {false, false, true, false, true};
    for (const auto& [resolution, dpi, scale] : resolutions) {
        SCOPED_TRACE(resolution);
        ErrorRecorder errors;
        const std::unique_ptr<TForm1> made = ShowAt(dpi, scale);
        TForm1& form = *made;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        struct Case {
            const char* what;
            std::vector<std::pair<TEdit*, QString>> typed;
            forms::TButton* button;
        };
        const std::vector<Case> table = {
            {"A(4, 1)", {{form.Edit1, "4"}, {form.Edit2, "1"}}, form.Button1},
            {"A(3, 14)", {{form.Edit1, "3"}, {form.Edit2, "14"}}, form.Button1},
            {"Q(60)", {{form.Edit4, "60"}}, form.Button3},
            {"Q(100)", {{form.Edit4, "100"}}, form.Button3},
            {"Q(20000)", {{form.Edit4, "20000"}}, form.Button3},
        };
        QWidget* viewport = form.Scroller()->viewport();
        for (const auto& [what, typed, button] : table) {
            SCOPED_TRACE(what);
            for (const auto& [edit, text] : typed) edit->setText(text);
            struct Seen {
                QString text;
                QRect place;
                QFont font;
            };
            std::vector<Seen> seen;
            QElapsedTimer clock;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                auto* line = form.findChild<QLabel*>("ProgressLine");
                if (line == nullptr || !line->isVisible()) return;
                if (seen.empty()) clock.start();
                seen.push_back({line->text(), line->geometry(), line->font()});
                // Until the time left is shown and has had a few samples.
                const bool estimated = line->text().contains(QStringLiteral("noch "));
                if ((estimated && clock.elapsed() >= 1200) || clock.elapsed() >= 4000) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                }
            });
            look.start(25);
            QTest::mouseClick(button, Qt::LeftButton);
            look.stop();

            ASSERT_GE(seen.size(), 10u);
            EXPECT_TRUE(errors.messages.isEmpty());
            EXPECT_TRUE(seen.back().text.contains(QStringLiteral("noch "))) << "the time left came";
            const auto shape = [](const QString& text) {
                std::vector<qsizetype> fields;
                for (const QString& line : text.split(QLatin1Char('\n'))) fields.push_back(line.count(" | ") + 1);
                return fields;
            };
            for (const Seen& one : seen) {
                SCOPED_TRACE(one.text.toStdString());
                const QFontMetrics metrics(one.font);
                EXPECT_EQ(one.place, seen.front().place) << "the line keeps its place and its height";
                EXPECT_EQ(shape(one.text), shape(seen.front().text)) << "and its breaks";
                const QStringList lines = one.text.split(QLatin1Char('\n'));
                // Room for every line as the label's font with its fallbacks
                // lays it out, raised digits and all.
                qreal needed = 0;
                for (const QString& line : lines) {
                    EXPECT_LE(metrics.horizontalAdvance(line), one.place.width()) << line.toStdString();
                    QTextLayout layout(line, one.font);
                    layout.beginLayout();
                    needed += layout.createLine().height();
                    layout.endLayout();
                }
                EXPECT_GE(one.place.height(), needed);
                // Each field of its kind, in order; where the window leaves
                // too few lines, only the time so far and the way out may be
                // missing.
                const QStringList fields = Fields(one.text);
                std::size_t kind = 0;
                for (const QString& field : fields) {
                    while (kind < kinds.size() && spare[kind] && !kinds[kind].match(field).hasMatch()) ++kind;
                    ASSERT_LT(kind, kinds.size()) << field.toStdString();
                    EXPECT_TRUE(kinds[kind].match(field).hasMatch()) << field.toStdString();
                    ++kind;
                }
                while (kind < kinds.size() && spare[kind]) ++kind;
                EXPECT_EQ(kind, kinds.size()) << "every field that always shows is there";
                EXPECT_FALSE(one.text.contains(QLatin1Char('^')));
                EXPECT_TRUE(QRect(QPoint(0, 0), viewport->size()).contains(one.place)) << "inside the window";
            }
        }
    }
}

// Under a window manager the window's frame takes part of its designed
// height. Where the viewport leaves the Hofstadter panel's line three lines
// and Q(100) needs four, the line leaves out the time so far instead of
// running past the window's edge. How many lines A(4, 1) needs depends on
// the fonts a system has: it keeps what always shows, inside the window.
TEST(ProgressLineInAFramedWindow, LeavesOutFieldsRatherThanRunPastTheEdge) {
    ErrorRecorder errors;
    TForm1 form(TForm1::Options{.screenDpi = 96, .screenArea = QRect(0, 0, 1920, 1080)});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWidget* viewport = form.Scroller()->viewport();
    struct Shown {
        QString text;
        QRect place;
    };
    // Runs a calculation until its time left has shown a while, then cancels it.
    const auto run = [&form](const std::vector<std::pair<TEdit*, QString>>& typed, forms::TButton* button) {
        for (const auto& [edit, text] : typed) edit->setText(text);
        Shown last;
        QElapsedTimer clock;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* line = form.findChild<QLabel*>("ProgressLine");
            if (line == nullptr || !line->isVisible()) return;
            if (!clock.isValid()) clock.start();
            last = {line->text(), line->geometry()};
            if ((last.text.contains(QStringLiteral("noch ")) && clock.elapsed() >= 1200) || clock.elapsed() >= 4000) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
        });
        look.start(25);
        QTest::mouseClick(button, Qt::LeftButton);
        look.stop();
        return last;
    };
    // Where the line starts and how high a line is, with this system's fonts;
    // then a viewport with room for three lines under the bar, as openbox's
    // frame leaves at 96 dpi (199 of 224 pixels).
    const Shown unframed = run({{form.Edit4, "100"}}, form.Button3);
    ASSERT_FALSE(unframed.text.isEmpty());
    const double pitch = unframed.place.height() / static_cast<double>(unframed.text.count(QLatin1Char('\n')) + 1);
    const int height = unframed.place.top() + static_cast<int>(std::ceil(3 * pitch));
    form.resize(form.width(), form.height() - (viewport->height() - height));
    QTest::qWait(50);
    ASSERT_EQ(viewport->height(), height);
    struct Case {
        const char* what;
        std::vector<std::pair<TEdit*, QString>> typed;
        forms::TButton* button;
        QStringList missing; // spare fields that must be left out, beside any the fonts leave out
    };
    const std::vector<Case> table = {
        {"A(4, 1)", {{form.Edit1, "4"}, {form.Edit2, "1"}}, form.Button1, {}},
        {"Q(100)", {{form.Edit4, "100"}}, form.Button3, {"vergangen"}},
    };
    for (const auto& [what, typed, button, missing] : table) {
        SCOPED_TRACE(what);
        const Shown last = run(typed, button);
        SCOPED_TRACE(last.text.toStdString());
        EXPECT_TRUE(QRect(QPoint(0, 0), viewport->size()).contains(last.place)) << "inside the window";
        EXPECT_LE(last.text.count(QLatin1Char('\n')) + 1, 3);
        // The share, the calls and the time left always show, in that order.
        const QStringList shown = Fields(last.text);
        qsizetype at = 0;
        for (const QString& always : {QStringLiteral(" %"), QStringLiteral(" Aufrufen"), QStringLiteral("noch ")}) {
            while (at < shown.size() && !shown[at].contains(always)) ++at;
            EXPECT_LT(at, shown.size()) << always.toStdString();
            ++at;
        }
        for (const QString& gone : missing) EXPECT_FALSE(last.text.contains(gone)) << gone.toStdString();
    }
    EXPECT_TRUE(errors.messages.isEmpty());
}

} // namespace
