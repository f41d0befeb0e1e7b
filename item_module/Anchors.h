#pragma once

#include <QFlags>
#include <QRect>
#include <QSize>

class QWidget;

// Anchoring of a child to the edges of its parent, kept as the parent is
// resized: an edge anchored on both sides of an axis stretches the child,
// one side keeps the distance to that side, none keeps the child's centre
// in proportion.
enum class Anchor {
    Left = 0x1,
    Top = 0x2,
    Right = 0x4,
    Bottom = 0x8,
};
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

inline constexpr Anchors kAnchorsLeftTop = Anchors(Anchor::Left) | Anchor::Top;
inline constexpr Anchors kAnchorsLeftTopRight = kAnchorsLeftTop | Anchor::Right;
inline constexpr Anchors kAnchorsAll = kAnchorsLeftTopRight | Anchor::Bottom;
// A panel docked to its parent's top or bottom edge.
inline constexpr Anchors kAlignTop = kAnchorsLeftTopRight;
inline constexpr Anchors kAlignBottom = Anchors(Anchor::Left) | Anchor::Right | Anchor::Bottom;

// The geometry of a child with the given anchors, placed at design within a
// parent of size designParent, once the parent has size parent.
QRect anchoredGeometry(const QRect &design, const QSize &designParent, const QSize &parent,
                       Anchors anchors);

// Anchors child within its parent from now on; the child's current geometry
// and its parent's current size are the design.
void setAnchors(QWidget *child, Anchors anchors);
