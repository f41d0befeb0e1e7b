#include "ItemWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

const QString ItemWindow::kQuestion = QStringLiteral("Сколько будет 2 + 2?");
const QString ItemWindow::kCorrectAnswer = QStringLiteral("4");

namespace {

enum Ending { Done = 1, DontKnow = 2, LeaveTest = 5 };

QPushButton *endingButton(const QString &objectName, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

} // namespace

ItemWindow::ItemWindow(const ItemSetup &setup)
    : itemSeconds_(setup.itemSeconds)
    , lessonSeconds_(setup.lessonSeconds)
{
    setWindowTitle(QStringLiteral("Вопрос"));

    auto *itemText = new QLabel(setup.itemText, this);
    itemText->setWordWrap(true);
    auto *question = new QLabel(kQuestion, this);
    answer_ = new QLineEdit(this);
    answer_->setObjectName(QStringLiteral("EAnswer"));

    timePanel_ = new QWidget(this);
    auto *timeLayout = new QVBoxLayout(timePanel_);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->addWidget(new QLabel(QStringLiteral("Прошло времени из отведенного:"), timePanel_));
    gauge_ = new QProgressBar(timePanel_);
    gauge_->setObjectName(QStringLiteral("GaugeTO"));
    gauge_->setRange(0, 100);
    timeLayout->addWidget(gauge_);

    auto *leave = endingButton(QStringLiteral("BBOut"), QStringLiteral("Выйти из теста"), this);
    auto *ok = endingButton(QStringLiteral("BBOk"), QStringLiteral("Готово"), this);
    auto *dontKnow = endingButton(QStringLiteral("BBCancel"), QStringLiteral("Не знаю"), this);
    ok->setDefault(true); // Enter in the answer field means "Готово"
    leave->setEnabled(setup.lessonType == 0 || setup.lessonType == 1);
    connect(ok, &QPushButton::clicked, this, [this] { done(Done); });
    connect(dontKnow, &QPushButton::clicked, this, [this] { done(DontKnow); });
    connect(leave, &QPushButton::clicked, this, [this] { done(LeaveTest); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(leave);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(dontKnow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(itemText);
    layout->addWidget(question);
    layout->addWidget(answer_);
    layout->addStretch();
    layout->addWidget(timePanel_);
    layout->addLayout(buttons);
    resize(480, 220);

    // Both limits run on a steady clock from now; the lesson start is
    // related to the wall clock once, so a clock change while the item is
    // shown neither ends it early nor late.
    sincePrepared_.start();
    if (setup.lessonStart.isValid())
        lessonElapsedAtPrepareMs_ = setup.lessonStart.msecsTo(QDateTime::currentDateTime());
    const bool limited = itemSeconds_ > 0 || lessonSeconds_ > 0;
    timePanel_->setVisible(limited);
    if (limited) {
        ticks_.setInterval(1000);
        connect(&ticks_, &QTimer::timeout, this, [this] { tick(); });
        ticks_.start();
        tick(); // the gauge is right from the first moment
    }
}

QString ItemWindow::enteredAnswer() const
{
    return answer_->text();
}

int ItemWindow::elapsedSeconds() const
{
    return static_cast<int>(sincePrepared_.elapsed() / 1000);
}

void ItemWindow::reject()
{
    done(DontKnow);
}

void ItemWindow::tick()
{
    const qint64 itemMs = sincePrepared_.elapsed();
    const qint64 lessonMs = lessonElapsedAtPrepareMs_ + itemMs;
    const bool itemOver = itemSeconds_ > 0 && itemMs >= qint64(itemSeconds_) * 1000;
    const bool lessonOver = lessonSeconds_ > 0 && lessonMs >= qint64(lessonSeconds_) * 1000;

    // The gauge follows the item limit when there is one, the lesson's only
    // when the item has none at all (0).
    qint64 percent = 0;
    if (itemSeconds_ > 0)
        percent = itemMs / (qint64(itemSeconds_) * 10);
    else if (itemSeconds_ == 0 && lessonSeconds_ > 0)
        percent = lessonMs / (qint64(lessonSeconds_) * 10);
    gauge_->setValue(static_cast<int>(std::clamp<qint64>(percent, 0, 100)));

    if (itemOver || lessonOver) {
        ticks_.stop();
        // Deferred: the first tick runs inside the constructor, before the
        // window is shown; ending it there would be lost.
        QTimer::singleShot(0, this, [this] { done(Done); });
    }
}
