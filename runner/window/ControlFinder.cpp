/*
 * Resolves a name to widgets by walking the window's descendants and comparing each shown one's
 * names with the wanted name. A label passes its text on to its buddy instead of being found
 * itself; other widgets offer their caption, placeholder, accessible name and object name.
 * findControls gathers the matches together with a list of what the window offers, findControl
 * demands exactly one match and turns the rest into an error text, and personNameOf runs the
 * search backwards, trying a control's names until one leads back to it alone.
 */
#include "ControlFinder.h"

#include "StepWords.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>

namespace {

// What a person reads: "&Готово" is "Готово", "Ответ:" is "Ответ".
QString plainName(QString text)
{
    // Removes each & that no other & follows, so "&Save" becomes "Save" and "R&&D" becomes "R&D";
    // the next replacement matters for longer runs, where "&&" is still left.
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text.replace(QLatin1String("&&"), QLatin1String("&"));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// Empty for kinds without a caption of their own, such as a line edit; callers drop the empty
// entries.
QString visibleText(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return plainName(button->text());
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return plainName(group->title());
    return QString();
}

QString placeholder(const QWidget *widget)
{
    const auto *edit = qobject_cast<const QLineEdit *>(widget);
    return edit ? edit->placeholderText().trimmed() : QString();
}

// A control's own names, its visible text first.
QStringList ownNames(const QWidget *widget)
{
    QStringList names{visibleText(widget), placeholder(widget), widget->accessibleName().trimmed(),
                      widget->objectName()};
    // Qt compares a null string equal to an empty one, so this drops both. An empty wanted name
    // therefore matches nothing.
    names.removeAll(QString());
    return names;
}

// Labels and progress bars are not counted here. A progress bar can still be found as some label's
// buddy, or with ControlScope::AnyWidget.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractItemView *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QGroupBox *>(widget);
}

} // namespace

// Needs a non-null control: the fallback at the end reads its meta-object for the class name.
QString controlKindName(const QWidget *control)
{
    // Radio buttons and check boxes are abstract buttons too, so both must be tested before the
    // general button case or they would be called "button".
    if (qobject_cast<const QRadioButton *>(control))
        return QStringLiteral("radio button");
    if (qobject_cast<const QCheckBox *>(control))
        return QStringLiteral("check box");
    if (qobject_cast<const QAbstractButton *>(control))
        return QStringLiteral("button");
    if (qobject_cast<const QLineEdit *>(control))
        return QStringLiteral("line edit");
    if (qobject_cast<const QTextEdit *>(control) || qobject_cast<const QPlainTextEdit *>(control))
        return QStringLiteral("text edit");
    if (qobject_cast<const QComboBox *>(control))
        return QStringLiteral("combo box");
    if (qobject_cast<const QAbstractItemView *>(control))
        return QStringLiteral("list");
    if (qobject_cast<const QAbstractSpinBox *>(control))
        return QStringLiteral("spin box");
    if (qobject_cast<const QGroupBox *>(control))
        return QStringLiteral("group box");
    if (qobject_cast<const QProgressBar *>(control))
        return QStringLiteral("progress bar");
    return QString::fromLatin1(control->metaObject()->className());
}

// Returns an empty result for a null window. The window itself is not a candidate, since only its
// descendants are walked.
ControlMatch findControls(QWidget *window, const QString &name, ControlScope scope)
{
    ControlMatch found;
    if (!window)
        return found;
    const QString wanted = plainName(name);
    // Each control once, under the first name a person would use.
    QList<QWidget *> listed;
    const auto add = [&](QWidget *control, const QString &shownName) {
        // A control is offered once per name, so the contains test keeps one whose text and object
        // name are equal from counting as two matches.
        if (shownName == wanted && !found.matches.contains(control))
            found.matches << control;
        // Only the listing stops at the first name; the comparison above has already run, so later
        // names still find the control.
        if (listed.contains(control))
            return;
        listed << control;
        found.present << QStringLiteral("%1 (%2)").arg(quotedStepText(shownName), controlKindName(control));
    };
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Asks whether the widget would show if the window did, so the search also works while the
        // window itself is hidden.
        if (!widget->isVisibleTo(window))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            QWidget *buddy = label->buddy();
            if (buddy && buddy->isVisibleTo(window) && !plainName(label->text()).isEmpty())
                add(buddy, plainName(label->text()));
            // Ends the label's turn in both scopes, so a label's own object name is never offered.
            continue;
        }
        // Qt's own inner widgets (qt_scrollarea_viewport, ...) are no one's names.
        if (!isControl(widget)
            && (scope == ControlScope::Controls || widget->objectName().startsWith(QLatin1String("qt_"))))
            continue;
        for (const QString &own : ownNames(widget))
            add(widget, own);
    }
    return found;
}

// Needs a non-null control. With two "OK" buttons whose object names are left and right, "OK"
// matches both and is passed over, and "left" is returned for the first.
QString personNameOf(QWidget *control, QString *why)
{
    QWidget *window = control->window();
    QStringList names{visibleText(control)};
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() == control && label->isVisibleTo(window))
            names << plainName(label->text());
    names << placeholder(control) << control->accessibleName().trimmed() << control->objectName();
    names.removeAll(QString());
    for (const QString &name : names) {
        // Uses the same search a step will use, so a returned name is known to resolve to this
        // control in the window's present state.
        const ControlMatch found = findControls(window, name);
        if (found.matches.size() == 1 && found.matches.first() == control)
            return name;
    }
    if (why)
        *why = names.isEmpty() ? QStringLiteral("the %1 has no name").arg(controlKindName(control))
                               : QStringLiteral("no name finds only this %1 (%2)")
                                     .arg(controlKindName(control), names.join(QStringLiteral(", ")));
    return QString();
}

// Several matches are an error rather than a choice of the first, so a step cannot act on the
// wrong control.
QWidget *findControl(QWidget *window, const QString &name, QString *why, ControlScope scope)
{
    const ControlMatch found = findControls(window, name, scope);
    if (found.matches.size() == 1)
        return found.matches.first();
    // The explanation is built only on request; a caller that merely probes passes null.
    if (why) {
        if (found.matches.isEmpty()) {
            *why = found.present.isEmpty()
                ? QStringLiteral("no control %1: the window has no named controls").arg(quotedStepText(name))
                : QStringLiteral("no control %1; the window has %2")
                      .arg(quotedStepText(name), found.present.join(QStringLiteral(", ")));
        } else {
            QStringList which;
            for (QWidget *match : found.matches)
                which << QStringLiteral("a %1%2").arg(controlKindName(match),
                                                      match->objectName().isEmpty()
                                                          ? QString()
                                                          : QStringLiteral(" (object name %1)").arg(match->objectName()));
            *why = QStringLiteral("%1 names %2 controls: %3")
                       .arg(quotedStepText(name))
                       .arg(found.matches.size())
                       .arg(which.join(QStringLiteral(", ")));
        }
    }
    return nullptr;
}
