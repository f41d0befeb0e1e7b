/*
 * Lays a child widget of the control's window over the control, three pixels larger on each side,
 * and strokes a rounded orange frame in that margin.
 */
#include "StepHighlight.h"

#include <QPainter>

namespace {

// Wide enough to see at a glance, outside the control so its text stays readable.
constexpr int kFrameWidth = 3;

} // namespace

StepHighlight::StepHighlight(QWidget *control)
    : QWidget(control->window())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    const QRect area(control->mapTo(parentWidget(), QPoint(0, 0)), control->size());
    setGeometry(area.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth));
    raise();
    show();
}

void StepHighlight::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(255, 120, 0), kFrameWidth);
    painter.setPen(pen);
    // The pen straddles its path, so the path runs 1.5 pixels in from the edge; on the edge
    // itself, the outer half of the stroke would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(kFrameWidth / 2.0, kFrameWidth / 2.0, -kFrameWidth / 2.0,
                                                    -kFrameWidth / 2.0),
                            4, 4);
}
