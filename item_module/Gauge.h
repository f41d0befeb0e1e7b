#pragma once

#include <QColor>
#include <QProgressBar>

// A horizontal progress gauge: a bar on a white ground with a single border,
// the percentage written in the bar as "<n>%". The progress is held within
// 0..100: a value set below 0 reads and shows as 0, above 100 as 100.
//
// A progress bar underneath, so assistive technology finds a progress bar
// with its value and range through the toolkit's own accessible interface;
// the gauge registers nothing of its own, which a plug-in copy could leave
// behind when it is unloaded.
class Gauge : public QProgressBar {
public:
    explicit Gauge(QWidget *parent = nullptr);

    int progress() const { return value(); }
    void setProgress(int value);

    // The text written in the bar, e.g. "40%".
    QString text() const override;

    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor foreColor_ = Qt::black;
};
