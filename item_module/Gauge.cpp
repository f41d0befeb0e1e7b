#include "Gauge.h"

#include <QPainter>

#include <algorithm>

Gauge::Gauge(QWidget *parent)
    : QWidget(parent)
{
}

void Gauge::setProgress(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == progress_)
        return;
    progress_ = value;
    update();
}

QString Gauge::text() const
{
    return QString::number(progress_) + QLatin1Char('%');
}

void Gauge::setForeColor(const QColor &color)
{
    foreColor_ = color;
    update();
}

void Gauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(frame);

    const QRect inner = rect().adjusted(1, 1, -1, -1);
    QRect filled = inner;
    filled.setWidth(inner.width() * progress_ / 100);
    painter.fillRect(filled, foreColor_);

    // The text is drawn twice, clipped, so it stays readable on the bar and
    // on the white ground alike.
    painter.setFont(font());
    painter.save();
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, text());
    painter.restore();
    painter.setClipRect(QRect(filled.right() + 1, inner.top(), inner.width(), inner.height()));
    painter.setPen(foreColor_);
    painter.drawText(inner, Qt::AlignCenter, text());
}
