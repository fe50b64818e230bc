// SPDX-License-Identifier: MIT
#pragma once

#include "ui/Unit1.h"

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
