#pragma once

#include "DateTime.h"

#include <QDateTimeEdit>

// A picker that shows the time of day but holds a full local date-time,
// milliseconds included.
class DateTimePicker : public QDateTimeEdit {
public:
    explicit DateTimePicker(QWidget *parent = nullptr);

    itemdt::TDateTime value() const { return value_; }
    void setValue(itemdt::TDateTime value);

private:
    itemdt::TDateTime value_ = 0;
    bool settingValue_ = false;
};
