/*
 * Converts between itemdt::TDateTime and QDateTime field by field, so that Qt's edit can show the
 * value kept in value_. A value set by code is stored as given; an edit by the user replaces it
 * with the converted one.
 */
#include "DateTimePicker.h"

namespace {

QDateTime toQDateTime(itemdt::TDateTime value)
{
    std::uint16_t y, mo, d, h, mi, s, ms;
    itemdt::DecodeDate(value, y, mo, d);
    itemdt::DecodeTime(value, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

itemdt::TDateTime fromQDateTime(const QDateTime &value)
{
    itemdt::TDateTime result = 0;
    const QDate d = value.date();
    const QTime t = value.time();
    itemdt::TryEncodeDateTime(std::uint16_t(d.year()), std::uint16_t(d.month()), std::uint16_t(d.day()),
                              std::uint16_t(t.hour()), std::uint16_t(t.minute()), std::uint16_t(t.second()),
                              std::uint16_t(t.msec()), result);
    return result;
}

} // namespace

DateTimePicker::DateTimePicker(QWidget *parent)
    : QDateTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // An edit by the user changes the shown part; the rest is kept.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &edited) {
        if (!settingValue_)
            value_ = fromQDateTime(edited);
    });
}

void DateTimePicker::setValue(itemdt::TDateTime value)
{
    value_ = value;
    // setDateTime emits dateTimeChanged before it returns; without the flag the handler would
    // overwrite value_ with a copy cut to QDateTime's whole milliseconds.
    settingValue_ = true;
    setDateTime(toQDateTime(value));
    settingValue_ = false;
}
