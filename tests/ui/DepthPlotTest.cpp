// SPDX-License-Identifier: MIT
// The plot of the nesting depth beside the progress band, with the window's
// own calculations: it fills with samples while the recursion runs, stays
// inside its panel clear of the controls and the band, tells its figures to
// assistive technology, and leaves nothing behind.

#include "tests/support/ErrorRecorder.h"
#include "tests/support/TestPalette.h"
#include "tests/ui/ShownForm.h"
#include "ui/Compute.h"
#include "ui/Unit1.h"
#include "calc/CallCount.h"
#include "forms/styles/FocusContrast.h"
#include "forms/styles/ResolutionScale.h"
#include "forms/widgets/DepthPlot.h"
#include "forms/widgets/ProgressBand.h"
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
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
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
    QRect chart;
    std::vector<std::pair<QString, QRect>> figures;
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
    const QRegularExpression figures(QString::fromUtf8(
        "^(?:Aufrufe bisher [^;]+; insgesamt [^;]+; )?Tiefe ([0-9.]+); "
        "(?:tiefste bisher [0-9.]+; )?(?:höchstens|Grenze) ([0-9.]+)$"));
    for (const auto& [resolution, dpi, scale] : resolutions) {
        SCOPED_TRACE(resolution);
        ErrorRecorder errors;
        const std::unique_ptr<TForm1> made = ShowAt(dpi, scale);
        TForm1& form = *made;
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
                std::vector<std::pair<QString, QRect>> placed;
                const QStringList texts = plot->property("figureTexts").toStringList();
                const QVariantList rects = plot->property("figureRects").toList();
                for (qsizetype i = 0; i < std::min(texts.size(), rects.size()); ++i) {
                    placed.emplace_back(texts[i], rects[i].toRect().translated(plot->pos()));
                }
                Seen now{Places(form),
                         plot->property("samples").toULongLong(),
                         0,
                         shown.translated(plot->pos()),
                         plot->property("chart").toRect().translated(plot->pos()),
                         placed,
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
                EXPECT_EQ(bounds.bottom(), one.bar.bottom()) << "level with the bar";
                EXPECT_FALSE(one.shown.intersects(one.bar));
                EXPECT_FALSE(one.shown.intersects(one.line)) << "clear of the progress line";
                for (const QWidget* control : Controls(form)) {
                    EXPECT_FALSE(one.shown.intersects(control->geometry()))
                        << "covers " << control->objectName().toStdString();
                }
                // The chart and its figures, each of which shows whole.
                EXPECT_TRUE(one.shown.contains(one.chart));
                EXPECT_GE(one.chart.height(), 4 * metrics.height());
                EXPECT_GE(one.figures.size(), 2u) << "at least the axes are named";
                for (const auto& [text, at] : one.figures) {
                    EXPECT_TRUE(one.shown.contains(at)) << text.toStdString();
                    EXPECT_LE(metrics.horizontalAdvance(text), std::max(at.width(), at.height())) << text.toStdString();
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

// Drawn in the palette's colours, light or dark: the chart's ground is the
// base colour, with its axes, and the curve in the highlight colour.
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
        QRect chart;
        QPalette drawnWith;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* plot = Plot();
            if (plot == nullptr || !plot->isVisible()) return;
            picture = plot->grab().toImage();
            chart = plot->property("chart").toRect();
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
        ASSERT_FALSE(chart.isEmpty());
        // Early in A(4, 1) the curve stays far below its top.
        EXPECT_EQ(at(chart.right() - 1, chart.top() + 3), palette.color(QPalette::Base));
        EXPECT_NE(at(chart.left(), chart.center().y()), palette.color(QPalette::Base))
            << "an axis sets the chart off the window";
        EXPECT_EQ(drawnWith.color(QPalette::Highlight), palette.color(QPalette::Highlight));
    }
    QApplication::setPalette(designed);
}


ui::CallFigure Figure(const calc::CallTotal& total) {
    return total.fits ? ui::CallFigure::Exact(total.exact) : ui::CallFigure::AboutPowerOfTen(total.log10);
}

// One of the window's calculations with the figures its model gives, for a
// plot fed with samples of the test's own.
struct Modelled {
    std::string what;
    bool ackermann;
    calc::Integer first, second;
    ui::ProgressSource Source() const {
        const calc::CallCount cost =
            ackermann ? calc::CountAckermannCalls(first, second) : calc::CountHofstadterQCalls(first);
        return {[](std::uint64_t calls) { return calls; }, Figure(cost.calls), cost.deepest,
                ackermann ? calc::Recursion::kAckermann : calc::Recursion::kHofstadterQ, cost.overflows};
    }
};

// Feeds `plot` beside `band` as a run of 40 ticks of 8 samples each would:
// the depth climbs and falls towards the model's deepest (up to `reach` of
// it), the calls grow tenfold every five ticks.
void Feed(forms::DepthPlot& plot, const forms::ProgressBand& band, const ui::ProgressSource& source,
          double reach = 1.0) {
    int deepestSoFar = 0;
    for (int tick = 0; tick < 40; ++tick) {
        std::vector<int> depths;
        for (int k = 0; k < 8; ++k) {
            const int t = tick * 8 + k;
            const double phase = std::fmod(t / 40.0, 1.0);
            const double height = std::min(reach, t / 250.0) * source.deepestNesting;
            depths.push_back(1 + static_cast<int>(height * (phase < 0.5 ? 2 * phase : 2 - 2 * phase)));
            deepestSoFar = std::max(deepestSoFar, depths.back());
        }
        const auto calls = static_cast<std::uint64_t>(std::pow(10.0, 3 + tick * 0.2));
        plot.Show(ui::DepthPicture(source, depths, depths.back(), deepestSoFar, calls), band);
    }
    QApplication::processEvents();
}

QRegion ShownOf(const QWidget& plot) {
    const QRegion shown = plot.mask().isEmpty() ? QRegion(plot.rect()) : plot.mask();
    return shown.translated(plot.pos());
}

// At every resolution, and at Qt's scales where a run of the tests asks for
// them (ctest ui.DepthPicture.AtScaleFactor*), for the four calculations the
// window's panels run longest: the plot shows, every figure it shows lies
// inside it whole, and what it shows keeps at least the panel's margin (the
// gap between its two buttons) from every control, the other panel and the
// window's edges. Figures are left out in order: the mark's only with the
// top's.
TEST(DepthPicture, FiguresShowWholeAndClearOfEverythingAtEveryResolution) {
    struct Resolution {
        std::string what;
        std::optional<int> dpi;
    };
    const std::vector<Resolution> resolutions = {
        {"96 dpi", 96}, {"120 dpi", 120}, {"144 dpi", 144}, {"192 dpi", 192},
        {"the screen's own, at scale " + std::to_string(forms::ResolutionScale()), std::nullopt}};
    const std::vector<Modelled> table = {
        {"A(4, 1)", true, 4, 1}, {"A(3, 14)", true, 3, 14}, {"Q(60)", false, 60, 0}, {"Q(20000)", false, 20000, 0}};
    for (const auto& [resolution, dpi] : resolutions) {
        SCOPED_TRACE(resolution);
        TForm1 form(TForm1::Options{.screenDpi = dpi, .screenArea = QRect(0, 0, 3840, 2160)});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWidget* viewport = form.Scroller()->viewport();
        for (const Modelled& calculation : table) {
            SCOPED_TRACE(calculation.what);
            const ui::ProgressSource source = calculation.Source();
            TEdit* field = calculation.ackermann ? form.Edit3 : form.Edit5;
            forms::ProgressBand band(*field, "Fortschritt");
            band.Show(0.37, QString::fromUtf8("37 % · 1,07 von 2,90 Mrd. Aufrufen · 2,4 s · noch etwa 4 s"), "");
            const int margin = calculation.ackermann ? form.Button2->x() - form.Button1->geometry().right() - 1
                                                     : form.Edit5->y() - form.Button3->geometry().bottom() - 1;
            EXPECT_EQ(band.Margin(), margin);
            if (dpi == 96) {
                EXPECT_EQ(margin, 7);
            }
            forms::DepthPlot plot(*band.FloatsOn(), "Verschachtelungstiefe");
            Feed(plot, band, source);
            QWidget* widget = viewport->findChild<QWidget*>("DepthPlot");
            ASSERT_NE(widget, nullptr);
            ASSERT_TRUE(widget->isVisible());

            const QRegion shown = ShownOf(*widget);
            const QFontMetrics metrics(widget->font());
            const QStringList texts = widget->property("figureTexts").toStringList();
            const QVariantList rects = widget->property("figureRects").toList();
            ASSERT_EQ(texts.size(), rects.size());
            const QString deepest = QString::fromStdString(
                (source.reachesLimit ? "Grenze " : (calculation.ackermann ? "höchstens " : "insgesamt ")));
            EXPECT_TRUE(texts.contains(calculation.ackermann ? "Tiefe" : "Aufrufe (log)")) << "the value axis named";
            EXPECT_TRUE(texts.contains("Zeit")) << "the time axis named";
            bool top = false, mark = false;
            for (qsizetype i = 0; i < texts.size(); ++i) {
                const QString& text = texts[i];
                const QRect at = rects[i].toRect();
                SCOPED_TRACE(text.toStdString());
                EXPECT_FALSE(text.contains(QString::fromUtf8("…")));
                EXPECT_TRUE(widget->rect().contains(at)) << "inside the plot";
                EXPECT_TRUE(shown.contains(at.translated(widget->pos()))) << "inside what it shows";
                // Upright, the name of the value axis runs along the height.
                EXPECT_LE(metrics.boundingRect(text).width(), std::max(at.width(), at.height()));
                EXPECT_GE(std::min(at.width(), at.height()), metrics.height());
                top = top || text.startsWith(deepest);
                mark = mark || text.contains("bisher");
            }
            EXPECT_TRUE(top || !mark) << "the least important figure goes first";
            if (dpi == 96) {
                EXPECT_TRUE(top && mark) << "at the designed resolution every figure shows";
            }
            EXPECT_GE(QRect(widget->property("chart").toRect()).height(), 4 * metrics.height());

            const QRect bounds = shown.boundingRect();
            EXPECT_TRUE(QRect(QPoint(0, 0), viewport->size()).adjusted(margin, margin, -margin, -margin).contains(bounds))
                << "the margin from the window's edges";
            if (calculation.ackermann) {
                EXPECT_LT(bounds.right() + margin, form.Label2->x()) << "the margin from the other panel";
            }
            for (const QWidget* control : Controls(form)) {
                EXPECT_FALSE(shown.intersects(control->geometry().adjusted(-margin, -margin, margin, margin)))
                    << "within the margin of " << control->objectName().toStdString();
            }
            EXPECT_FALSE(shown.intersects(form.findChild<QProgressBar*>()->geometry().adjusted(-margin, 0, margin, 0)));
        }
    }
}

// A(3, 14) nests deeper than the limit allows: its top is the limit, named as
// such, and the description tells it; Q's picture is its calls.
TEST(DepthPicture, TellsTheLimitAndForQTheCalls) {
    const ui::ProgressSource limited = Modelled{"A(3, 14)", true, 3, 14}.Source();
    ASSERT_TRUE(limited.reachesLimit);
    const forms::DepthPlot::Picture a = ui::DepthPicture(limited, {10, 30'000, 20}, 20, 40'000, 123);
    EXPECT_EQ(a.topFigure, QString::fromUtf8("Grenze 87.000"));
    EXPECT_EQ(a.markFigure, QString::fromUtf8("tiefste bisher 40.000"));
    EXPECT_EQ(a.shorterMarkFigure, QString::fromUtf8("bisher 40.000"));
    EXPECT_EQ(a.top, 87'000);
    EXPECT_EQ(a.marked, 40'000);
    EXPECT_EQ(a.samples, (std::vector<double>{10, 30'000, 20}));
    EXPECT_EQ(a.description, QString::fromUtf8("Tiefe 20; tiefste bisher 40.000; Grenze 87.000"));

    const ui::ProgressSource q = Modelled{"Q(60)", false, 60, 0}.Source();
    const forms::DepthPlot::Picture picture = ui::DepthPicture(q, {48, 50}, 50, 59, 17'300'000'000);
    EXPECT_EQ(picture.valueAxis, QString::fromUtf8("Aufrufe (log)"));
    EXPECT_EQ(picture.topFigure, QString::fromUtf8("insgesamt 17,2 Bio."));
    EXPECT_EQ(picture.markFigure, QString::fromUtf8("bisher 17,3 Mrd."));
    ASSERT_EQ(picture.samples.size(), 1u);
    EXPECT_NEAR(picture.samples.front(), 10.238, 0.001);
    EXPECT_NEAR(picture.top, 13.236, 0.001);
    EXPECT_EQ(picture.description,
              QString::fromUtf8("Aufrufe bisher 17,3 Mrd.; insgesamt 17,2 Bio.; Tiefe 50; höchstens 59"));
}

// Buttons on the window's colour, and `dark` for the shades of frames.
QPalette PaletteOf(QColor window, QColor base, QColor text, QColor highlight, QColor dark) {
    QPalette palette = PaletteWith(window, window, base, text, highlight);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Dark, dark);
        palette.setColor(group, QPalette::Mid, dark);
    }
    return palette;
}

double Contrast(const QImage& image, QPoint a, QPoint b) {
    return forms::ContrastRatio(image.pixelColor(a), image.pixelColor(b));
}

// Measured on what the window draws: in the default, a dark and two black and
// white palettes the curve and the chart's axes, the progress bar's groove and
// fill and the fields' frames stand out from what they stand on by 3 : 1, as
// a focus frame does; in the default palette the fields look as the style
// draws them.
TEST(DepthPicture, StandsOutInEveryPalette) {
    const QPalette designed = QApplication::palette();
    struct Case {
        std::string what;
        QPalette palette;
    };
    const std::vector<Case> cases = {
        {"default", designed},
        // A dark desktop whose highlight and dark shade lie close to its base.
        {"dark", PaletteOf(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a), Qt::white, QColor(0x2a, 0x60, 0x99),
                           QColor(0x20, 0x20, 0x20))},
        {"black and white, light", PaletteOf(Qt::white, Qt::white, Qt::black, Qt::black, Qt::white)},
        {"black and white, dark", PaletteOf(Qt::black, Qt::black, Qt::white, Qt::white, Qt::black)},
    };
    for (const auto& [what, palette] : cases) {
        SCOPED_TRACE(what);
        QApplication::setPalette(palette);
        TForm1 form(TForm1::Options{.screenDpi = 96, .screenArea = QRect(0, 0, 3840, 2160)});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Button1->setFocus();
        QWidget* viewport = form.Scroller()->viewport();

        // The fields' frames, a pixel in from their edge against the pixels
        // either side, along their left and right edges.
        for (const TEdit* field : {form.Edit1, form.Edit3, form.Edit4}) {
            SCOPED_TRACE(field->objectName().toStdString());
            const QImage shot =
                form.Scroller()->widget()->grab(field->geometry().adjusted(-1, -1, 1, 1)).toImage().convertToFormat(
                    QImage::Format_RGB32);
            double least = 21;
            for (int y = 4; y < shot.height() - 4; ++y) {
                least = std::min({least, Contrast(shot, {1, y}, {0, y}), Contrast(shot, {1, y}, {2, y}),
                                  Contrast(shot, {shot.width() - 2, y}, {shot.width() - 1, y}),
                                  Contrast(shot, {shot.width() - 2, y}, {shot.width() - 3, y})});
            }
            if (what == "default") {
                // As the style of the program's kind draws it, without this program's proxy.
                const std::unique_ptr<QStyle> plain(QStyleFactory::create(QApplication::style()->name()));
                forms::TEdit copy;
                copy.setStyle(plain.get());
                copy.setFont(field->font());
                copy.setText(field->text());
                copy.resize(field->size());
                const QImage own = const_cast<TEdit*>(field)->grab().toImage().convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(own, copy.grab().toImage().convertToFormat(QImage::Format_RGB32));
            } else {
                EXPECT_GE(least, forms::kFocusFrameContrast);
            }
        }

        forms::ProgressBand band(*form.Edit3, "Fortschritt");
        forms::DepthPlot plot(*band.FloatsOn(), "Verschachtelungstiefe");
        for (const double fraction : {0.0, 0.5}) {
            SCOPED_TRACE(fraction);
            band.Show(fraction, "line", "");
            QApplication::processEvents();
            const QRect bar = form.findChild<QProgressBar*>()->geometry();
            const QImage shot = viewport->grab(bar.adjusted(-1, -1, 1, 1)).toImage().convertToFormat(QImage::Format_RGB32);
            const int middle = shot.height() / 2, right = shot.width() - 1;
            // The groove's edge against the window outside and its inside;
            // at half, the fill against the groove's empty half.
            EXPECT_GE(Contrast(shot, {3 * right / 4, 1}, {3 * right / 4, 0}), forms::kFocusFrameContrast);
            EXPECT_GE(Contrast(shot, {3 * right / 4, 1}, {3 * right / 4, middle}), forms::kFocusFrameContrast);
            EXPECT_GE(Contrast(shot, {1, middle}, {0, middle}), forms::kFocusFrameContrast);
            if (fraction > 0) {
                EXPECT_GE(Contrast(shot, {right / 4, middle}, {3 * right / 4, middle}), forms::kFocusFrameContrast);
            }
        }
        Feed(plot, band, Modelled{"A(4, 1)", true, 4, 1}.Source(), 0.5);
        QWidget* widget = viewport->findChild<QWidget*>("DepthPlot");
        ASSERT_NE(widget, nullptr);
        const QRect chart = widget->property("chart").toRect();
        const QImage picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor ground = picture.pixelColor(chart.right() - 1, chart.top() + chart.height() / 3);
        EXPECT_EQ(ground, palette.color(QPalette::Base)) << "above half the depth the chart stays empty";
        // Every pixel of the curve and the mark, and the axes.
        int drawn = 0;
        double least = 21;
        for (int x = chart.left() + 3; x < chart.right() - 1; ++x) {
            for (int y = chart.top() + 3; y < chart.bottom() - 2; ++y) {
                const QColor colour = picture.pixelColor(x, y);
                if (colour == ground) continue;
                ++drawn;
                least = std::min(least, forms::ContrastRatio(colour, ground));
            }
        }
        EXPECT_GE(least, forms::kFocusFrameContrast);
        EXPECT_GT(drawn, chart.width()) << "a curve";
        const QColor axis = picture.pixelColor(chart.left(), chart.center().y());
        EXPECT_GE(forms::ContrastRatio(axis, ground), forms::kFocusFrameContrast);
        EXPECT_GE(forms::ContrastRatio(axis, palette.color(QPalette::Window)), forms::kFocusFrameContrast);
    }
    QApplication::setPalette(designed);
}

} // namespace
