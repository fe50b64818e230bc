// SPDX-License-Identifier: MIT
// How long the window's thread takes to answer a screen reader while A(4, 1)
// runs in the real window, against the same at rest. A screen reader's calls
// reach the program as messages that its event loop handles; here a thread of
// the benchmark plays the reader: it queues a call to the window's thread,
// which asks a control's accessible interface for its name and text, and
// waits for the answer. The calls come at odd moments, a few milliseconds
// apart, as a reader's do.
//
// Run offscreen by default; the figures are the median and the 90th
// percentile of the answer times, in milliseconds.

#include "ui/Unit1.h"

#include "forms/kernel/Exceptions.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 60;
// The first answers may come while the calculation is still within the time
// a quick one is given before the window shows it busy.
constexpr int kWarmUp = 3;

// Asks `control` for its accessible name and text from its own thread, one
// call after the other, and returns how long each answer took in ms.
std::vector<double> AskRepeatedly(QWidget& control) {
    std::vector<double> times;
    std::minstd_rand odd(12345);
    std::uniform_int_distribution<int> pause(1000, 7000);
    for (int i = 0; i < kCalls + kWarmUp; ++i) {
        const Clock::time_point asked = Clock::now();
        QString answer;
        QMetaObject::invokeMethod(
            &control,
            [&] {
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
                answer = accessible->text(QAccessible::Name);
                if (QAccessibleTextInterface* text = accessible->textInterface()) answer += text->text(0, -1);
            },
            Qt::BlockingQueuedConnection);
        benchmark::DoNotOptimize(answer);
        if (i >= kWarmUp) times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        std::this_thread::sleep_for(std::chrono::microseconds(pause(odd)));
    }
    return times;
}

double Percentile(std::vector<double> times, double share) {
    std::sort(times.begin(), times.end());
    return times[static_cast<std::size_t>(share * static_cast<double>(times.size() - 1))];
}

void Report(benchmark::State& state, const std::vector<double>& all) {
    state.counters["median_ms"] = Percentile(all, 0.5);
    state.counters["p90_ms"] = Percentile(all, 0.9);
    state.counters["max_ms"] = Percentile(all, 1.0);
}

void AnswerWhileCalculating(benchmark::State& state) {
    TForm1 form;
    form.show();
    form.Edit1->setText("4");
    form.Edit2->setText("1");
    std::vector<double> all;
    for (auto _ : state) {
        std::vector<double> times;
        std::thread reader([&] {
            times = AskRepeatedly(*form.Edit4);
            QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        // The real handler: it returns once Escape has stopped A(4, 1).
        form.Button1->click();
        reader.join();
        state.SetIterationTime(Percentile(times, 0.5) / 1000);
        all.insert(all.end(), times.begin(), times.end());
    }
    Report(state, all);
}

void AnswerAtRest(benchmark::State& state) {
    TForm1 form;
    form.show();
    std::vector<double> all;
    for (auto _ : state) {
        std::vector<double> times;
        QEventLoop loop;
        std::thread reader([&] {
            times = AskRepeatedly(*form.Edit4);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        reader.join();
        state.SetIterationTime(Percentile(times, 0.5) / 1000);
        all.insert(all.end(), times.begin(), times.end());
    }
    Report(state, all);
}

BENCHMARK(AnswerWhileCalculating)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AnswerAtRest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A cancelled calculation is the only error here, and it shows nothing.
    forms::SetExceptionHandler([](std::exception_ptr) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
