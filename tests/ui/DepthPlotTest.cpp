// SPDX-License-Identifier: MIT
// The plot of the nesting depth beside the progress band, with the window's
// own calculations: it fills with samples while the recursion runs, stays
// inside its panel clear of the controls and the band, tells its figures to
// assistive technology, and leaves nothing behind.

#include "tests/support/ErrorRecorder.h"
#include "tests/ui/ShownForm.h"
#include "ui/Compute.h"
#include "ui/Unit1.h"
#include "forms/styles/ResolutionScale.h"
#include "forms/widgets/TForm.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QRegion>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using forms::TEdit;

std::vector<QWidget*> Controls(const TForm1& form) {
    return {form.Button1, form.Edit1, form.Edit2,   form.Edit3,   form.Button2, form.Label1,
            form.Label2,  form.Edit4, form.Button3, form.Button4, form.Edit5};
}

// Where every control is and how big the window is.
std::vector<QRect> Places(const TForm1& form) {
    std::vector<QRect> places{QRect(QPoint(0, 0), form.size())};
    for (const QWidget* control : Controls(form)) places.push_back(control->geometry());
    return places;
}

struct Seen {
    std::vector<QRect> places;
    qulonglong samples = 0;
    int depth = 0;
    QRegion shown;
    QRect column;
    QRect curve;
    QRect figures;
    QRect bar;
    QRect line;
    QString description;
    QString name;
};

QWidget* PlotOf(const TForm1& form) { return form.findChild<QWidget*>("DepthPlot"); }

class DepthPlotShown : public ShownForm {
protected:
    QWidget* Plot() const { return PlotOf(*form); }

    ErrorRecorder errors;
};

