// SPDX-License-Identifier: MIT
// Runs a GoogleTest suite inside the program's own application object, on
// Qt's offscreen platform unless another one is asked for.

#include "forms/application/TApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    forms::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
