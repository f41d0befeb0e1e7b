#include "SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <limits>

namespace {

std::int32_t integerOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

bool isNumberCharacter(QChar c)
{
    return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+');
}

} // namespace

SpinEdit::SpinEdit(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

std::int32_t SpinEdit::readValue() const
{
    return integerOrZero(lineEdit()->text());
}

// A text that already reads as value is kept as it stands; otherwise plain
// digits, never group separators, so the text reads back as the same
// integer whatever the locale.
QString SpinEdit::textFromValue(int value) const
{
    const QString current = lineEdit()->text();
    if (integerOrZero(current) == value)
        return current;
    return QString::number(value);
}

int SpinEdit::valueFromText(const QString &text) const
{
    return integerOrZero(text);
}

// Every text is acceptable and has a value, so the spin box never puts back
// an earlier text when the focus leaves.
QValidator::State SpinEdit::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    // Keys type digits and signs only; pasted text is taken as it comes.
    const QString typed = event->text();
    const bool withCommand = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!withCommand && typed.size() == 1 && typed.at(0).isPrint() && !isNumberCharacter(typed.at(0))) {
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}
