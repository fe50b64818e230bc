// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>

// The style's standard palette with these colours in its active and inactive
// groups: `window` behind the window's text, `button` behind the buttons'
// text, `base` behind the fields' text (and their alternate rows), `text`
// for all three texts, and `highlight`.
inline QPalette PaletteWith(QColor window, QColor button, QColor base, QColor text, QColor highlight) {
    QPalette palette = QApplication::style()->standardPalette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, base);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Highlight, highlight);
    }
    return palette;
}
