// SPDX-License-Identifier: MIT
#include "forms/widgets/DepthPlot.h"

#include "forms/styles/FocusContrast.h"
#include "forms/widgets/ProgressBand.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QVariantList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace forms {

std::vector<ColumnSpan> ColumnSpans(const std::vector<float>& samples, int columns) {
    const long long count = static_cast<long long>(samples.size());
    if (count == 0 || columns <= 0) return {};
    const long long used = std::min<long long>(columns, count);
    std::vector<ColumnSpan> spans(static_cast<std::size_t>(used));
    std::vector<bool> filled(spans.size(), false);
    for (long long i = 0; i < count; ++i) {
        const auto column = static_cast<std::size_t>(i * used / count);
        const double value = samples[static_cast<std::size_t>(i)];
        ColumnSpan& span = spans[column];
        if (!filled[column]) {
            span = {value, value};
            filled[column] = true;
        } else {
            span.low = std::min(span.low, value);
            span.high = std::max(span.high, value);
        }
    }
    return spans;
}

void SampleSpans::Add(float sample) {
    samples_.push_back(sample);
    if (samples_.size() % kBlock == 0) blocks_.push_back(Over(samples_.size() - kBlock, samples_.size()));
}

ColumnSpan SampleSpans::Over(std::size_t from, std::size_t to) const {
    ColumnSpan span{samples_[from], samples_[from]};
    const auto take = [&span](const ColumnSpan& other) {
        span.low = std::min(span.low, other.low);
        span.high = std::max(span.high, other.high);
    };
    // Sample by sample up to the first whole block, block by block, then
    // sample by sample again.
    std::size_t at = from;
    for (; at < to && (at % kBlock != 0 || at + kBlock > to || at / kBlock >= blocks_.size()); ++at) {
        take({samples_[at], samples_[at]});
    }
    for (; at + kBlock <= to && at / kBlock < blocks_.size(); at += kBlock) take(blocks_[at / kBlock]);
    for (; at < to; ++at) take({samples_[at], samples_[at]});
    return span;
}

std::vector<ColumnSpan> SampleSpans::PerColumn(int columns) const {
    const std::size_t count = samples_.size();
    if (count == 0 || columns <= 0) return {};
    const std::size_t used = std::min(static_cast<std::size_t>(columns), count);
    std::vector<ColumnSpan> spans;
    spans.reserve(used);
    // Column c holds the samples i with c <= i * used / count < c + 1.
    const auto first = [&](std::size_t column) { return (column * count + used - 1) / used; };
    for (std::size_t column = 0; column < used; ++column) spans.push_back(Over(first(column), first(column + 1)));
    return spans;
}

