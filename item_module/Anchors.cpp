/*
 * Keeps child widgets in place relative to their parent's edges as the parent is resized.
 * setAnchors records a child's current geometry with a keeper object owned by the parent; on each
 * parent resize the keeper recomputes its children through anchoredGeometry, which treats the two
 * axes separately. Set anchors while the parent still has its design size, since the first call
 * for a parent fixes that size for later ones.
 */
#include "Anchors.h"

#include <QEvent>
#include <algorithm>
#include <utility>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

struct AnchorAxis {
    int start;
    int length;
};

AnchorAxis placeOnAxis(int start, int length, int designParent, int parent, bool near, bool far)
{
    // The far gap is the design distance to the right or bottom edge. With start 150, length 40
    // and a parent growing from 200 to 300, it is 10: both sides give length 140, far alone gives
    // start 250.
    const int farGap = designParent - (start + length);
    if (near && far)
        return {start, std::max(0, parent - start - farGap)};
    if (far)
        return {parent - farGap - length, length};
    if (near)
        return {start, length};
    // Neither side: keep the centre at the same share of the parent.
    if (designParent <= 0)
        return {start, length};
    // In the same example the centre moves from 170 to 255, so start becomes 235.
    const double centre = (start + length / 2.0) * parent / designParent;
    return {int(centre - length / 2.0 + 0.5), length};
}

// Watches one parent and lays out its anchored children on each resize.
class AnchorKeeper : public QObject {
public:
    explicit AnchorKeeper(QWidget *parent)
        : QObject(parent)
        , designParent_(parent->size())
    {
        parent->installEventFilter(this);
    }

    void add(QWidget *child, Anchors anchors)
    {
        // Adding a child again replaces its entry, taking its present geometry as the new design.
        entries_.insert(child, Entry{child, anchors, child->geometry()});
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const QSize size = static_cast<QWidget *>(watched)->size();
            // Working from the design geometry, not the last layout, keeps rounding errors from
            // adding up.
            for (const Entry &entry : std::as_const(entries_)) {
                if (entry.child)
                    entry.child->setGeometry(
                        anchoredGeometry(entry.design, designParent_, size, entry.anchors));
            }
        }
        // The parent still handles its own resize.
        return false;
    }

private:
    struct Entry {
        // Becomes null when the child is deleted, so its leftover entry is skipped.
        QPointer<QWidget> child;
        Anchors anchors;
        QRect design;
    };
    QSize designParent_;
    QHash<QWidget *, Entry> entries_;
};

} // namespace

QRect anchoredGeometry(const QRect &design, const QSize &designParent, const QSize &parent,
                       Anchors anchors)
{
    const AnchorAxis x = placeOnAxis(design.x(), design.width(), designParent.width(), parent.width(),
                                     anchors.testFlag(Anchor::Left), anchors.testFlag(Anchor::Right));
    const AnchorAxis y = placeOnAxis(design.y(), design.height(), designParent.height(),
                                     parent.height(), anchors.testFlag(Anchor::Top),
                                     anchors.testFlag(Anchor::Bottom));
    return QRect(x.start, y.start, x.length, y.length);
}

void setAnchors(QWidget *child, Anchors anchors)
{
    QWidget *parent = child->parentWidget();
    if (!parent)
        return;
    // One keeper per parent, found among the parent's own children.
    AnchorKeeper *keeper = nullptr;
    for (QObject *object : parent->children()) {
        // AnchorKeeper has no Q_OBJECT macro, so qobject_cast cannot be used here.
        if (auto *candidate = dynamic_cast<AnchorKeeper *>(object)) {
            keeper = candidate;
            break;
        }
    }
    if (!keeper)
        keeper = new AnchorKeeper(parent);
    keeper->add(child, anchors);
}
