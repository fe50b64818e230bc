// SPDX-License-Identifier: MIT
// How the depth plot squeezes a run's samples into its pixel columns: every
// sample counts in exactly one column, and each column spans the least to
// the greatest of its samples, so a climb and fall inside one column still
// shows.
#include "forms/widgets/DepthPlot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using forms::ColumnSpan;

TEST(ColumnSpans, EachColumnSpansTheLeastToTheGreatestOfItsSamples) {
    struct Case {
        std::string what;
        std::vector<float> samples;
        int columns;
        std::vector<ColumnSpan> expected;
    };
    const std::vector<Case> table = {
        {"no samples", {}, 5, {}},
        {"no columns", {1, 2}, 0, {}},
        {"fewer samples than columns: one column each", {3, 7, 5}, 10, {{3, 3}, {7, 7}, {5, 5}}},
        {"as many as columns", {3, 7, 5}, 3, {{3, 3}, {7, 7}, {5, 5}}},
        {"a climb and fall inside each column", {1, 9, 2, 4, 8, 3}, 2, {{1, 9}, {3, 8}}},
        // Sample i of 7 into column i * 3 / 7: 0 0 0 1 1 2 2.
        {"an uneven share", {5, 1, 3, 10, 20, 0, 7}, 3, {{1, 5}, {10, 20}, {0, 7}}},
        {"one column takes all", {4, 65536, 2, 70}, 1, {{2, 65536}}},
        {"a single spike is kept, not averaged away", {0, 0, 0, 0, 0, 87000, 0, 0}, 2, {{0, 0}, {0, 87000}}},
        {"fractions, as the logarithm of calls", {0.5, 2.25, 13.25, 13.5}, 2, {{0.5, 2.25}, {13.25, 13.5}}},
    };
    for (const auto& [what, samples, columns, expected] : table) {
        SCOPED_TRACE(what);
        EXPECT_EQ(forms::ColumnSpans(samples, columns), expected);
    }
}

// Many more samples than columns, as a run of minutes gives: the climbs and
// falls of A(4, 1) towards 65.536 and back stay as high and as low as they
// were, in every column.
TEST(ColumnSpans, ARunOfManyClimbsKeepsEveryTopAndBottom) {
    std::vector<float> samples;
    for (int climb = 0; climb < 100; ++climb) {
        for (int step = 0; step <= 64; ++step) samples.push_back(static_cast<float>(step * 1024));
        for (int step = 63; step > 0; --step) samples.push_back(static_cast<float>(step * 1024));
    }
    // 12.800 samples in 50 columns: 256 each, two whole climbs.
    const std::vector<ColumnSpan> spans = forms::ColumnSpans(samples, 50);
    ASSERT_EQ(spans.size(), 50u);
    for (const ColumnSpan& span : spans) EXPECT_EQ(span, (ColumnSpan{0, 65536}));
}

// Kept as a run grows, with its blocks' spans, the spans per column are the
// same as from all the samples, however the columns fall on the blocks: runs
// just short of, on and just past a block's end, and long ones.
TEST(SampleSpans, GiveTheSameSpansPerColumnAsAllTheSamples) {
    const std::size_t block = forms::SampleSpans::kBlock;
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 16);
    };
    for (const std::size_t count : std::vector<std::size_t>{1, block - 1, block, block + 1, 3 * block, 50'007}) {
        SCOPED_TRACE(count);
        forms::SampleSpans kept;
        std::vector<float> samples;
        for (std::size_t i = 0; i < count; ++i) {
            samples.push_back(next());
            kept.Add(samples.back());
        }
        EXPECT_EQ(kept.Count(), count);
        for (const int columns : {1, 2, 7, 89, 1000, 4096}) {
            SCOPED_TRACE(columns);
            EXPECT_EQ(kept.PerColumn(columns), forms::ColumnSpans(samples, columns));
        }
    }
    EXPECT_TRUE(forms::SampleSpans().PerColumn(10).empty());
}

} // namespace
