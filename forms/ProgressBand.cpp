#include "forms/ProgressBand.h"

#include "forms/Announcement.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

// What the band floats on: the visible part of the scroll area the field sits
// in, which reaches below the controls' extent; else the field's parent.
QWidget* Host(QWidget& field) {
    for (QWidget* widget = field.parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (auto* scroller = qobject_cast<QScrollArea*>(widget)) return scroller->viewport();
    }
    return field.parentWidget() != nullptr ? field.parentWidget() : &field;
}

// Paints its fill in ProgressBand::kSteps steps (kept in its property
// "steps"), while its value, which is what assistive technology reads and
// hears of, is the whole percent, changed at most once in
// kSpokenValueMilliseconds.
class Bar : public QProgressBar {
public:
    explicit Bar(QWidget* parent) : QProgressBar(parent) {
        setRange(0, 100);
        setValue(0);
        setProperty("steps", 0);
    }

    // Whether the value changed.
    bool SetSteps(int steps) {
        if (steps != property("steps").toInt()) {
            setProperty("steps", steps);
            update();
        }
        const int percent = static_cast<int>(static_cast<long long>(steps) * 100 / ProgressBand::kSteps);
        if (percent != value() &&
            (!valueSet_.isValid() || valueSet_.elapsed() >= ProgressBand::kSpokenValueMilliseconds)) {
            setValue(percent);
            valueSet_.start();
            return true;
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QStylePainter painter(this);
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        option.minimum = 0;
        option.maximum = ProgressBand::kSteps;
        option.progress = property("steps").toInt();
        painter.drawControl(QStyle::CE_ProgressBar, option);
    }

private:
    QElapsedTimer valueSet_;
};

} // namespace

ProgressBand::ProgressBand(QWidget& field, const QString& accessibleName) : field_(&field) {
    QWidget* host = Host(field);
    bar_ = new Bar(host);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setTextVisible(false);
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->setAccessibleName(accessibleName);
    bar_->hide();
    line_ = new QLabel(host);
    line_->setObjectName(QStringLiteral("ProgressLine"));
    line_->setFocusPolicy(Qt::NoFocus);
    line_->hide();
}

ProgressBand::~ProgressBand() {
    delete bar_;
    delete line_;
}

void ProgressBand::Show(double fraction, const QString& line, const QString& spoken) {
    if (field_ == nullptr || bar_ == nullptr || line_ == nullptr) return;
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // The whole line, which the label may have to cut short, goes with the
    // value: a new description is an event on the bus as well.
    if (static_cast<Bar*>(bar_.data())->SetSteps(static_cast<int>(std::lround(clamped * kSteps))) || !shown_) {
        bar_->setAccessibleDescription(line);
    }
    line_->setText(line);
    Place();
    bar_->show();
    bar_->raise();
    line_->show();
    line_->raise();
    if (!shown_) Announce(*field_, spoken);
    shown_ = true;
}

QWidget* ProgressBand::FloatsOn() const { return bar_ != nullptr ? bar_->parentWidget() : nullptr; }

QRect ProgressBand::Extent() const {
    if (!shown_ || bar_ == nullptr || line_ == nullptr) return {};
    return bar_->geometry().united(line_->geometry());
}

void ProgressBand::Place() {
    QWidget* host = bar_->parentWidget();
    const QPoint below = field_->mapTo(host, QPoint(0, field_->height() + kGap));
    // Thinner than the field, so that it reads as a bar and not as another field.
    const int barHeight = std::max(6, field_->height() / 2);
    bar_->setGeometry(below.x(), below.y(), field_->width(), barHeight);

    // The line starts under the field and moves left only as far as it must
    // to stay inside; where even the whole width is too little, it is cut
    // with an ellipsis (the bar's description keeps all of it).
    const QFontMetrics metrics(line_->font());
    // Keep a little space from the window's edges, no more: a long line
    // (years of work and the way out) needs nearly the whole width.
    const int margin =
        std::max(0, std::min({below.x(), host->width() - below.x() - field_->width(), metrics.height() / 2}));
    const int room = std::max(1, host->width() - 2 * margin);
    const QString text = metrics.elidedText(line_->text(), Qt::ElideRight, room);
    if (text != line_->text()) line_->setText(text);
    const int width = std::min(metrics.horizontalAdvance(text) + 2, room);
    const int left = std::clamp(below.x(), margin, std::max(margin, host->width() - margin - width));
    line_->setGeometry(left, below.y() + barHeight + kGap, width, metrics.height());
}

} // namespace forms
