// SPDX-License-Identifier: MIT
#include "forms/styles/FocusContrast.h"
#include "forms/dialogs/ErrorBox.h"
#include "forms/widgets/TControls.h"
#include "tests/support/TestPalette.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ContrastRatio, IsWcagsRatioOfRelativeLuminances) {
    EXPECT_NEAR(forms::ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(forms::ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(forms::ContrastRatio(QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99)), 1.0, 1e-9);
    // The grey that just meets 4.5 : 1 on white.
    EXPECT_NEAR(forms::ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(forms::ContrastRatio(QColor(0xff, 0, 0), Qt::white), 4.00, 0.01);
}

TEST(FocusFrameColour, KeepsAColourThatStandsOutAndElseMovesTowardsTheText) {
    const QList<QColor> light{QColor(0xef, 0xef, 0xef), QColor(0xfd, 0xfd, 0xfd)};
    EXPECT_EQ(forms::FocusFrameColour(QColor(0x26, 0x70, 0x9e), Qt::black, light), QColor(0x26, 0x70, 0x9e));
    const QList<QColor> dark{QColor(0x35, 0x35, 0x35), QColor(0x60, 0x60, 0x60)};
    const QColor chosen = forms::FocusFrameColour(QColor(0x26, 0x70, 0x9e), Qt::white, dark);
    for (const QColor& ground : dark) EXPECT_GE(forms::ContrastRatio(chosen, ground), 3.0);
    EXPECT_GT(chosen.lightness(), QColor(0x26, 0x70, 0x9e).lightness());
    // A text colour no different from the ground: black or white then.
    const QList<QColor> grey{QColor(0x80, 0x80, 0x80)};
    EXPECT_GE(forms::ContrastRatio(forms::FocusFrameColour(QColor(0x70, 0x70, 0x70), QColor(0x80, 0x80, 0x80), grey),
                                   grey.front()),
              3.0);
}

// A window with a button and a text field, as a form shows them: its focused
// control marked as after Tab.
struct Controls {
    explicit Controls(const QPalette& palette, QStyle* style = nullptr) {
        window.setPalette(palette);
        window.resize(220, 60);
        button = new forms::TButton(&window);
        button->setGeometry(10, 10, 75, 25);
        edit = new forms::TEdit(&window);
        edit->setGeometry(100, 12, 100, 21);
        if (style != nullptr) {
            for (QWidget* widget : {&window, static_cast<QWidget*>(button), static_cast<QWidget*>(edit)})
                widget->setStyle(style);
        }
        window.show();
        window.activateWindow();
        window.setAttribute(Qt::WA_KeyboardFocusChange);
    }
    // The control with `focused` focused, with two pixels of the window around it.
    QImage Shot(QWidget* control, QWidget* focused) {
        focused->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        return window.grab(control->geometry().adjusted(-2, -2, 2, 2)).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QWidget window;
    forms::TButton* button = nullptr;
    forms::TEdit* edit = nullptr;
};

// The least contrast of the outline of a shot's control (a pixel inside its
// edge) to what lies beside it outside and inside, and to its fill a few
// pixels further in, above any text; the rounded corners are left out.
double LeastFrameContrast(const QImage& shot) {
    const int right = shot.width() - 3, bottom = shot.height() - 3;
    const QColor fill = shot.pixelColor(shot.width() / 2, 2 + 3);
    double least = 21;
    const auto at = [&](int x, int y, int dx, int dy) {
        const QColor frame = shot.pixelColor(x, y);
        for (const QColor& beside : {shot.pixelColor(x - dx, y - dy), shot.pixelColor(x + dx, y + dy), fill})
            least = std::min(least, forms::ContrastRatio(frame, beside));
    };
    for (int x = 2 + 3; x <= right - 3; ++x) {
        at(x, 2, 0, 1);
        at(x, bottom, 0, -1);
    }
    for (int y = 2 + 3; y <= bottom - 3; ++y) {
        at(2, y, 1, 0);
        at(right, y, -1, 0);
    }
    return least;
}

// In any palette the focus frame of a button, of a text field and of the
// error box's OK button stands out from what is around it by 3 : 1; in the
// default palette the controls look exactly as the style draws them, with
// the focus and without.
TEST(FocusFrame, StandsOutInEveryPalette) {
    struct Case {
        std::string name;
        QPalette palette;
    };
    const QColor defaultHighlight = QApplication::style()->standardPalette().color(QPalette::Highlight);
    const std::vector<Case> cases{
        {"default", QApplication::style()->standardPalette()},
        {"dark with the default highlight", PaletteWith(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35),
                                                        QColor(0x19, 0x19, 0x19), Qt::white, defaultHighlight)},
        {"dark with a light blue highlight",
         PaletteWith(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35), QColor(0x19, 0x19, 0x19), Qt::white,
                     QColor(0x2a, 0x82, 0xda))},
        {"high contrast black", PaletteWith(Qt::black, Qt::black, Qt::black, Qt::white, Qt::yellow)},
        {"high contrast white", PaletteWith(Qt::white, Qt::white, Qt::white, Qt::black, QColor(0, 0, 0x80))},
        {"black buttons in a white window", PaletteWith(Qt::white, Qt::black, Qt::black, Qt::white, defaultHighlight)},
        {"grey on grey", PaletteWith(QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80),
                                     Qt::black, QColor(0x80, 0x80, 0x80))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controls controls(c.palette);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controls.window));
        for (QWidget* control : {static_cast<QWidget*>(controls.button), static_cast<QWidget*>(controls.edit)}) {
            SCOPED_TRACE(control->metaObject()->className());
            QWidget* other = control == controls.button ? static_cast<QWidget*>(controls.edit) : controls.button;
            const QImage focused = controls.Shot(control, control);
            EXPECT_NE(focused, controls.Shot(control, other)) << "no focus shown";
            EXPECT_GE(LeastFrameContrast(focused), forms::kFocusFrameContrast);
        }
        // The error box's OK button, its default button, has the focus.
        forms::ErrorBox box("Ackermann und Hofstadter", "Stack-Überlauf.", &controls.window);
        box.setPalette(c.palette);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        ASSERT_TRUE(QTest::qWaitFor([&box] { return box.OkButton()->hasFocus(); }, 1000));
        const QRect okAt(box.OkButton()->mapTo(&box, QPoint(0, 0)), box.OkButton()->size());
        const QImage ok = box.grab(okAt.adjusted(-2, -2, 2, 2)).toImage();
        EXPECT_GE(LeastFrameContrast(ok.convertToFormat(QImage::Format_RGB32)), forms::kFocusFrameContrast) << "OK";
    }
    // Each window shot while it is the active one.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QApplication::style()->name()));
    const auto shots = [&](QStyle* style) {
        Controls controls(cases.front().palette, style);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&controls.window));
        std::vector<QImage> taken;
        for (QWidget* focused : {static_cast<QWidget*>(controls.button), static_cast<QWidget*>(controls.edit)}) {
            taken.push_back(controls.Shot(controls.button, focused));
            taken.push_back(controls.Shot(controls.edit, focused));
        }
        return taken;
    };
    EXPECT_EQ(shots(nullptr), shots(plain.get()));
}

} // namespace
