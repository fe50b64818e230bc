// SPDX-License-Identifier: MIT
#include "forms/widgets/LayoutLoader.h"

#include "forms/widgets/TControls.h"

namespace forms {

// Builds three class names as the program's own controls and leaves other names to QUiLoader; the
// first call that has a parent also runs the callback on it.
QWidget* LayoutLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    if (parent != nullptr && prepared_ == nullptr && prepare_) {
        // Recorded first, so the callback runs once per loader, even if it creates widgets itself.
        prepared_ = parent;
        prepare_(parent);
    }
    QWidget* widget = nullptr;
    if (className == QLatin1String("TEdit")) {
        widget = new TEdit(parent);
    } else if (className == QLatin1String("TButton")) {
        widget = new TButton(parent);
    } else if (className == QLatin1String("TLabel")) {
        widget = new TLabel(parent);
    } else {
        return QUiLoader::createWidget(className, parent, name);
    }
    widget->setObjectName(name);
    return widget;
}

} // namespace forms
