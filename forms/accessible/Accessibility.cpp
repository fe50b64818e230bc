// SPDX-License-Identifier: MIT
#include "forms/accessible/Accessibility.h"

#include "forms/accessible/AccessibilityWatch.h"
#include "forms/accessible/AccessibleText.h"
#include "forms/accessible/RunningStatus.h"
#include "forms/dialogs/ErrorBox.h"
#include "forms/kernel/AccessibleEvents.h"
#include "forms/widgets/DepthPlot.h"
#include "forms/widgets/Panels.h"
#include "forms/widgets/TControls.h"
#include "forms/widgets/TForm.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QValidator>

#include <algorithm>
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

bool IsScroller(const QWidget* widget) {
    const auto* form = qobject_cast<const TForm*>(widget->window());
    return form != nullptr && form->Scroller() == widget;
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

// The form's scroll area, with the children Qt's own interface gives it (the
// viewport, then the containers of the scroll bars and the corner while they
// show), but an index outside them has none: Qt 6.4's own reads past its list
// for one and crashes the program, for any program on the bus that asks.
class ScrollerInterface : public QAccessibleWidget {
public:
    explicit ScrollerInterface(QScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override { return ChildIn(Children(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return IndexIn(Children(), child); }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* child : Children()) {
            if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(child);
            }
        }
        return nullptr;
    }

private:
    std::vector<QWidget*> Children() const {
        const auto* area = static_cast<const QScrollArea*>(widget());
        std::vector<QWidget*> children{area->viewport()};
        for (QWidget* shown : {area->horizontalScrollBar()->parentWidget(), area->verticalScrollBar()->parentWidget(),
                               area->cornerWidget()}) {
            if (shown != nullptr && shown != area && shown->isVisible()) children.push_back(shown);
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

    // Where a calculation stands, when a reader asks the focused control
    // what it is ("where am I"); its own description otherwise.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && this->widget()->hasFocus()) {
            if (const QString status = RunningStatusOf(*this->widget()); !status.isEmpty()) return status;
        }
        return Base::text(t);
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
        const AccessibilityCall call("doAction");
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

// Its text is also a text interface of our own, so that a reader that reads
// labels by word or line gets its answers from us, whatever Qt version would
// otherwise answer for a label.
class LabelInterface : public QAccessibleWidget, public ReadOnlyTextInterface {
public:
    explicit LabelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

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
    QString WholeText() const override { return Label()->text(); }
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

// Qt's own interface of a line edit reports runs of attributes of no length;
// a reader that builds the spoken line from them drops its last character.
// This one reports the whole text as one run, and otherwise answers from the
// line edit's public interface, every offset clamped into the text first: the
// field's own functions warn at one outside, and a text made as long as an
// offset of a billion would take the window with it.
class EditInterface : public QAccessibleWidget, public BoundedTextInterface, public QAccessibleEditableTextInterface {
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
        const AccessibilityCall call("setText");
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
        const AccessibilityCall call("setSelection");
        if (index != 0) return;
        const int from = Clamp(start);
        Edit()->setSelection(from, Clamp(end) - from);
    }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override {
        const AccessibilityCall call("setCursorPosition");
        Edit()->setCursorPosition(Clamp(position));
    }

    // Text.
    QString text(int start, int end) const override {
        const AccessibilityCall call("text");
        return Clamped(start, end);
    }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }

    // Geometry: the field shows its text from the left, scrolled only once it
    // is wider than the field.
    QRect characterRect(int offset) const override {
        const AccessibilityCall call("characterRect");
        // Qt's bridge asks a range's extents character by character, as far
        // as the range goes past the text: those answers cost nothing more.
        if (offset < 0) return QRect();
        const QString text = Edit()->text();
        if (offset >= text.size()) return QRect();
        const QFontMetrics metrics(Edit()->font());
        const QRect contents = Edit()->contentsRect().marginsRemoved(Edit()->textMargins());
        const int left = contents.left() + kTextIndent + metrics.horizontalAdvance(text.left(offset));
        const QRect local(left, contents.top() + (contents.height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(text.mid(offset, 1)), metrics.height());
        return QRect(Edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const AccessibilityCall call("offsetAtPoint");
        const QPoint local = Edit()->mapFromGlobal(point);
        return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int start, int /*end*/) override {
        const AccessibilityCall call("scrollToSubstring");
        Edit()->setCursorPosition(Clamp(start));
    }

    // Edits, each asking the field's validator first, as typing does.
    void deleteText(int start, int end) override {
        const AccessibilityCall call("deleteText");
        const int from = Clamp(start);
        Replace(Edit()->text().remove(from, std::max(0, Clamp(end) - from)));
    }
    void insertText(int offset, const QString& text) override {
        const AccessibilityCall call("insertText");
        Replace(Edit()->text().insert(Clamp(offset), text));
    }
    void replaceText(int start, int end, const QString& text) override {
        const AccessibilityCall call("replaceText");
        const int from = Clamp(start);
        Replace(Edit()->text().replace(from, std::max(0, Clamp(end) - from), text));
    }

private:
    // Where a line edit starts its text inside its frame.
    static constexpr int kTextIndent = 2;

    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    QString WholeText() const override { return Edit()->text(); }
    int Clamp(int offset) const { return std::clamp(offset, 0, characterCount()); }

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

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = !RunningStatusOf(*widget()).isEmpty();
        return state;
    }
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
    if (className == QLatin1String(widget->metaObject()->className()) && IsScroller(widget)) {
        return new ScrollerInterface(static_cast<QScrollArea*>(widget));
    }
    if (is(TEdit::staticMetaObject)) return new InPanel<EditInterface>(static_cast<QLineEdit*>(widget));
    if (is(TButton::staticMetaObject)) return new InPanel<ButtonInterface>(static_cast<QAbstractButton*>(widget));
    if (is(TLabel::staticMetaObject)) return new InPanel<LabelInterface>(static_cast<QLabel*>(widget));
    if (is(ErrorBox::staticMetaObject)) return new ErrorBoxInterface(static_cast<ErrorBox*>(widget));
    // Every other label too, in any window of the program: the line of
    // progress, the labels of its other windows.
    if (is(QLabel::staticMetaObject)) return new LabelInterface(static_cast<QLabel*>(widget));
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        StartAccessibilityWatch();
        // Each turn of the event loop, a nested one's too, ends a run of
        // accessibility calls for the watch.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &NoteEventLoopRan);
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &NoteEventLoopRan);
        }
        return true;
    }();
    (void)installed;
}

} // namespace forms
