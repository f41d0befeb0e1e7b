#include "SpinEdit.h"

#include <QLineEdit>

#include <limits>

SpinEdit::SpinEdit(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

std::int32_t SpinEdit::readValue() const
{
    bool ok = false;
    const int value = lineEdit()->text().trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Plain digits, never group separators: the text must read back as the
// same integer whatever the locale.
QString SpinEdit::textFromValue(int value) const
{
    return QString::number(value);
}

int SpinEdit::valueFromText(const QString &text) const
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

QValidator::State SpinEdit::validate(QString &input, int &) const
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+"))
        return QValidator::Intermediate;
    bool ok = false;
    text.toInt(&ok, 10);
    return ok ? QValidator::Acceptable : QValidator::Invalid;
}
