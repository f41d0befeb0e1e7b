#pragma once

#include <QSpinBox>

#include <cstdint>

// A spin edit without bounds: it holds any 32-bit integer, and its value is
// what its text says, 0 when the text is no integer. The text stays as the
// user left it (cleared, a lone "-", pasted words): it is rewritten only
// when the value changes to one the text does not read as, by a step or a
// value set.
class SpinEdit : public QSpinBox {
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    // The integer the text holds, or 0.
    std::int32_t readValue() const;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
};
