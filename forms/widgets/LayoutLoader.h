// SPDX-License-Identifier: MIT
#pragma once

#include <QUiLoader>

#include <functional>

namespace forms {

// Reads a window layout in Qt Designer's format and creates our own control
// classes for the class names TEdit, TButton and TLabel.
class LayoutLoader : public QUiLoader {
public:
    using QUiLoader::QUiLoader;

    // Called with the window once its own properties are read and before its
    // first control is made, so that the controls are born with what it
    // settles, its font above all.
    void BeforeControls(std::function<void(QWidget*)> prepare) { prepare_ = std::move(prepare); }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;

private:
    std::function<void(QWidget*)> prepare_;
    QWidget* prepared_ = nullptr;
};

} // namespace forms
