// SPDX-License-Identifier: MIT
#include "forms/widgets/ProgressBand.h"

#include "forms/kernel/AccessibleEvents.h"
#include "forms/widgets/Panels.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// The panel `field` belongs to, on `host`: its horizontal extent, from its
// leftmost control to `gap` before the next panel to its right, or before
// the host's right edge, and the places of its heading and controls (Panels.h).
// A field in none has the host's whole width and itself as its only control.
struct PanelExtent {
    int left;
    int right;
    std::vector<QRect> controls;
};

PanelExtent ExtentOf(const QWidget& field, const QWidget& host, int gap) {
    const auto placeOf = [&host](const QWidget& widget) {
        return QRect(widget.mapTo(&host, QPoint(0, 0)), widget.size());
    };
    struct Span {
        int left;
        std::vector<QRect> controls;
        bool own;
    };
    std::vector<Span> panels;
    if (const QWidget* client = field.parentWidget()) {
        for (const Panel& each : PanelsOf(*client)) {
            Span span{placeOf(*each.heading).x(), {}, each.Contains(&field)};
            for (const QWidget* member : each.members) {
                span.controls.push_back(placeOf(*member));
                span.left = std::min(span.left, span.controls.back().x());
            }
            panels.push_back(std::move(span));
        }
    }
    const auto own = std::find_if(panels.begin(), panels.end(), [](const Span& span) { return span.own; });
    PanelExtent panel{own != panels.end() ? own->left : std::min(gap, placeOf(field).x()), host.width() - gap,
                      own != panels.end() ? own->controls : std::vector<QRect>{placeOf(field)}};
    for (const Span& other : panels) {
        if (!other.own && other.left > panel.left) panel.right = std::min(panel.right, other.left - gap);
    }
    panel.right = std::max(panel.left + 1, panel.right);
    return panel;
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

// The lines of text under the bar, one under the other at one pitch, each on
// the same baseline within its line: a line whose figures have raised digits,
// which the window's font may lack and a fallback font then draws, is no
// higher than the others, so the lines never shift as their figures change.
// Its text, what assistive technology reads, is the lines as they are, one a
// line.
class Lines : public QLabel {
public:
    explicit Lines(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // The ascent and the height of a line, the fallback fonts' included.
    static std::pair<qreal, qreal> Pitch(const QFont& font) {
        const QFontMetricsF metrics(font);
        qreal ascent = metrics.ascent();
        qreal descent = metrics.descent();
        QTextLayout sample(QString::fromUtf8("Ag 10⁴¹⁸⁰ ⁻⁹²³"), font);
        sample.beginLayout();
        const QTextLine line = sample.createLine();
        sample.endLayout();
        if (line.isValid()) {
            ascent = std::max(ascent, line.ascent());
            descent = std::max(descent, line.descent());
        }
        return {std::ceil(ascent), std::ceil(ascent) + std::ceil(descent) + std::max<qreal>(0, metrics.leading())};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        const auto [ascent, pitch] = Pitch(font());
        qreal baseline = ascent;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            painter.drawText(QPointF(0, baseline), line);
            baseline += pitch;
        }
    }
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
    line_ = new Lines(host);
    line_->setObjectName(QStringLiteral("ProgressLine"));
    line_->setFocusPolicy(Qt::NoFocus);
    line_->hide();
}

ProgressBand::~ProgressBand() {
    delete bar_;
    delete line_;
}

void ProgressBand::Show(double fraction, const Layout& layout, const QString& description, const QString& spoken) {
    if (field_ == nullptr || bar_ == nullptr || line_ == nullptr) return;
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // The whole text goes with the value: a new description is an event on
    // the bus as well.
    if (static_cast<Bar*>(bar_.data())->SetSteps(static_cast<int>(std::lround(clamped * kSteps))) || !shown_) {
        bar_->setAccessibleDescription(description);
    }
    layout_ = layout;
    Place();
    bar_->show();
    bar_->raise();
    line_->show();
    line_->raise();
    if (!spoken_ && !spoken.isEmpty()) {
        Announce(*field_, spoken);
        spoken_ = true;
    }
    shown_ = true;
}

void ProgressBand::Show(double fraction, const QString& line, const QString& spoken) {
    Show(
        fraction, [line](int, const Measure&, int) { return line.split(QLatin1Char('\n')); }, line, spoken);
}

QWidget* ProgressBand::FloatsOn() const { return bar_ != nullptr ? bar_->parentWidget() : nullptr; }

QRect ProgressBand::RoomBeside(int height) const {
    if (!shown_ || bar_ == nullptr) return {};
    const int bottom = bar_->geometry().bottom();
    return RoomIn(bottom + 1 - height, bottom);
}

QRect ProgressBand::RoomIn(int top, int bottom) const {
    if (!shown_ || field_ == nullptr || bar_ == nullptr) return {};
    QWidget* host = bar_->parentWidget();
    const int margin = Margin();
    const PanelExtent panel = ExtentOf(*field_, *host, margin);
    top = std::max(margin, top);
    bottom = std::min(host->height() - 1 - margin, bottom);
    // Right of whatever of the panel reaches into those rows or comes
    // nearer to them than the margin, the field and its bar included.
    int left = std::max(panel.left, margin);
    const auto clear = [&](const QRect& control) {
        if (control.bottom() + margin >= top && control.top() - margin <= bottom) {
            left = std::max(left, control.right() + 1 + margin);
        }
    };
    clear(bar_->geometry());
    for (const QRect& control : panel.controls) clear(control);
    if (left >= panel.right || top > bottom) return {};
    return QRect(QPoint(left, top), QPoint(panel.right - 1, bottom));
}

int ProgressBand::Margin() const {
    if (field_ == nullptr || bar_ == nullptr) return 0;
    const PanelExtent panel = ExtentOf(*field_, *bar_->parentWidget(), LineGap());
    // The gap between two controls that share rows (side by side) or columns
    // (one above the other); overlapping ones have none.
    int least = 0;
    const auto take = [&least](int gap) {
        if (gap > 0 && (least == 0 || gap < least)) least = gap;
    };
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        for (std::size_t j = i + 1; j < panel.controls.size(); ++j) {
            const QRect& a = panel.controls[i];
            const QRect& b = panel.controls[j];
            if (a.top() <= b.bottom() && b.top() <= a.bottom()) {
                take(std::max(b.left() - a.right() - 1, a.left() - b.right() - 1));
            }
            if (a.left() <= b.right() && b.left() <= a.right()) {
                take(std::max(b.top() - a.bottom() - 1, a.top() - b.bottom() - 1));
            }
        }
    }
    return least > 0 ? least : LineGap();
}

