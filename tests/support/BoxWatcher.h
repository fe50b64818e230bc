// SPDX-License-Identifier: MIT
#pragma once

#include "forms/dialogs/ErrorBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStyle>
#include <QTimer>

#include <cstdlib>
#include <functional>

// What an error box looked like while it was open.
struct BoxSeen {
    bool opened = false;
    QString title, text;
    bool errorIcon = false; // the style's error icon, at whatever size
    int iconSize = 0;
    int buttons = 0;
    QString buttonText;
    bool modal = false;
    bool plainText = false;
    QRect frame;
    // No larger than its screen, with its OK button inside it.
    bool fitsTheScreen = false;
    bool okVisible = false;
};

// Whether `shown` is the picture the style gives for errors: both brought to
// 32 pixels, their colours differ little on average.
inline bool IsTheErrorIcon(const QPixmap& shown, const QWidget& box) {
    if (shown.isNull()) return false;
    const auto at32 = [](const QPixmap& picture) {
        return picture.toImage()
            .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage a = at32(shown);
    const QImage b = at32(box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(32));
    long difference = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            difference += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                          std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return difference < 32 * 32 * 4 * 12;
}

// Runs `open`, which is expected to open an error box and wait for it; as
// soon as the box shows, records it and closes it with `close` (by default a
// click on its OK button).
inline BoxSeen WatchBox(const std::function<void()>& open, const std::function<void(forms::ErrorBox&)>& close = {}) {
    BoxSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<forms::ErrorBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll.stop();
        seen.opened = true;
        seen.title = box->windowTitle();
        seen.text = box->Text();
        seen.errorIcon = IsTheErrorIcon(box->Icon(), *box);
        seen.iconSize = box->Icon().width();
        const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
        seen.buttons = static_cast<int>(buttons.size());
        seen.buttonText = box->OkButton()->text();
        seen.modal = box->windowModality() == Qt::ApplicationModal;
        seen.plainText = true;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText) seen.plainText = false;
        }
        seen.frame = box->frameGeometry();
        const QSize screen = box->screen()->availableGeometry().size();
        seen.fitsTheScreen = seen.frame.width() <= screen.width() && seen.frame.height() <= screen.height();
        const QPushButton* ok = box->OkButton();
        seen.okVisible = ok->isVisible() && box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size()));
        if (close) {
            close(*box);
        } else {
            box->OkButton()->click();
        }
    });
    poll.start();
    open();
    return seen;
}
