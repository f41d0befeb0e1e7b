#pragma once

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// What the window needs to know about the item and its lesson.
struct ItemSetup {
    QString itemText;        // shown above the question
    int itemSeconds = 0;     // item limit from when the window is prepared; <= 0: none
    int lessonSeconds = 0;   // lesson limit from lessonStart; <= 0: none
    QDateTime lessonStart;   // local time
    int lessonType = 0;      // 0 and 1 are training: only they allow leaving
};

// The item window: a question, an answer field and the three endings,
// "Готово" (1), "Не знаю" (2) and "Выйти из теста" (5). The buttons carry
// the object names hosts press in scripted runs: BBOk, BBCancel, BBOut.
// A limit that runs out ends the window with 1, as "Готово" does.
class ItemWindow : public QDialog {
public:
    static const QString kQuestion;
    static const QString kCorrectAnswer;

    explicit ItemWindow(const ItemSetup &setup);

    QString enteredAnswer() const;
    int elapsedSeconds() const;

    // Closing through the frame or with Escape counts as "Не знаю".
    void reject() override;

private:
    void tick();

    QTimer ticks_;
    QElapsedTimer sincePrepared_;
    qint64 lessonElapsedAtPrepareMs_ = 0;
    int itemSeconds_ = 0;
    int lessonSeconds_ = 0;
    QWidget *timePanel_ = nullptr;
    QProgressBar *gauge_ = nullptr;
    QLineEdit *answer_ = nullptr;
};