int ProgressBand::LineGap() const { return QFontMetrics(line_->font()).height() / 2; }

void ProgressBand::Place() {
    QWidget* host = bar_->parentWidget();
    const QPoint below = field_->mapTo(host, QPoint(0, field_->height() + kGap));
    // Thinner than the field, so that it reads as a bar and not as another field.
    const int barHeight = std::max(6, field_->height() / 2);
    bar_->setGeometry(below.x(), below.y(), field_->width(), barHeight);

    // The lines start under the field and keep to the field's panel: as wide
    // as the panel leaves them, which is fixed while the calculation runs, and
    // as high as the most lines they have held. The layout breaks them, never
    // the label: it keeps each field whole and decides its breaks once for
    // the calculation, so the text never moves sideways or changes its height
    // as its figures change, and never reaches under the other panel.
    const QFontMetrics metrics(line_->font());
    const PanelExtent panel = ExtentOf(*field_, *host, LineGap());
    const int left = std::max(below.x(), panel.left);
    const int width = std::max(1, panel.right - left);
    const auto [ascent, pitch] = Lines::Pitch(line_->font());
    const int top = below.y() + barHeight + kGap;
    const int room = std::max(1, static_cast<int>(std::floor(static_cast<qreal>(host->height() - top) / pitch)));
    const QStringList lines =
        layout_ ? layout_(width, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, room)
                : QStringList();
    line_->setText(lines.join(QLatin1Char('\n')));
    lines_ = std::max(lines_, lines.size());
    line_->setGeometry(left, top, width, static_cast<int>(std::ceil(static_cast<qreal>(lines_) * pitch)));
}

} // namespace forms
