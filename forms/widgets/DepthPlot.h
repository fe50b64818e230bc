// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class QWidget;

namespace forms {

class ProgressBand;

// What one pixel column of a curve stands for: the least and the greatest of
// the samples that fall into it.
struct ColumnSpan {
    double low = 0;
    double high = 0;

    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// The samples (oldest first) spread over at most `columns` columns, as many
// as there are samples while they are fewer: sample i of n falls into column
// i * columns / n (rounded down), so every sample counts in exactly one
// column and a climb and fall within a column shows as its span. None for no
// samples or no columns.
std::vector<ColumnSpan> ColumnSpans(const std::vector<float>& samples, int columns);

// The samples of a run as it grows, with the span of every whole block of
// kBlock of them kept, so that the spans per column (the same as ColumnSpans
// gives) take time that grows with the blocks, not with the samples: a run
// of a day holds millions.
class SampleSpans {
public:
    static constexpr std::size_t kBlock = 1024;

    void Add(float sample);
    std::size_t Count() const noexcept { return samples_.size(); }
    std::vector<ColumnSpan> PerColumn(int columns) const;

private:
    // The span of the samples from `from` up to `to`.
    ColumnSpan Over(std::size_t from, std::size_t to) const;

    // Kept as floats, exact for every depth the program allows and half the
    // memory of doubles.
    std::vector<float> samples_;
    std::vector<ColumnSpan> blocks_;
};

// A small chart of how a running calculation goes, over the whole run so
// far, beside the progress band of a field (ProgressBand) for as long as the
// object lives: right of the field's panel's controls, ending level with the
// band's bar, at least the panel's margin (ProgressBand::Margin) from every
// control, the other panel and the window's edges. Like the band it joins
// nothing: no control moves, and once it is gone the window looks as before.
// Where the panel leaves no room for it, it does not show.
//
// The chart is a curve of every sample it was given over the time so far,
// squeezed into its width as the run grows (each pixel column the span of its
// samples), its value axis and its time axis named, its top a value the
// calculation cannot pass. Over it stand figures, each with the look of the
// line it names: the top's, and a mark within the chart (as the deepest level
// reached so far). A figure shows whole or not at all: where the room is too
// small, the least important go first.
//
// For assistive technology it is a chart with a name, whose description tells
// the figures; it changes at most once in kDescriptionMilliseconds and is
// never announced.
class DepthPlot {
public:
    struct Picture {
        // The samples since the last Show, oldest first.
        std::vector<double> samples;
        // The value at the chart's top; its bottom is 0.
        double top = 1;
        // What the value axis and the time axis stand for: "Tiefe", "Zeit".
        QString valueAxis;
        QString timeAxis;
        // The figure that names the top ("höchstens 65.536").
        QString topFigure;
        // A mark at `marked`, drawn dashed across the chart, and its figure
        // ("tiefste bisher 12.345"); none where the figure is empty.
        double marked = 0;
        QString markFigure;
        // The same in fewer words, for where the figure does not fit.
        QString shorterMarkFigure;
        // What assistive technology reads of the chart.
        QString description;
    };

    // Floats on `host`, the widget the band floats on. Nothing shows until
    // the first Show.
    DepthPlot(QWidget& host, const QString& accessibleName);
    ~DepthPlot();

    DepthPlot(const DepthPlot&) = delete;
    DepthPlot& operator=(const DepthPlot&) = delete;

    // Adds the picture's samples to the curve, takes its scale and figures,
    // and shows it beside `band`.
    void Show(const Picture& picture, const ProgressBand& band);

    // The plot's widget, as assistive technology finds it. For tests and
    // tools it tells, in its own coordinates, where the chart is (property
    // "chart"), the figures it shows ("figureTexts", one a line, and
    // "figureRects", each text's place, axis names included) and how many
    // samples it holds ("samples").
    static constexpr const char* kObjectName = "DepthPlot";

    static constexpr int kDescriptionMilliseconds = 1000;
    // The chart's least height, in lines of text.
    static constexpr int kChartLines = 4;
    // The least width it shows in, in lines of text.
    static constexpr int kLeastWidthLines = 2;

private:
    QPointer<QWidget> host_;
    QString accessibleName_;
    QPointer<QWidget> plot_;
};

} // namespace forms
