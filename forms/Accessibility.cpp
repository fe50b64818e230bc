#include "forms/Accessibility.h"

#include "forms/TForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMessageBox>

namespace forms {

namespace {

// Qt gives a window of its own class the role of a plain container; a reader
// then does not treat it as an application's window.
class FormInterface : public QAccessibleWidget {
public:
    explicit FormInterface(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
};

// Qt's alert says only its caption; the message sits in a child label.
class ErrorBoxInterface : public QAccessibleWidget {
public:
    explicit ErrorBoxInterface(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            const auto* box = static_cast<const QMessageBox*>(widget());
            QString message = box->text();
            if (!box->informativeText().isEmpty()) message += QLatin1Char('\n') + box->informativeText();
            return message;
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
    if (className == QLatin1String(QMessageBox::staticMetaObject.className())) {
        return new ErrorBoxInterface(static_cast<QMessageBox*>(widget));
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
