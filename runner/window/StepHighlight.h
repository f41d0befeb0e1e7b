#pragma once

// A frame drawn around the control a shown step is about to act on, so
// that a person watching sees where it will click or type. It lies over
// the window and takes no input; it goes with the object.

#include <QWidget>

class StepHighlight : public QWidget {
    Q_OBJECT

public:
    // Over control, inside its window.
    explicit StepHighlight(QWidget *control);

protected:
    void paintEvent(QPaintEvent *event) override;
};
