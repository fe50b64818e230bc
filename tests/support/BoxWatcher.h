#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>

#include <functional>

// What an error box looked like while it was open.
struct BoxSeen {
    bool opened = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString buttonText;
    bool modal = false;
    bool plainText = false;
    QRect frame;
    // No larger than its screen, with its OK button inside it.
    bool fitsTheScreen = false;
    bool okVisible = false;
};

// Runs `open`, which is expected to open a message box and wait for it; as
// soon as the box shows, records it and closes it with `close` (by default a
// click on its first button).
inline BoxSeen WatchBox(const std::function<void()>& open, const std::function<void(QMessageBox&)>& close = {}) {
    BoxSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll.stop();
        seen.opened = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.buttonText = box->buttons().isEmpty() ? QString() : box->buttons().front()->text();
        seen.modal = box->windowModality() == Qt::ApplicationModal;
        seen.plainText = box->textFormat() == Qt::PlainText;
        seen.frame = box->frameGeometry();
        const QSize screen = box->screen()->availableGeometry().size();
        seen.fitsTheScreen = seen.frame.width() <= screen.width() && seen.frame.height() <= screen.height();
        if (!box->buttons().isEmpty()) {
            QAbstractButton* ok = box->buttons().front();
            seen.okVisible = ok->isVisible() && box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size()));
        }
        if (close) {
            close(*box);
        } else {
            box->buttons().front()->click();
        }
    });
    poll.start();
    open();
    return seen;
}