namespace {

// Which line a figure names, drawn as a short sample of it before the text:
// the mark's; the top's figure stands right over the top itself.
enum class Swatch { kNone, kMark };

struct Figure {
    QString text;
    // Shorter words for the same, where the text does not fit.
    QString shorter;
    Swatch swatch = Swatch::kNone;
    // Drawn turned a quarter left, reading upwards (the value axis's name).
    bool upright = false;
    // Which of the rows over the chart it is; -1 for an axis's name.
    int row = -1;
};

struct Placed {
    Figure figure;
    QRect at; // in the plot's coordinates, the swatch included
};

// Where everything goes, in the host's coordinates.
struct Layout {
    QRect chart;
    std::vector<Placed> figures;
};

// The chart and its figures.
class Plot : public QWidget {
public:
    explicit Plot(QWidget* host) : QWidget(host) {
        setObjectName(QLatin1String(DepthPlot::kObjectName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void Add(const DepthPlot::Picture& picture) {
        for (const double sample : picture.samples) samples_.Add(static_cast<float>(sample));
        setProperty("samples", static_cast<qulonglong>(samples_.Count()));
        top_ = picture.top > 0 && std::isfinite(picture.top) ? picture.top : 1;
        marked_ = picture.marked;
        hasMark_ = !picture.markFigure.isEmpty();
        if (!described_.isValid() || described_.elapsed() >= DepthPlot::kDescriptionMilliseconds) {
            setAccessibleDescription(picture.description);
            described_.start();
        }
        update();
    }

    // Where the chart and the figures go, in the plot's coordinates; it
    // shows only there.
    void Arrange(const QRect& chart, const std::vector<Placed>& figures) {
        chart_ = chart;
        figures_ = figures;
        QRegion shown(chart);
        QStringList texts;
        QVariantList rects;
        for (const Placed& placed : figures) {
            shown += placed.at;
            texts.push_back(placed.figure.text);
            rects.push_back(placed.at);
        }
        setProperty("chart", chart);
        setProperty("figureTexts", texts);
        setProperty("figureRects", rects);
        if (shown == QRegion(rect())) {
            clearMask();
        } else {
            setMask(shown);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QPalette& colours = palette();
        const QColor ground = colours.color(QPalette::Base);
        const QColor window = colours.color(QPalette::Window);
        const QColor text = colours.color(QPalette::WindowText);
        // The axes and the top stand out from the chart's ground and from
        // the window around it, the curve and the mark from the ground, by
        // the contrast of a focus frame (FocusContrast.h): in the palette's
        // own colours where they do already.
        const QColor axis = FocusFrameColour(colours.color(QPalette::Dark), text, {ground, window});
        const QColor curve = FocusFrameColour(colours.color(QPalette::Highlight), colours.color(QPalette::Text), {ground});
        const QColor mark = FocusFrameColour(colours.color(QPalette::Text), colours.color(QPalette::Text), {ground});
        const int pen = std::max(1, QFontMetrics(font()).height() / 12);

        if (chart_.width() > 2 * pen && chart_.height() > 2 * pen) {
            painter.fillRect(chart_, ground);
            const QRect inside = chart_.adjusted(pen, pen, 0, -pen);
            const std::vector<ColumnSpan> spans = samples_.PerColumn(inside.width());
            const auto y = [&](double value) {
                const double share = std::clamp(value / top_, 0.0, 1.0);
                return inside.bottom() - static_cast<int>(std::lround(share * (inside.height() - 1)));
            };
            for (std::size_t column = 0; column < spans.size(); ++column) {
                // Joined to the column before, so that a step between two
                // columns reads as the climb or fall it was.
                double low = spans[column].low, high = spans[column].high;
                if (column > 0) {
                    low = std::min(low, spans[column - 1].high);
                    high = std::max(high, spans[column - 1].low);
                }
                const int upper = y(high), lower = y(low);
                painter.fillRect(QRect(inside.left() + static_cast<int>(column), upper, 1, lower - upper + 1), curve);
            }
            if (hasMark_) {
                QPen dashed(mark, pen, Qt::DashLine);
                dashed.setCapStyle(Qt::FlatCap);
                painter.setPen(dashed);
                const int at = y(marked_);
                painter.drawLine(inside.left(), at, inside.right(), at);
            }
            // The value axis on the left, the time axis at the bottom, and the
            // top the calculation cannot pass.
            painter.fillRect(QRect(chart_.left(), chart_.top(), pen, chart_.height()), axis);
            painter.fillRect(QRect(chart_.left(), chart_.bottom() + 1 - pen, chart_.width(), pen), axis);
            painter.fillRect(QRect(chart_.left(), chart_.top(), chart_.width(), pen), axis);
        }

        const QFontMetrics metrics(font());
        for (const Placed& placed : figures_) {
            painter.setPen(text);
            if (placed.figure.upright) {
                painter.save();
                painter.translate(placed.at.left(), placed.at.bottom() + 1);
                painter.rotate(-90);
                painter.drawText(QRect(0, 0, placed.at.height(), placed.at.width()), Qt::AlignRight | Qt::AlignVCenter,
                                 placed.figure.text);
                painter.restore();
                continue;
            }
            const int swatchWidth = placed.figure.swatch == Swatch::kNone ? 0 : SwatchWidth(metrics);
            const QRect words = placed.at.adjusted(swatchWidth, 0, 0, 0);
            painter.drawText(words, Qt::AlignRight | Qt::AlignVCenter, placed.figure.text);
            if (swatchWidth > 0) {
                const int middle = placed.at.center().y();
                const int length = swatchWidth - metrics.averageCharWidth();
                QPen dashed(mark, pen, Qt::DashLine);
                dashed.setCapStyle(Qt::FlatCap);
                painter.setPen(dashed);
                painter.drawLine(placed.at.left(), middle, placed.at.left() + length, middle);
            }
        }
    }

public:
    static int SwatchWidth(const QFontMetrics& metrics) { return metrics.height() + metrics.averageCharWidth(); }

    // The last layout and what it was made for (the room and the widths of
    // the figures, which change far more seldom than their digits).
    std::vector<int> layoutFor;
    Layout layout;

private:
    SampleSpans samples_;
    double top_ = 1;
    double marked_ = 0;
    bool hasMark_ = false;
    QRect chart_;
    std::vector<Placed> figures_;
    QElapsedTimer described_;
};

// The width a figure needs to show whole: its text as the font sets it, the
// swatch before it, and a pixel either side for what antialiasing spills.
int WidthOf(const Figure& figure, const QFontMetrics& metrics) {
    const QRect bounds = metrics.boundingRect(figure.text);
    const int text = std::max(metrics.horizontalAdvance(figure.text), bounds.width()) + 2;
    return text + (figure.swatch == Swatch::kNone ? 0 : Plot::SwatchWidth(metrics));
}

// Lays out the chart in `column`, the room right of the panel's controls
// down to the bar's bottom: the time axis's name in the last line, the value
// axis's name upright left of the chart, and over the chart as many of
// `rows` (most important first, the nearest to the chart) as fit whole, each
// as far left as the panel leaves its line clear. Of the places the chart's
// top may take, the one that shows the most figures wins, the tallest chart
// among those.
Layout Arrange(const QRect& column, const Figure& valueAxis, const Figure& timeAxis, const std::vector<Figure>& rows,
               const ProgressBand& band, const QFontMetrics& metrics) {
    const int line = metrics.height();
    const int least = DepthPlot::kChartLines * line;
    Layout best;
    int bestShown = -1;
    // The time axis's name under the chart where it fits the column.
    const bool timeShown = !timeAxis.text.isEmpty() && WidthOf(timeAxis, metrics) <= column.width();
    const int chartBottom = column.bottom() - (timeShown ? line : 0);
    for (int top = column.top(); top <= chartBottom + 1 - least; ++top) {
        Layout layout;
        int shown = 0;
        int rowBottom = top - 1;
        for (const Figure& figure : rows) {
            const int rowTop = rowBottom + 1 - line;
            const QRect room = band.RoomIn(rowTop, rowBottom);
            if (room.top() != rowTop || room.bottom() != rowBottom || room.right() != column.right()) break;
            Figure chosen = figure;
            if (WidthOf(chosen, metrics) > room.width() && !figure.shorter.isEmpty()) chosen.text = figure.shorter;
            const int width = WidthOf(chosen, metrics);
            if (width > room.width()) break;
            layout.figures.push_back({chosen, QRect(column.right() + 1 - width, rowTop, width, line)});
            ++shown;
            rowBottom = rowTop - 1;
        }
        if (shown > bestShown) {
            bestShown = shown;
            best = layout;
            best.chart = QRect(QPoint(column.left(), top), QPoint(column.right(), chartBottom));
        }
        if (shown == static_cast<int>(rows.size())) break;
    }
    if (bestShown < 0) return {};
    // The value axis's name stands upright left of the chart, where the
    // chart is as high as the name is long and stays kLeastWidthLines wide.
    const int upright = WidthOf(valueAxis, metrics);
    if (!valueAxis.text.isEmpty() && upright <= best.chart.height() &&
        best.chart.width() - line >= DepthPlot::kLeastWidthLines * line) {
        const QRect at(best.chart.left(), best.chart.bottom() + 1 - upright, line, upright);
        best.figures.push_back({valueAxis, at});
        best.chart.setLeft(best.chart.left() + line);
    }
    if (timeShown) {
        const int width = WidthOf(timeAxis, metrics);
        best.figures.push_back({timeAxis, QRect(column.right() + 1 - width, chartBottom + 1, width, line)});
    }
    return best;
}

} // namespace

DepthPlot::DepthPlot(QWidget& host, const QString& accessibleName) : host_(&host), accessibleName_(accessibleName) {}

DepthPlot::~DepthPlot() { delete plot_; }

void DepthPlot::Show(const Picture& picture, const ProgressBand& band) {
    if (host_ == nullptr) return;
    // Made only now, so that assistive technology never meets it without
    // its figures.
    if (plot_ == nullptr) {
        plot_ = new Plot(host_);
        plot_->setAccessibleName(accessibleName_);
    }
    auto* plot = static_cast<Plot*>(plot_.data());
    plot->Add(picture);
    const QFontMetrics metrics(plot->font());
    const int line = metrics.height();
    // The whole height right of the panel's controls, down to the bar.
    const QRect column = band.RoomBeside(host_->height());
    if (column.width() < kLeastWidthLines * line || column.height() < kChartLines * line) {
        plot->hide();
        return;
    }
    std::vector<Figure> rows;
    if (!picture.topFigure.isEmpty()) rows.push_back({picture.topFigure, {}, Swatch::kNone, false, 0});
    if (!picture.markFigure.isEmpty()) {
        rows.push_back({picture.markFigure, picture.shorterMarkFigure, Swatch::kMark, false,
                        static_cast<int>(rows.size())});
    }
    const Figure valueAxis{picture.valueAxis, {}, Swatch::kNone, true, -1};
    const Figure timeAxis{picture.timeAxis, {}, Swatch::kNone, false, -1};
    // Laid out anew only where the room or a figure's width changed; else
    // the figures take the places of the ones they replace.
    std::vector<int> layoutFor{column.left(), column.top(), column.right(), column.bottom(),
                               WidthOf(valueAxis, metrics), WidthOf(timeAxis, metrics)};
    for (const Figure& row : rows) {
        layoutFor.push_back(WidthOf(row, metrics));
        layoutFor.push_back(row.shorter.isEmpty() ? 0 : WidthOf({row.shorter, {}, row.swatch, false, -1}, metrics));
    }
    if (layoutFor != plot->layoutFor) {
        plot->layout = Arrange(column, valueAxis, timeAxis, rows, band, metrics);
        plot->layoutFor = layoutFor;
    } else {
        for (Placed& placed : plot->layout.figures) {
            if (placed.figure.row < 0) continue;
            const Figure& row = rows[static_cast<std::size_t>(placed.figure.row)];
            const bool shorter = !placed.figure.shorter.isEmpty() && placed.figure.text == placed.figure.shorter;
            placed.figure.text = shorter ? row.shorter : row.text;
            placed.figure.shorter = row.shorter;
        }
    }
    const Layout& layout = plot->layout;
    if (layout.chart.isEmpty()) {
        plot->hide();
        return;
    }
    QRect whole = layout.chart;
    for (const Placed& placed : layout.figures) whole |= placed.at;
    plot->setGeometry(whole);
    const QPoint origin = whole.topLeft();
    std::vector<Placed> figures = layout.figures;
    for (Placed& placed : figures) placed.at.translate(-origin);
    plot->Arrange(layout.chart.translated(-origin), figures);
    plot->show();
    plot->raise();
}

} // namespace forms
