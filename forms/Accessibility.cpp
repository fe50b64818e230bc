#include "forms/Accessibility.h"

#include "forms/ErrorBox.h"
#include "forms/TForm.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace forms {

namespace {

// Qt gives a window of its own class the role of a plain container; a reader
// then does not treat it as an application's window.
class FormInterface : public QAccessibleWidget {
public:
    explicit FormInterface(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
};

// An alert named by its caption that carries its message: a dialog alone
// would say only its caption, and the message sits in a child label.
class ErrorBoxInterface : public QAccessibleWidget {
public:
    explicit ErrorBoxInterface(ErrorBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            return static_cast<const ErrorBox*>(widget())->Text();
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt asks for each class of an object from the most derived one up; answering
// only for the exact class names leaves every other object to Qt.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(TForm::staticMetaObject.className()) && widget->isWindow()) {
        return new FormInterface(widget);
    }
    if (className == QLatin1String(ErrorBox::staticMetaObject.className())) {
        return new ErrorBoxInterface(static_cast<ErrorBox*>(widget));
    }
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

} // namespace forms
