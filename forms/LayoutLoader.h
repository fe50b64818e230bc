#pragma once

#include <QUiLoader>

namespace forms {

// Reads a window layout in Qt Designer's format and creates our own control
// classes for the class names TEdit, TButton and TLabel.
class LayoutLoader : public QUiLoader {
public:
    using QUiLoader::QUiLoader;

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;
};

} // namespace forms
