// SPDX-License-Identifier: MIT
// How long a screen reader's question for an item of a text takes to answer,
// for the texts the window holds and for the longest a field takes (a line
// edit's 32767 characters): the word, character and sentence at the end, where
// Qt 6.4's own answer never came, and at the middle. Every answer reads the
// whole text once, so its time grows with the length alone.

#include "forms/accessible/TextBoundaries.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

using forms::TextItem;
using forms::TextSide;
using forms::TextUnit;

QString TextOf(int kind) {
    switch (kind) {
    case 0:
        return QStringLiteral("125");
    case 1:
        return QString("1234567890").repeated(30);
    case 2:
        // Words, numbers, signs, spaces and an emoji, as long as a field takes.
        return QString("-7 $2A a-b 0x2A 😀 1.234,5 ").repeated(32767 / 26).left(32767);
    default:
        return QString(QChar(u'-')).repeated(32767);
    }
}

void ItemAtTheEnd(benchmark::State& state) {
    const QString text = TextOf(static_cast<int>(state.range(0)));
    const auto unit = static_cast<TextUnit>(state.range(1));
    const int length = static_cast<int>(text.size());
    for (auto _ : state) benchmark::DoNotOptimize(TextItem(text, length, unit, TextSide::At));
    state.SetLabel(std::to_string(length) + " characters");
}
BENCHMARK(ItemAtTheEnd)
    ->ArgsProduct({{0, 1, 2, 3},
                   {static_cast<int>(TextUnit::Character), static_cast<int>(TextUnit::Word),
                    static_cast<int>(TextUnit::Sentence)}})
    ->Unit(benchmark::kMicrosecond);

void WordBeforeTheMiddle(benchmark::State& state) {
    const QString text = TextOf(static_cast<int>(state.range(0)));
    const int middle = static_cast<int>(text.size() / 2);
    for (auto _ : state) benchmark::DoNotOptimize(TextItem(text, middle, TextUnit::Word, TextSide::Before));
}
BENCHMARK(WordBeforeTheMiddle)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
