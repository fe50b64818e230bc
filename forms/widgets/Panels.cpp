// SPDX-License-Identifier: MIT
#include "forms/widgets/Panels.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace forms {

namespace {

// Groups controls into panels from a property on a client's direct children, then finds the panel
// holding a given widget. The panels keep bare pointers and own no widget, so they must not
// outlive the controls.
constexpr const char* kPanelControls = "PanelControls";

} // namespace

bool Panel::Contains(const QWidget* widget) const {
    return std::find(members.begin(), members.end(), widget) != members.end();
}

std::vector<Panel> PanelsOf(const QWidget& client) {
    std::vector<Panel> panels;
    for (QWidget* heading : client.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant names = heading->property(kPanelControls);
        // An empty list still makes a panel, with just its heading.
        if (!names.isValid()) continue;
        Panel panel;
        panel.heading = heading;
        panel.members.push_back(heading);
        for (const QString& name : names.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A name found only deeper than the direct children counts as missing.
            if (auto* member = client.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
                panel.members.push_back(member);
            } else {
                panel.missing.push_back(name);
            }
        }
        panels.push_back(std::move(panel));
    }
    return panels;
}

const Panel* PanelOf(const std::vector<Panel>& panels, const QWidget* widget) {
    const auto found =
        std::find_if(panels.begin(), panels.end(), [widget](const Panel& panel) { return panel.Contains(widget); });
    // Points into the caller's vector, so it is valid only while that stays unchanged.
    return found != panels.end() ? &*found : nullptr;
}

} // namespace forms
