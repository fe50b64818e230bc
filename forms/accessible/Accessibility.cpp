#include "forms/accessible/Accessibility.h"

#include "forms/dialogs/ErrorBox.h"
#include "forms/kernel/AccessibleEvents.h"
#include "forms/widgets/DepthPlot.h"
#include "forms/widgets/Panels.h"
#include "forms/widgets/TControls.h"
#include "forms/widgets/TForm.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QValidator>

#include <vector>

namespace forms {

namespace {

// --- panels ----------------------------------------------------------------

// Stands for a panel on the accessibility bus. A plain object, no widget, so
// that nothing on the screen changes for it; it lives with its heading.
class PanelGroup : public QObject {
public:
    explicit PanelGroup(QWidget* heading) : QObject(heading) {}
};

// The widget that holds a form's controls, when `widget` is one.
bool IsClient(const QWidget* widget) {
    const auto* form = qobject_cast<const TForm*>(widget->window());
    return form != nullptr && form->Scroller() != nullptr && form->Scroller()->widget() == widget;
}

// The object that stands for `panel`, made the first time it is asked for.
PanelGroup* GroupFor(const Panel& panel) {
    // Without a meta-object of its own, it is told from other children by its type.
    for (QObject* child : panel.heading->children()) {
        if (auto* group = dynamic_cast<PanelGroup*>(child)) return group;
    }
    return new PanelGroup(panel.heading);
}

// The group of the panel a control belongs to, or null.
QAccessibleInterface* GroupOf(QWidget* control) {
    QWidget* client = control->parentWidget();
    if (client == nullptr || !IsClient(client)) return nullptr;
    const std::vector<Panel> panels = PanelsOf(*client);
    const Panel* panel = PanelOf(panels, control);
    return panel != nullptr ? QAccessible::queryAccessibleInterface(GroupFor(*panel)) : nullptr;
}

// A child of a list, as the accessibility bus asks for it.
template <class T>
QAccessibleInterface* ChildIn(const std::vector<T*>& children, int index) {
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(children[static_cast<std::size_t>(index)]);
}

template <class T>
int IndexIn(const std::vector<T*>& children, const QAccessibleInterface* child) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (child != nullptr && child->object() == children[i]) return static_cast<int>(i);
    }
    return -1;
}

class PanelInterface : public QAccessibleObject {
public:
    explicit PanelInterface(PanelGroup* group) : QAccessibleObject(group) {}

    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override { return {}; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QString();
        const QWidget* heading = Heading();
        if (heading == nullptr) return QString();
        return heading->accessibleName().isEmpty() ? heading->property("text").toString() : heading->accessibleName();
    }

    QRect rect() const override {
        QRect bounds;
        for (const QWidget* member : Members()) bounds |= QRect(member->mapToGlobal(QPoint(0, 0)), member->size());
        return bounds;
    }

    QAccessibleInterface* parent() const override {
        const QWidget* heading = Heading();
        return heading == nullptr ? nullptr : QAccessible::queryAccessibleInterface(heading->parentWidget());
    }
    int childCount() const override { return static_cast<int>(Members().size()); }
    QAccessibleInterface* child(int index) const override { return ChildIn(Members(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return IndexIn(Members(), child); }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* member : Members()) {
            if (member->isVisible() && QRect(member->mapToGlobal(QPoint(0, 0)), member->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(member);
            }
        }
        return nullptr;
    }

private:
    QWidget* Heading() const { return qobject_cast<QWidget*>(object() ? object()->parent() : nullptr); }

    std::vector<QWidget*> Members() const {
        QWidget* heading = Heading();
        if (heading == nullptr || heading->parentWidget() == nullptr) return {};
        for (Panel& panel : PanelsOf(*heading->parentWidget())) {
            if (panel.heading == heading) return std::move(panel.members);
        }
        return {};
    }
};

// The widget that holds the controls: its children are the panels' groups,
// then whatever belongs to no panel.
class ClientInterface : public QAccessibleWidget {
public:
    explicit ClientInterface(QWidget* client) : QAccessibleWidget(client) {}

    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override { return ChildIn(Children(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return IndexIn(Children(), child); }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* candidate = child(i);
            if (candidate != nullptr && candidate->rect().contains(x, y)) return candidate;
        }
        return nullptr;
    }

private:
    std::vector<QObject*> Children() const {
        const std::vector<Panel> panels = PanelsOf(*widget());
        std::vector<QObject*> children;
        for (const Panel& panel : panels) children.push_back(GroupFor(panel));
        for (QWidget* control : widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!control->isWindow() && PanelOf(panels, control) == nullptr) children.push_back(control);
        }
        return children;
    }
};

// A control whose parent, for assistive technology, is its panel's group.
template <class Base>
class InPanel : public Base {
public:
    using Base::Base;

    QAccessibleInterface* parent() const override {
        if (QAccessibleInterface* group = GroupOf(this->widget())) return group;
        return Base::parent();
    }
};

// --- controls --------------------------------------------------------------

