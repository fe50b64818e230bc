#include "forms/DepthPlot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace forms {

namespace {

constexpr const char* kObjectName = "DepthPlot";

// What the plot floats on: the same as the progress band's.
QWidget* Host(QWidget& field) {
    for (QWidget* widget = field.parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (auto* scroller = qobject_cast<QScrollArea*>(widget)) return scroller->viewport();
    }
    return field.parentWidget() != nullptr ? field.parentWidget() : &field;
}

QAccessibleInterface* ChartFor(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || widget->objectName() != QLatin1String(kObjectName)) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Chart);
}

// The curve in its upper part, the figures in a line of text under it.
class Plot : public QWidget {
public:
    explicit Plot(QWidget* host) : QWidget(host) {
        static const bool installed = [] {
            QAccessible::installFactory(&ChartFor);
            return true;
        }();
        (void)installed;
        setObjectName(QLatin1String(kObjectName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void Add(const std::vector<int>& depths, int deepest, const QString& figures) {
        depths_.insert(depths_.end(), depths.begin(), depths.end());
        // For tests and tools: how many depths the curve holds.
        setProperty("samples", static_cast<qulonglong>(depths_.size()));
        deepest_ = std::max(deepest, 1);
        figures_ = figures;
        if (!described_.isValid() || described_.elapsed() >= DepthPlot::kDescriptionMilliseconds) {
            setAccessibleDescription(figures);
            described_.start();
        }
        update();
    }

    // Room for the curve, as wide as the field, and for the figures.
    int CurveWidth() const { return curveWidth_; }
    void SetCurveWidth(int width) { curveWidth_ = width; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const QRect curve(0, 0, std::min(curveWidth_, width()), height() - metrics.height() - DepthPlot::kGap);
        if (curve.height() > 2 && curve.width() > 2) {
            painter.fillRect(curve, palette().base());
            painter.setPen(palette().mid().color());
            painter.drawRect(curve.adjusted(0, 0, -1, -1));
            const QRect inside = curve.adjusted(1, 1, -1, -1);
            const int count = static_cast<int>(depths_.size());
            const int columns = std::min(count, inside.width());
            if (columns > 0) {
                QPainterPath area;
                area.moveTo(inside.left(), inside.bottom() + 1);
                for (int column = 0; column < columns; ++column) {
                    // The deepest of the depths this column stands for, so
                    // that squeezing the run never hides a climb.
                    const auto from = depths_.begin() + static_cast<long>(column) * count / columns;
                    const auto to = depths_.begin() + static_cast<long>(column + 1) * count / columns;
                    const int depth = std::clamp(*std::max_element(from, to), 0, deepest_);
                    const double y = inside.bottom() + 1 - static_cast<double>(depth) * inside.height() / deepest_;
                    area.lineTo(inside.left() + column, y);
                    area.lineTo(inside.left() + column + 1, y);
                }
                area.lineTo(inside.left() + columns, inside.bottom() + 1);
                area.closeSubpath();
                QColor fill = palette().highlight().color();
                painter.fillPath(area, fill);
            }
        }
        painter.setPen(palette().windowText().color());
        painter.drawText(QRect(0, height() - metrics.height(), width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, figures_);
    }

private:
    std::vector<int> depths_;
    int deepest_ = 1;
    QString figures_;
    int curveWidth_ = 0;
    QElapsedTimer described_;
};

} // namespace

DepthPlot::DepthPlot(QWidget& field, const QString& accessibleName) : field_(&field) {
    plot_ = new Plot(Host(field));
    plot_->setAccessibleName(accessibleName);
    plot_->hide();
}

DepthPlot::~DepthPlot() { delete plot_; }

void DepthPlot::Show(const std::vector<int>& depths, int deepest, const QString& figures, const QRect& above) {
    if (field_ == nullptr || plot_ == nullptr) return;
    auto* plot = static_cast<Plot*>(plot_.data());
    QWidget* host = plot->parentWidget();
    const QFontMetrics metrics(plot->font());
    const QPoint fieldAt = field_->mapTo(host, QPoint(0, 0));
    const int top = above.bottom() + 1 + kGap;
    // The curve takes what room the window leaves under the band, between
    // half a line and three lines high, and the figures a line under it.
    const int curveHeight = std::clamp(host->height() - top - kGap - metrics.height() - kGap,
                                       metrics.height() / 2, 3 * metrics.height());
    const int width = std::max(field_->width(), metrics.horizontalAdvance(figures) + 2);
    const int left = std::clamp(fieldAt.x(), 0, std::max(0, host->width() - width));
    plot->SetCurveWidth(field_->width());
    plot->setGeometry(left, top, width, curveHeight + kGap + metrics.height());
    plot->Add(depths, deepest, figures);
    plot->show();
    plot->raise();
}

} // namespace forms
