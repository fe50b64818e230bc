#include "forms/DepthPlot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace forms {

namespace {

constexpr const char* kObjectName = "DepthPlot";

QAccessibleInterface* ChartFor(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || widget->objectName() != QLatin1String(kObjectName)) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Chart);
}

// The curve, as wide as the field, and the figures in one line beside it.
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

    // Where the curve and the figures go, in the plot's coordinates.
    void Arrange(const QRect& curve, const QRect& figures, Qt::Alignment alignment) {
        curve_ = curve;
        figuresAt_ = figures;
        alignment_ = alignment;
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        if (curve_.height() > 2 && curve_.width() > 2) {
            painter.fillRect(curve_, palette().base());
            painter.setPen(palette().mid().color());
            painter.drawRect(curve_.adjusted(0, 0, -1, -1));
            const QRect inside = curve_.adjusted(1, 1, -1, -1);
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
                painter.fillPath(area, palette().highlight());
            }
        }
        painter.setPen(palette().windowText().color());
        painter.drawText(figuresAt_, static_cast<int>(alignment_ | Qt::AlignVCenter), figures_);
    }

private:
    std::vector<int> depths_;
    int deepest_ = 1;
    QString figures_;
    QRect curve_;
    QRect figuresAt_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QElapsedTimer described_;
};

} // namespace

DepthPlot::DepthPlot(QWidget& field, QWidget& host, const QString& accessibleName)
    : field_(&field), host_(&host), accessibleName_(accessibleName) {}

DepthPlot::~DepthPlot() { delete plot_; }

void DepthPlot::Show(const std::vector<int>& depths, int deepest, const QString& figures, const QRect& above) {
    if (field_ == nullptr || host_ == nullptr) return;
    // Made only now, so that assistive technology never meets it without
    // its figures.
    if (plot_ == nullptr) {
        plot_ = new Plot(host_);
        plot_->setAccessibleName(accessibleName_);
    }
    auto* plot = static_cast<Plot*>(plot_.data());
    QWidget* host = host_;
    const QFontMetrics metrics(plot->font());
    const QPoint fieldAt = field_->mapTo(host, QPoint(0, 0));
    const int top = above.bottom() + 1 + kGap;
    // The curve takes the room the window leaves under the band, between one
    // line and two lines of text high; the figures go beside it, after it
    // where the window has room, else before it. Their room only grows, so
    // that they never jump about as the figures change.
    const int height = std::clamp(host->height() - top - kGap, metrics.height(), 2 * metrics.height());
    textWidth_ = std::max(textWidth_, metrics.horizontalAdvance(figures) + 2);
    const int curveWidth = field_->width();
    const int width = curveWidth + kGap + textWidth_;
    const bool after = fieldAt.x() + width <= host->width();
    if (after) {
        plot->setGeometry(fieldAt.x(), top, width, height);
        plot->Arrange(QRect(0, 0, curveWidth, height), QRect(curveWidth + kGap, 0, textWidth_, height),
                      Qt::AlignLeft);
    } else {
        plot->setGeometry(fieldAt.x() - kGap - textWidth_, top, width, height);
        plot->Arrange(QRect(textWidth_ + kGap, 0, curveWidth, height), QRect(0, 0, textWidth_, height),
                      Qt::AlignRight);
    }
    plot->Add(depths, deepest, figures);
    plot->show();
    plot->raise();
}

} // namespace forms
