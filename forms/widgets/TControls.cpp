// SPDX-License-Identifier: MIT
#include "forms/widgets/TControls.h"

#include "forms/widgets/BusyState.h"

#include "base/Exception.h"
#include "forms/kernel/Exceptions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

#include <limits>
#include <memory>

namespace forms {

namespace {

// Refuses every change while its field is held, and nothing otherwise. A
// screen reader's "set the text" asks it before it changes anything, so that
// edit is refused outright; other ways of changing the text do not ask, and
// the field puts its text back after them.
class HoldValidator : public QValidator {
public:
    HoldValidator(QObject* parent, const bool& held) : QValidator(parent), held_(held) {}

    State validate(QString& /*input*/, int& /*position*/) const override { return held_ ? Invalid : Acceptable; }

private:
    const bool& held_;
};

} // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    // QLineEdit holds 32,767 characters unless told otherwise and cuts a
    // longer paste without a word; a number with forty thousand leading zeros
    // is still a number.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new HoldValidator(this, held_));
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (held_ && text() != heldText_) setText(heldText_);
    });
}

void TEdit::Hold(bool held) {
    held_ = held;
    heldText_ = held ? text() : QString();
}

std::string TEdit::Text() const { return text().toStdString(); }

void TEdit::SetText(std::string_view text) {
    setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// QLineEdit::clear() is an edit that can be undone, so the field's whole undo
// history stays, with every character ever pasted; setting the text instead
// drops it.
//
// A screen reader (Orca) takes a caret that moves in a field for the focus
// arriving there when the field has the focus by the time it looks, and then
// does not speak the real focus move that follows: so a field emptied just
// before it takes the focus would get it in silence. Selecting the text
// backwards first brings the caret to the start with a change of selection
// instead, and emptying the field then leaves the caret where it is.
void TEdit::Clear() {
    if (!hasFocus() && cursorPosition() != 0)
        setSelection(static_cast<int>(text().size()), -static_cast<int>(text().size()));
    setText(QString());
}

void TEdit::SetFocus() { setFocus(Qt::OtherFocusReason); }

bool TEdit::TooLongWith(const QString& inserted, bool replacesSelection) const {
    const qsizetype kept = text().size() - (replacesSelection ? selectedText().size() : 0);
    return inserted.size() > maxLength() - kept;
}

bool TEdit::MayPaste(const QString& inserted, bool replacesSelection) const {
    if (!TooLongWith(inserted, replacesSelection)) return true;
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString message =
        QStringLiteral("Der eingefügte Text ist %1 Zeichen lang; das Feld fasst höchstens %2 Zeichen. Nichts wurde "
                       "eingefügt")
            .arg(german.toString(inserted.size()), german.toString(maxLength()));
    HandleException(std::make_exception_ptr(base::Exception(message.toStdString())));
    return false;
}

void TEdit::AddContextAction(QAction* action) {
    if (action != nullptr && !contextActions_.contains(action)) contextActions_.append(action);
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste && !isReadOnly() && !MayPaste(QGuiApplication::clipboard()->text())) {
        event->accept();
        return;
    }
    // Shift+F10 opens the context menu as the Menu key does, where desktops
    // have it open one; Qt itself knows only the Menu key.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QRect caret = cursorRect();
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, caret.center(), mapToGlobal(caret.center()));
        contextMenuEvent(&menuEvent);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection() &&
        !MayPaste(QGuiApplication::clipboard()->text(QClipboard::Selection))) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// The standard menu's "Einfügen" is QLineEdit's paste(), which is no virtual
// function: the action is led through the same check first. Qt names none of
// the menu's actions; it is known by its text, Qt's own (translated) "&Paste"
// before the shortcut that may follow a tab.
void TEdit::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) != pasteText) continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] {
            if (MayPaste(QGuiApplication::clipboard()->text())) paste();
        });
    }
    // Each added action shows as an entry of this menu's own that triggers
    // it: Qt keeps the accessible interface of a menu's entry with the action,
    // so the action itself in a second menu would reach a screen reader as
    // the entry of the first one, which is gone.
    bool separated = false;
    for (const QPointer<QAction>& action : contextActions_) {
        if (action == nullptr) continue;
        if (!separated) menu->addSeparator();
        separated = true;
        QAction* entry = menu->addAction(action->icon(), action->text());
        entry->setEnabled(action->isEnabled());
        entry->setToolTip(action->toolTip());
        connect(entry, &QAction::triggered, action.data(), [target = action] {
            if (target != nullptr) target->trigger();
        });
    }
    menu->exec(event->globalPos());
}

void TEdit::dropEvent(QDropEvent* event) {
    // A drop from elsewhere goes in where it falls, beside the selection.
    if (event->mimeData()->hasText() && !isReadOnly() && event->source() != this &&
        !MayPaste(event->mimeData()->text(), false)) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) selectAll();
}

namespace {

// Whether a modal window other than the button's own stands over it, as the
// error box does over the window: its buttons then take no click, not even
// one that reaches them past the box (a screen reader's "press").
bool UnderAnotherModalWindow(const QWidget& button) {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal != button.window();
}

} // namespace

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QAbstractButton::pressed, this,
            [this] { pressedWhileRefusing_ = WaitingWhileBusy() || UnderAnotherModalWindow(*this); });
}

bool TButton::RefusesClick() const {
    return WaitingWhileBusy() || UnderAnotherModalWindow(*this) || pressedWhileRefusing_;
}

void TButton::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier && !event->isAutoRepeat()) {
            click();
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return;
    default:
        break;
    }
    QPushButton::keyPressEvent(event);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TLabel::AutoSize() {
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

} // namespace forms
