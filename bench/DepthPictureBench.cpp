// SPDX-License-Identifier: MIT
// What the depth picture costs the window's thread as a run grows long: the
// spans of the samples per pixel column (from all of them, and as the plot
// keeps them), and a whole picture (the layout and
// a paint of the chart) of A(4, 1) beside its band in the real window, for
// the samples a run of a minute, an hour and a day gives at the sampler's 33
// a second. The argument is the count of samples.
//
// Run offscreen by default.

#include "ui/Compute.h"
#include "ui/Unit1.h"

#include "calc/CallCount.h"
#include "forms/widgets/DepthPlot.h"
#include "forms/widgets/ProgressBand.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Climbs towards 65.536 and back, as A(4, 1) does, one step a sample.
std::vector<float> Climbs(std::int64_t count) {
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        samples.push_back(static_cast<float>(i % 131072 < 65536 ? i % 65536 : 65536 - i % 65536));
    }
    return samples;
}

// From all the samples, and as the plot keeps them, with the spans of blocks.
void SpansPerColumn(benchmark::State& state) {
    const std::vector<float> samples = Climbs(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(forms::ColumnSpans(samples, 90));
}

void SpansPerColumnKept(benchmark::State& state) {
    forms::SampleSpans kept;
    for (const float sample : Climbs(state.range(0))) kept.Add(sample);
    for (auto _ : state) benchmark::DoNotOptimize(kept.PerColumn(90));
}

// One picture more, as a tick of the band shows it, after `range(0)` samples:
// the layout, and the chart painted into an image as the screen would.
void PictureOfARun(benchmark::State& state) {
    TForm1 form(TForm1::Options{.screenDpi = 96, .screenArea = QRect(0, 0, 3840, 2160)});
    form.show();
    QApplication::processEvents();
    const calc::CallCount cost = calc::CountAckermannCalls(4, 1);
    const ui::ProgressSource source{[](std::uint64_t calls) { return calls; }, ui::CallFigure::Exact(cost.calls.exact),
                                    cost.deepest, calc::Recursion::kAckermann, cost.overflows};
    forms::ProgressBand band(*form.Edit3, "Fortschritt");
    band.Show(0.3, "30 %", "");
    forms::DepthPlot plot(*band.FloatsOn(), "Verschachtelungstiefe");
    const std::vector<float> climbs = Climbs(state.range(0));
    plot.Show(ui::DepthPicture(source, std::vector<int>(climbs.begin(), climbs.end()), 100, 65536, 1000), band);
    QWidget* widget = form.findChild<QWidget*>(forms::DepthPlot::kObjectName);
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        plot.Show(ui::DepthPicture(source, {1, 2, 3}, 3, 65536, 1000), band);
        QPainter painter(&image);
        widget->render(&painter);
    }
}

BENCHMARK(SpansPerColumn)->Arg(2'000)->Arg(120'000)->Arg(2'880'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SpansPerColumnKept)->Arg(2'000)->Arg(120'000)->Arg(2'880'000)->Unit(benchmark::kMillisecond);
BENCHMARK(PictureOfARun)->Arg(2'000)->Arg(120'000)->Arg(2'880'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
