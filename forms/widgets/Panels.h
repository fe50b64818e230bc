// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

#include <vector>

class QWidget;

namespace forms {

// A panel of a window: a heading, a control whose dynamic property
// PanelControls lists the names of the controls under it, and those
// controls. Assistive technology hears a panel as a group named by its
// heading; the progress band stays inside its calculation's panel.
struct Panel {
    QWidget* heading = nullptr;
    // The heading first, then the controls it names, in the order it names them.
    std::vector<QWidget*> members;
    // The names it gives that no control of `client` has.
    QStringList missing;

    bool Contains(const QWidget* widget) const;
};

// The panels among the direct children of `client` (the widget that holds a
// window's controls), in the order of its children.
std::vector<Panel> PanelsOf(const QWidget& client);

// The panel among `panels` that `widget` belongs to, or null.
const Panel* PanelOf(const std::vector<Panel>& panels, const QWidget* widget);

} // namespace forms
