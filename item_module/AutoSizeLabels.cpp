/*
 * Stretches labels at any depth below root to their size hint's width; wider ones stay untouched.
 */
#include "AutoSizeLabels.h"

#include <QLabel>

void autoSizeLabels(QWidget *root)
{
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        const int needed = label->sizeHint().width();
        if (needed > label->width())
            label->resize(needed, label->height());
    }
}
