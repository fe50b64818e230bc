// SPDX-License-Identifier: MIT
#pragma once

#include "forms/styles/ResolutionScale.h"
#include "ui/Unit1.h"

#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The main window as a user first meets it: shown, and the active window.
class ShownForm : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    std::unique_ptr<TForm1> form;
};

// The main window made for `dpi` and Qt's scale `scale` on a 3840 x 2160
// screen, and shown; Qt's scale is back at 1 once it is made. The caller waits
// for it to be active.
inline std::unique_ptr<TForm1> ShowAt(int dpi, double scale) {
    forms::SetResolutionScale(scale);
    auto form = std::make_unique<TForm1>(TForm1::Options{.screenDpi = dpi, .screenArea = QRect(0, 0, 3840, 2160)});
    forms::SetResolutionScale(1.0);
    form->show();
    return form;
}
