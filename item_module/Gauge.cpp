/*
 * Paints a percentage bar by hand on top of a stock progress bar, which keeps the value and its
 * range.
 */
#include "Gauge.h"

#include <QPainter>

#include <algorithm>

Gauge::Gauge(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
}

void Gauge::setProgress(int value)
{
    // QProgressBar ignores a value outside its range, so without the clamp 101 would leave the old
    // percentage showing.
    setValue(std::clamp(value, minimum(), maximum()));
}

QString Gauge::text() const
{
    return QString::number(value()) + QLatin1Char('%');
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
    // An inner width of 200 at value 40 fills 80 pixels.
    filled.setWidth(inner.width() * value() / 100);
    painter.fillRect(filled, foreColor_);

    // The text is drawn twice, clipped, so it stays readable on the bar and
    // on the white ground alike.
    painter.setFont(font());
    painter.save();
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, text());
    painter.restore();
    // At 0 the empty fill ends just left of inner, so this clip covers the whole text.
    painter.setClipRect(QRect(filled.right() + 1, inner.top(), inner.width(), inner.height()));
    painter.setPen(foreColor_);
    painter.drawText(inner, Qt::AlignCenter, text());
}
