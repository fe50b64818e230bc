// The plot of the nesting depth under the progress band, with the window's own
// calculations: it fills with samples while the recursion runs, stays inside
// the window under the band, tells its figures to assistive technology, and
// leaves nothing behind.

#include "tests/support/ErrorRecorder.h"
#include "tests/ui/ShownForm.h"
#include "ui/Compute.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using forms::TEdit;

// Where every control is and how big the window is.
std::vector<QRect> Places(const TForm1& form) {
    std::vector<QRect> places{QRect(QPoint(0, 0), form.size())};
    const std::vector<QWidget*> controls = {form.Button1, form.Edit1,  form.Edit2,   form.Edit3,
                                            form.Button2, form.Label1, form.Label2,  form.Edit4,
                                            form.Button3, form.Button4, form.Edit5};
    for (const QWidget* control : controls) {
        places.push_back(control->geometry());
    }
    return places;
}

struct Seen {
    std::vector<QRect> places;
    qulonglong samples = 0;
    int depth = 0;
    QRect plot;
    QRect band;
    QString description;
    QString name;
};

class DepthPlotShown : public ShownForm {
protected:
    QWidget* Plot() const { return form->findChild<QWidget*>("DepthPlot"); }

    ErrorRecorder errors;
};

TEST_F(DepthPlotShown, FillsWhileTheRecursionRunsInsideTheWindowUnderTheBandMovesNothingAndGoesAfter) {
    struct Case {
        const char* what;
        TEdit* field;
        std::vector<std::pair<TEdit*, QString>> typed;
        forms::TButton* button;
        int deepest;
    };
    const std::vector<Case> table = {
        {"A(4, 1)", form->Edit3, {{form->Edit1, "4"}, {form->Edit2, "1"}}, form->Button1, 65536},
        {"Q(60)", form->Edit5, {{form->Edit4, "60"}}, form->Button3, 59},
    };
    const QRegularExpression figures(QString::fromUtf8("^Tiefe ([0-9.]+) · tiefste ([0-9.]+)$"));
    for (const auto& [what, field, typed, button, deepest] : table) {
        SCOPED_TRACE(what);
        for (const auto& [edit, text] : typed) edit->setText(text);
        const QRect fieldAt = field->geometry();
        const std::vector<QRect> atRest = Places(*form);
        std::vector<Seen> seen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* plot = Plot();
            if (plot == nullptr || !plot->isVisible()) return;
            QProgressBar* bar = form->findChild<QProgressBar*>();
            QLabel* line = form->findChild<QLabel*>("ProgressLine");
            Seen now{Places(*form), plot->property("samples").toULongLong(), 0, plot->geometry(),
                     bar->geometry().united(line->geometry()), plot->accessibleDescription(),
                     plot->accessibleName()};
            const auto match = figures.match(now.description);
            if (match.hasMatch()) now.depth = match.captured(1).remove(QLatin1Char('.')).toInt();
            seen.push_back(now);
            // A few hundred samples in, and at least two that told a depth.
            if (now.samples >= 20 && seen.size() >= 8) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        look.start(100);
        QTest::mouseClick(button, Qt::LeftButton);
        look.stop();

        ASSERT_GE(seen.size(), 8u);
        EXPECT_EQ(Plot(), nullptr) << "nothing of the plot remains";
        EXPECT_TRUE(errors.messages.isEmpty());
        const QRect client(QPoint(0, 0), form->Scroller()->viewport()->size());
        EXPECT_EQ(Places(*form), atRest);
        for (const Seen& one : seen) {
            EXPECT_EQ(one.places, atRest) << "no control moves, the window keeps its size";
            EXPECT_EQ(one.name, QString::fromUtf8(ui::kDepthName));
            const auto match = figures.match(one.description);
            ASSERT_TRUE(match.hasMatch()) << one.description.toStdString();
            EXPECT_EQ(match.captured(2).remove(QLatin1Char('.')).toInt(), deepest);
            EXPECT_GE(one.depth, 1);
            EXPECT_LE(one.depth, deepest);
            EXPECT_TRUE(client.contains(one.plot)) << "inside the window as designed";
            EXPECT_GT(one.plot.top(), one.band.bottom()) << "under the band";
            EXPECT_TRUE(one.plot.left() <= fieldAt.left() && one.plot.right() >= fieldAt.right())
                << "the curve as wide as the field, under it";
        }
        EXPECT_GT(seen.back().samples, seen.front().samples) << "samples keep coming";
    }
}

// Its description changes at most once a second, however often it is drawn.
TEST_F(DepthPlotShown, ItsDescriptionChangesAtMostOnceASecond) {
    form->Edit1->setText("4");
    form->Edit2->setText("1");
    QElapsedTimer clock;
    std::vector<std::pair<qint64, QString>> changes;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* plot = Plot();
        if (plot == nullptr) return;
        if (!clock.isValid()) clock.start();
        if (changes.empty() || changes.back().second != plot->accessibleDescription()) {
            changes.emplace_back(clock.elapsed(), plot->accessibleDescription());
        }
        if (clock.elapsed() > 3500) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    look.start(20);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_GE(changes.size(), 3u) << "the depth is told anew while it changes";
    for (std::size_t i = 2; i < changes.size(); ++i) {
        // The 20 ms of looking, and a tick of the band, are the slack.
        EXPECT_GE(changes[i].first - changes[i - 1].first, 1000 - 300);
    }
}

// Drawn in the palette's colours, light or dark: the curve's ground is the
// base colour, framed, and it fills in the highlight colour.
TEST_F(DepthPlotShown, FollowsThePaletteLightAndDark) {
    const QPalette designed = QApplication::palette();
    QPalette dark = designed;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x10, 0x10, 0x30));
    dark.setColor(QPalette::Mid, QColor(0x70, 0x50, 0x50));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0xa0, 0x60));
    for (const QPalette& palette : {designed, dark}) {
        SCOPED_TRACE(palette.color(QPalette::Base).name().toStdString());
        QApplication::setPalette(palette);
        form->Edit1->setText("4");
        form->Edit2->setText("1");
        QImage picture;
        QPalette drawnWith;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* plot = Plot();
            if (plot == nullptr || !plot->isVisible()) return;
            picture = plot->grab().toImage();
            drawnWith = plot->palette();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        look.start(50);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        ASSERT_FALSE(picture.isNull());
        const double ratio = picture.devicePixelRatio();
        const auto at = [&](int x, int y) {
            return picture.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
        };
        // Early in A(4, 1) the curve stays far below its top.
        EXPECT_EQ(at(3, 3), palette.color(QPalette::Base));
        EXPECT_NE(at(0, picture.height() / static_cast<int>(ratio) / 2), palette.color(QPalette::Base))
            << "a frame sets the curve off the window";
        EXPECT_EQ(drawnWith.color(QPalette::Highlight), palette.color(QPalette::Highlight));
    }
    QApplication::setPalette(designed);
}

} // namespace
