// Recording a person's answer to an item window: a dialog of the usual
// controls is shown modally, as PrepareAndShowModal does, and acted on with
// Qt Test's mouse and key events (spontaneous, as a person's are); the
// steps written down are compared with what was done, and then taken on a
// fresh dialog, which must end in the same state.
#include "ItemWindowRecorder.h"
#include "ScriptedAnswer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Two options, a labelled field and combo box, a list by object name, a
// check box, two buttons of one text, "Проверить" that the first option
// enables, "Далее" that the window enables by itself later, and the
// default button "Готово".
class QuizDialog : public QDialog {
public:
    QuizDialog()
    {
        auto *layout = new QVBoxLayout(this);
        danube = new QRadioButton(QStringLiteral("Дунай"), this);
        volga = new QRadioButton(QStringLiteral("Волга"), this);
        auto *answerLabel = new QLabel(QStringLiteral("&Ответ:"), this);
        answer = new QLineEdit(this);
        answerLabel->setBuddy(answer);
        auto *cityLabel = new QLabel(QStringLiteral("Город"), this);
        city = new QComboBox(this);
        city->addItems({QStringLiteral("Казань"), QStringLiteral("Москва")});
        cityLabel->setBuddy(city);
        list = new QListWidget(this);
        list->setObjectName(QStringLiteral("answers"));
        list->addItems({QStringLiteral("один"), QStringLiteral("два")});
        agree = new QCheckBox(QStringLiteral("Согласен"), this);
        auto *yes1 = new QPushButton(QStringLiteral("Да"), this);
        yes1->setAutoDefault(false);
        yes2 = new QPushButton(QStringLiteral("Да"), this);
        yes2->setObjectName(QStringLiteral("secondYes"));
        yes2->setAutoDefault(false);
        connect(yes2, &QPushButton::clicked, this, [this] { ++yesClicks; });
        check = new QPushButton(QStringLiteral("Проверить"), this);
        check->setEnabled(false);
        check->setAutoDefault(false);
        connect(volga, &QRadioButton::toggled, check, &QWidget::setEnabled);
        next = new QPushButton(QStringLiteral("Далее"), this);
        next->setEnabled(false);
        next->setAutoDefault(false);
        auto *done = new QPushButton(QStringLiteral("Готово"), this);
        done->setDefault(true);
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
        auto *shut = new QPushButton(QStringLiteral("Закрыть"), this);
        shut->setAutoDefault(false);
        connect(shut, &QPushButton::clicked, this, &QWidget::close);
        for (QWidget *w : std::initializer_list<QWidget *>{danube, volga, answerLabel, answer, cityLabel, city, list,
                                                           agree, yes1, yes2, check, next, done, shut})
            layout->addWidget(w);
    }

    QString state() const
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(volga->isChecked() ? QStringLiteral("Волга") : danube->isChecked() ? QStringLiteral("Дунай") : "-",
                 answer->text(), city->currentText(),
                 list->currentItem() ? list->currentItem()->text() : QStringLiteral("-"),
                 agree->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"))
            .arg(yesClicks);
    }

    QRadioButton *danube = nullptr;
    QRadioButton *volga = nullptr;
    QLineEdit *answer = nullptr;
    QComboBox *city = nullptr;
    QListWidget *list = nullptr;
    QCheckBox *agree = nullptr;
    QPushButton *yes2 = nullptr;
    QPushButton *check = nullptr;
    QPushButton *next = nullptr;
    int yesClicks = 0;
};

QWidget *widgetNamed(QuizDialog &dialog, const QString &name)
{
    if (name == QStringLiteral("secondYes"))
        return dialog.yes2;
    if (name == QStringLiteral("Ответ"))
        return dialog.answer;
    if (name == QStringLiteral("Город"))
        return dialog.city;
    if (name == QStringLiteral("answers"))
        return dialog.list;
    const auto buttons = dialog.findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        if (button->text() == name)
            return button;
    return nullptr;
}