class ButtonInterface : public QAccessibleWidget {
public:
    explicit ButtonInterface(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Button()->text().remove('&');
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Button()->isDown();
        if (const auto* push = qobject_cast<const QPushButton*>(Button())) state.defaultButton = push->isDefault();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) return;
        // Later, as a click by key is: a handler that runs a calculation
        // must not run inside the call of the accessibility bus.
        if (action == pressAction()) {
            Button()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

bool IsErrorBox(const QWidget* widget) { return qobject_cast<const ErrorBox*>(widget) != nullptr; }

class LabelInterface : public QAccessibleWidget {
public:
    explicit LabelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Label()->text();
        return QAccessibleWidget::text(t);
    }

    // The message of an error box labels the box: a reader then takes it
    // for part of the box, said with it once, and not for a text of its own.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        QWidget* box = widget()->window();
        if ((match & QAccessible::Label) && box != widget() && IsErrorBox(box) && !Label()->text().isEmpty()) {
            found.append({QAccessible::queryAccessibleInterface(box), QAccessible::Label});
        }
        return found;
    }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

// Qt's own interface of a line edit reports runs of attributes of no length;
// a reader that builds the spoken line from them drops its last character.
// This one reports the whole text as one run, and otherwise answers from the
// line edit's public interface.
class EditInterface : public QAccessibleWidget,
                      public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
public:
    explicit EditInterface(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Edit()->text();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) {
            Replace(text);
            return;
        }
        QAccessibleWidget::setText(t, text);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Edit()->isReadOnly();
        state.readOnly = Edit()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // Selection and cursor.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !Edit()->hasSelectedText()) return;
        *start = Edit()->selectionStart();
        *end = *start + Edit()->selectionLength();
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) Edit()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) Edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }

    // Text.
    QString text(int start, int end) const override { return Edit()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    QString attributes(int offset, int* start, int* end) const override {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *start = *end = -1;
        } else {
            *start = 0;
            *end = count;
        }
        return QString();
    }

    // Geometry: the field shows its text from the left, scrolled only once it
    // is wider than the field.
    QRect characterRect(int offset) const override {
        const QString text = Edit()->text();
        if (offset < 0 || offset >= text.size()) return QRect();
        const QFontMetrics metrics(Edit()->font());
        const QRect contents = Edit()->contentsRect().marginsRemoved(Edit()->textMargins());
        const int left = contents.left() + kTextIndent + metrics.horizontalAdvance(text.left(offset));
        const QRect local(left, contents.top() + (contents.height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(text.mid(offset, 1)), metrics.height());
        return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Edit()->mapFromGlobal(point);
        return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int start, int /*end*/) override { Edit()->setCursorPosition(start); }

    // Edits, each asking the field's validator first, as typing does.
    void deleteText(int start, int end) override { Replace(Edit()->text().remove(start, end - start)); }
    void insertText(int offset, const QString& text) override { Replace(Edit()->text().insert(offset, text)); }
    void replaceText(int start, int end, const QString& text) override {
        Replace(Edit()->text().replace(start, end - start, text));
    }

private:
    // Where a line edit starts its text inside its frame.
    static constexpr int kTextIndent = 2;

    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }

    void Replace(QString text) {
        if (Edit()->isReadOnly()) return;
        if (const QValidator* validator = Edit()->validator()) {
            int position = 0;
            if (validator->validate(text, position) != QValidator::Acceptable) return;
        }
        Edit()->setText(text);
    }
};

// --- windows ---------------------------------------------------------------

// Qt gives a window of its own class the role of a plain container; a reader
// then does not treat it as an application's window.
class FormInterface : public QAccessibleWidget {
public:
    explicit FormInterface(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
};

// An alert with a name a person understands when it is spoken (the caption
// is the program's file name) that carries its message: a dialog alone would
// say only its caption, and the message sits in a child label.
class ErrorBoxInterface : public QAccessibleWidget {
public:
    explicit ErrorBoxInterface(ErrorBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return QStringLiteral("Fehler");
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            return static_cast<const ErrorBox*>(widget())->Text();
        }
        return QAccessibleWidget::text(t);
    }
};

// --- what the window shows while it computes ---------------------------------

class AnnouncerInterface : public QAccessibleObject {
public:
    explicit AnnouncerInterface(Announcer* announcer) : QAccessibleObject(announcer) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<Announcer*>(object())->text : QString();
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(object()->parent()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
};

// The depth plot stands where its column is; figures too wide for the column
// reach left over rows that the panel leaves clear, outside what a screen
// reader's review would take for the chart.
class ChartInterface : public QAccessibleWidget {
public:
    explicit ChartInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Chart) {}

    QRect rect() const override {
        const QRect column = widget()->property("column").toRect();
        if (!column.isValid()) return QAccessibleWidget::rect();
        return QRect(widget()->mapToGlobal(column.topLeft()), column.size());
    }
};

// Qt asks for each class of an object from the most derived one up; answering
// only for the exact class names leaves every other object to Qt.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (object == nullptr) return nullptr;
    if (!object->isWidgetType()) {
        if (className != QLatin1String("QObject")) return nullptr;
        if (auto* group = dynamic_cast<PanelGroup*>(object)) return new PanelInterface(group);
        if (auto* announcer = dynamic_cast<Announcer*>(object)) return new AnnouncerInterface(announcer);
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    const auto is = [&className](const QMetaObject& meta) { return className == QLatin1String(meta.className()); };
    if (is(TForm::staticMetaObject) && widget->isWindow()) return new FormInterface(widget);
    if (className == QLatin1String("QWidget") && IsClient(widget)) return new ClientInterface(widget);
    if (className == QLatin1String("QWidget") && widget->objectName() == QLatin1String(DepthPlot::kObjectName)) {
        return new ChartInterface(widget);
    }
    if (is(TEdit::staticMetaObject)) return new InPanel<EditInterface>(static_cast<QLineEdit*>(widget));
    if (is(TButton::staticMetaObject)) return new InPanel<ButtonInterface>(static_cast<QAbstractButton*>(widget));
    if (is(TLabel::staticMetaObject)) return new InPanel<LabelInterface>(static_cast<QLabel*>(widget));
    if (is(ErrorBox::staticMetaObject)) return new ErrorBoxInterface(static_cast<ErrorBox*>(widget));
    if (is(QLabel::staticMetaObject) && IsErrorBox(widget->window())) {
        return new LabelInterface(static_cast<QLabel*>(widget));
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
