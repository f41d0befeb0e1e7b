#pragma once

// Finds a control of an item window as a person names it: a button's or
// check box's text, a group box's title, the text of the label that
// labels it (its buddy), its accessible name or its object name. Only
// controls that are shown count; a mnemonic's & and a label's closing
// colon are left out of the comparison.

#include <QList>
#include <QString>

class QWidget;

struct ControlMatch {
    QList<QWidget *> matches;
    // Every named control of the window, as errors list them:
    // "\"Готово\" (button)".
    QStringList present;
};

// Which widgets a name may find: the controls, or any named widget too
// (a panel that draws what it shows, for a click at a place in it).
enum class ControlScope { Controls, AnyWidget };

ControlMatch findControls(QWidget *window, const QString &name, ControlScope scope = ControlScope::Controls);

// One control, or null with why filled: none by that name (and what there
// is), or more than one (and which).
QWidget *findControl(QWidget *window, const QString &name, QString *why,
                     ControlScope scope = ControlScope::Controls);

// The name a person would give control in its window: the first of its
// text, the label that labels it, its placeholder, accessible name and
// object name that finds it and nothing else. Empty, with why filled,
// when none does.
QString personNameOf(QWidget *control, QString *why);

// "button", "line edit", "radio button", ...
QString controlKindName(const QWidget *control);