// One thing the person does: "mouse:NAME" clicks the control's middle,
// "keys:NAME:TEXT" types there, "key:NAME:KEY" presses a key there
// (Return, Escape, Space, Backspace, Down), "item:NAME:ROW" clicks a list row,
// "enable:NAME" is the window enabling a control on its own, and "frame"
// the frame's close button.
void act(QuizDialog &dialog, const QString &action)
{
    const QStringList parts = action.split(u':');
    const QString &what = parts.at(0);
    if (what == QLatin1String("frame")) {
        dialog.windowHandle()->close();
        return;
    }
    QWidget *target = widgetNamed(dialog, parts.value(1));
    QVERIFY2(target, qPrintable(action));
    if (what == QLatin1String("mouse")) {
        // An option is clicked on its mark: a layout may stretch it far past its text.
        const bool option = qobject_cast<QRadioButton *>(target) || qobject_cast<QCheckBox *>(target);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                          option ? QPoint(8, target->height() / 2) : target->rect().center());
    } else if (what == QLatin1String("keys")) {
        target->setFocus();
        // Letters beyond Latin-1 as a keyboard layout gives them: a key with text.
        for (const QChar c : parts.at(2))
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    } else if (what == QLatin1String("key")) {
        const QString key = parts.at(2);
        target->setFocus();
        const Qt::Key code = key == QLatin1String("Return") ? Qt::Key_Return
            : key == QLatin1String("Escape")                ? Qt::Key_Escape
            : key == QLatin1String("Space")                 ? Qt::Key_Space
            : key == QLatin1String("Backspace")             ? Qt::Key_Backspace
                                                            : Qt::Key_Down;
        QTest::keyClick(target, code);
    } else if (what == QLatin1String("item")) {
        auto *list = static_cast<QListWidget *>(target);
        const QRect row = list->visualItemRect(list->item(parts.at(2).toInt()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    } else if (what == QLatin1String("enable")) {
        target->setEnabled(true);
    }
}

struct Ended {
    QStringList steps;
    QString state;
    int ending = -1;
};

// The actions on a dialog shown modally, one an event loop turn apart, all
// recorded; a dialog still open after them is rejected.
Ended recordActions(const QStringList &actions)
{
    Ended ended;
    QuizDialog dialog;
    ItemWindowRecorder recorder([&](const QString &step) { ended.steps << step; });
    int next = 0;
    std::function<void()> actNext = [&] {
        if (!dialog.isVisible())
            return;
        if (next == actions.size()) {
            dialog.reject();
            return;
        }
        act(dialog, actions.at(next++));
        QTimer::singleShot(10, &dialog, actNext);
    };
    QTimer::singleShot(0, &dialog, [&] {
        dialog.activateWindow();
        QTimer::singleShot(10, &dialog, actNext);
    });
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    ended.ending = dialog.exec();
    recorder.finish();
    ended.state = dialog.state();
    return ended;
}

Ended replaySteps(const QStringList &steps)
{
    Ended ended;
    QuizDialog dialog;
    ItemWindowWatch::Callbacks callbacks;
    ItemWindowWatch watch(IHP_ANSWER_PERSON, 0, 0, std::move(callbacks));
    watch.setSteps(steps);
    // The window's own doing, as when it was recorded: "Далее" comes later.
    QTimer::singleShot(50, &dialog, [&] { dialog.next->setEnabled(true); });
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    ended.ending = dialog.exec();
    watch.finish();
    ended.state = dialog.state();
    return ended;
}

} // namespace

class TestItemWindowRecorder : public QObject {
    Q_OBJECT

private slots:
    void recordsWhatWasDone_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("steps");

        QTest::newRow("option and button by their texts")
            << QStringList{"mouse:Волга", "mouse:Готово"} << QStringList{"click \"Волга\"", "click \"Готово\""};
        // The default button that Enter presses is the key's doing, not a click of its own.
        QTest::newRow("typing, then Enter")
            << QStringList{"keys:Ответ:Каспийское", "key:Ответ:Return"}
            << QStringList{"type \"Каспийское\" into \"Ответ\"", "press Enter"};
        // A field is written down once its edit is over, with all it holds.
        QTest::newRow("one step per field edit")
            << QStringList{"keys:Ответ:Касп", "mouse:Волга", "keys:Ответ:ийское", "mouse:Готово"}
            << QStringList{"type \"Касп\" into \"Ответ\"", "click \"Волга\"", "type \"Каспийское\" into \"Ответ\"",
                           "click \"Готово\""};
        QTest::newRow("Escape") << QStringList{"key:Ответ:Escape"} << QStringList{"press Escape"};
        QTest::newRow("combo box by its label, with the keys")
            << QStringList{"key:Город:Down", "mouse:Готово"}
            << QStringList{"choose \"Москва\" in \"Город\"", "click \"Готово\""};
        QTest::newRow("list row by the list's object name")
            << QStringList{"item:answers:1", "mouse:Готово"}
            << QStringList{"choose \"два\" in \"answers\"", "click \"Готово\""};
        // Space on a check box is one click, told as the key lets go.
        QTest::newRow("check box with Space")
            << QStringList{"key:Согласен:Space", "mouse:Готово"} << QStringList{"click \"Согласен\"", "click \"Готово\""};
        // "Да" names two buttons: the second is named by what finds it alone.
        QTest::newRow("ambiguous text, object name")
            << QStringList{"mouse:secondYes", "mouse:Готово"} << QStringList{"click \"secondYes\"", "click \"Готово\""};
        // Enabled by the step before: a replay finds it enabled too.
        QTest::newRow("enabled by a step, no wait")
            << QStringList{"mouse:Волга", "mouse:Проверить", "mouse:Готово"}
            << QStringList{"click \"Волга\"", "click \"Проверить\"", "click \"Готово\""};
        // Enabled by the window on its own: a replay waits for it.
        QTest::newRow("enabled later, waited for")
            << QStringList{"enable:Далее", "mouse:Далее", "mouse:Готово"}
            << QStringList{"wait for \"Далее\" enabled", "click \"Далее\"", "click \"Готово\""};
        QTest::newRow("frame's close button")
            << QStringList{"mouse:Волга", "frame"} << QStringList{"click \"Волга\"", "close"};
        // The window closing itself on a click is the click's doing.
        QTest::newRow("window closes itself") << QStringList{"mouse:Закрыть"} << QStringList{"click \"Закрыть\""};
    }

    void recordsWhatWasDone()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, steps);
        const Ended recorded = recordActions(actions);
        QCOMPARE(recorded.steps.join(u'\n'), steps.join(u'\n'));
        // Taken again, the steps leave the window as the person did.
        const Ended replayed = replaySteps(recorded.steps);
        QCOMPARE(replayed.state, recorded.state);
        QCOMPARE(replayed.ending, recorded.ending);
    }

    // Keys inside a field are typing, and a field left as it was is no step.
    void fieldLeftAsItWasIsNoStep()
    {
        const Ended recorded = recordActions({"keys:Ответ:x", "key:Ответ:Backspace", "mouse:Готово"});
        QCOMPARE(recorded.steps, QStringList{"click \"Готово\""});
    }
};

QTEST_MAIN(TestItemWindowRecorder)
#include "tst_itemwindowrecorder.moc"
