#pragma once

#include <QColor>
#include <QWidget>

// A horizontal progress gauge: a bar on a white ground with a single border,
// the percentage written in the bar as "<n>%". The progress is held within
// 0..100: a value set below 0 reads and shows as 0, above 100 as 100.
class Gauge : public QWidget {
public:
    explicit Gauge(QWidget *parent = nullptr);

    int progress() const { return progress_; }
    void setProgress(int value);

    // The text written in the bar, e.g. "40%".
    QString text() const;

    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int progress_ = 0;
    QColor foreColor_ = Qt::black;
};
