#pragma once

#include <QSpinBox>

#include <cstdint>

// A spin edit without bounds: it holds any 32-bit integer, written as plain
// decimal digits, and its value is what its text says, 0 when the text is
// no integer.
class SpinEdit : public QSpinBox {
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    // The integer the text holds, or 0.
    std::int32_t readValue() const;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
};