// The window's own long calculations, with the longest progress lines, at
// 96 and 192 dpi and at Qt's scale 2: the plot fills with samples, lies in
// the running panel's column right of its controls, level with the bar and
// clear of every control, of the bar and of the line; its figures show
// whole; nothing moves, and nothing of it remains after.
TEST(DepthPlotBesideTheBand, FillsInsideItsPanelClearOfEverythingAtEveryResolutionAndGoesAfter) {
    struct Resolution {
        const char* what;
        int dpi;
        double scale;
    };
    const std::vector<Resolution> resolutions = {{"96 dpi", 96, 1.0}, {"192 dpi", 192, 1.0}, {"scale 2", 96, 2.0}};
    const QRegularExpression figures(QString::fromUtf8("^Tiefe ([0-9.]+) · tiefste ([0-9.]+)$"));
    for (const auto& [resolution, dpi, scale] : resolutions) {
        SCOPED_TRACE(resolution);
        ErrorRecorder errors;
        forms::SetResolutionScale(scale);
        TForm1 form(TForm1::Options{.screenDpi = dpi, .screenArea = QRect(0, 0, 3840, 2160)});
        forms::SetResolutionScale(1.0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        struct Case {
            const char* what;
            TEdit* field;
            std::vector<std::pair<TEdit*, QString>> typed;
            forms::TButton* button;
            int deepest;
        };
        const std::vector<Case> table = {
            {"A(4, 1)", form.Edit3, {{form.Edit1, "4"}, {form.Edit2, "1"}}, form.Button1, 65536},
            {"Q(60)", form.Edit5, {{form.Edit4, "60"}}, form.Button3, 59},
            // The longest line, years of work and the way out.
            {"Q(100)", form.Edit5, {{form.Edit4, "100"}}, form.Button3, 99},
            // Figures wider than the column at 96 dpi.
            {"Q(20000)", form.Edit5, {{form.Edit4, "20000"}}, form.Button3, 19999},
        };
        QWidget* viewport = form.Scroller()->viewport();
        for (const auto& [what, field, typed, button, deepest] : table) {
            SCOPED_TRACE(what);
            for (const auto& [edit, text] : typed) edit->setText(text);
            const std::vector<QRect> atRest = Places(form);
            // The panel's columns: from its heading to the other panel's, or
            // to the window's edge.
            const bool left = field == form.Edit3;
            const int panelLeft = (left ? form.Label1 : form.Label2)->x();
            const int panelEnd = left ? form.Label2->x() : viewport->width();
            std::vector<Seen> seen;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                QWidget* plot = PlotOf(form);
                if (plot == nullptr || !plot->isVisible()) return;
                const QRegion shown = plot->mask().isEmpty() ? QRegion(plot->rect()) : plot->mask();
                Seen now{Places(form),
                         plot->property("samples").toULongLong(),
                         0,
                         shown.translated(plot->pos()),
                         plot->property("column").toRect().translated(plot->pos()),
                         plot->property("curve").toRect().translated(plot->pos()),
                         plot->property("figures").toRect().translated(plot->pos()),
                         form.findChild<QProgressBar*>()->geometry(),
                         form.findChild<QLabel*>("ProgressLine")->geometry(),
                         plot->accessibleDescription(),
                         plot->accessibleName()};
                const auto match = figures.match(now.description);
                if (match.hasMatch()) now.depth = match.captured(1).remove(QLatin1Char('.')).toInt();
                seen.push_back(now);
                // Enough samples, and at least two looks that told a depth.
                if (now.samples >= 20 && seen.size() >= 5) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            });
            look.start(100);
            QTest::mouseClick(button, Qt::LeftButton);
            look.stop();

            ASSERT_GE(seen.size(), 5u);
            EXPECT_EQ(PlotOf(form), nullptr) << "nothing of the plot remains";
            EXPECT_TRUE(errors.messages.isEmpty());
            EXPECT_EQ(Places(form), atRest);
            const QRect client(QPoint(0, 0), viewport->size());
            const QFontMetrics metrics(form.font());
            for (const Seen& one : seen) {
                EXPECT_EQ(one.places, atRest) << "no control moves, the window keeps its size";
                EXPECT_EQ(one.name, QString::fromUtf8(ui::kDepthName));
                const auto match = figures.match(one.description);
                ASSERT_TRUE(match.hasMatch()) << one.description.toStdString();
                EXPECT_EQ(match.captured(2).remove(QLatin1Char('.')).toInt(), deepest);
                EXPECT_GE(one.depth, 1);
                EXPECT_LE(one.depth, deepest);

                const QRect bounds = one.shown.boundingRect();
                EXPECT_TRUE(client.contains(bounds)) << "inside the window";
                EXPECT_GE(bounds.left(), panelLeft) << "inside the running panel";
                EXPECT_LT(bounds.right(), panelEnd) << "inside the running panel";
                EXPECT_EQ(one.curve.bottom(), one.bar.bottom()) << "level with the bar";
                EXPECT_EQ(bounds.bottom(), one.bar.bottom());
                EXPECT_FALSE(one.shown.intersects(one.bar));
                EXPECT_FALSE(one.shown.intersects(one.line)) << "clear of the progress line";
                for (const QWidget* control : Controls(form)) {
                    EXPECT_FALSE(one.shown.intersects(control->geometry()))
                        << "covers " << control->objectName().toStdString();
                }
                // The curve under the figures, each of which shows whole.
                EXPECT_TRUE(one.shown.contains(one.column) && one.column.contains(one.curve));
                EXPECT_TRUE(one.shown.contains(one.figures));
                EXPECT_GE(one.curve.height(), 4 * metrics.height());
                EXPECT_GE(one.curve.top() - one.figures.top(), 2 * metrics.height());
                for (const QString& figure : one.description.split(QString::fromUtf8(" · "))) {
                    EXPECT_LE(metrics.horizontalAdvance(figure), one.figures.width()) << figure.toStdString();
                }
            }
            EXPECT_GT(seen.back().samples, seen.front().samples) << "samples keep coming";
        }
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
        QRect curve;
        QPalette drawnWith;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* plot = Plot();
            if (plot == nullptr || !plot->isVisible()) return;
            picture = plot->grab().toImage();
            curve = plot->property("curve").toRect();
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
        ASSERT_FALSE(curve.isEmpty());
        // Early in A(4, 1) the curve stays far below its top.
        EXPECT_EQ(at(curve.left() + 3, curve.top() + 3), palette.color(QPalette::Base));
        EXPECT_NE(at(curve.left(), curve.center().y()), palette.color(QPalette::Base))
            << "a frame sets the curve off the window";
        EXPECT_EQ(drawnWith.color(QPalette::Highlight), palette.color(QPalette::Highlight));
    }
    QApplication::setPalette(designed);
}

} // namespace
