// Steps of item tests: their syntax, and taking them on a small dialog of
// the usual controls as the item window, through ItemWindowWatch as the
// item host does: which control a name finds, what each step does to it,
// and why a step fails.
#include "ItemStep.h"
#include "ScriptedAnswer.h"
#include "StepHighlight.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The fixture window: a labelled field, a labelled combo box, a list by
// object name, a check box, two buttons of one text, a disabled and a
// hidden one, and "Готово" that accepts.
class StepsDialog : public QDialog {
public:
    // The controls are children of the dialog and are deleted with it; only those that state() or
    // a test reads are kept in members.
    StepsDialog()
    {
        auto *layout = new QVBoxLayout(this);
        // Steps call this field "Имя", without the ampersand and the colon, so the lookup has to
        // see past both. The buddy set below is what ties the label to the line edit.
        auto *nameLabel = new QLabel(QStringLiteral("&Имя:"), this);
        name = new QLineEdit(QStringLiteral("прежнее"), this);
        nameLabel->setBuddy(name);
        auto *cityLabel = new QLabel(QStringLiteral("Город"), this);
        city = new QComboBox(this);
        // The first entry added to an empty combo box becomes current, so an untouched dialog
        // reports "Казань".
        city->addItems({QStringLiteral("Казань"), QStringLiteral("Москва")});
        cityLabel->setBuddy(city);
        list = new QListWidget(this);
        // The list has no label, so the object name is what steps find it by.
        list->setObjectName(QStringLiteral("answers"));
        list->addItems({QStringLiteral("один"), QStringLiteral("два")});
        agree = new QCheckBox(QStringLiteral("Согласен"), this);
        auto *yes1 = new QPushButton(QStringLiteral("Да"), this);
        auto *yes2 = new QPushButton(QStringLiteral("Да"), this);
        yes2->setObjectName(QStringLiteral("secondYes"));
        auto *disabled = new QPushButton(QStringLiteral("Нельзя"), this);
        disabled->setEnabled(false);
        auto *hidden = new QPushButton(QStringLiteral("Скрытая"), this);
        // The explicit hide keeps the button hidden when the dialog is shown; otherwise a child
        // appears together with its parent. It is also left out of the layout below.
        hidden->hide();
        auto *done = new QPushButton(QStringLiteral("Готово"), this);
        // accept() makes exec() return 1, which the tests see as an ending of 1; a rejected dialog
        // gives 0.
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
        // The list type is spelled out because the elements are pointers to different classes,
        // from which no common type would be deduced.
        for (QWidget *w : std::initializer_list<QWidget *>{nameLabel, name, cityLabel, city, list, agree, yes1, yes2,
                                                           disabled, done})
            layout->addWidget(w);
    }

    // Sums up the dialog for comparison, for example "прежнее|Казань|-|no" when nothing was
    // touched; "-" stands for a list with no current item.
    QString state() const
    {
        // One arg() call with all the strings fills the places in a single pass, so a "%2" typed
        // into the name would not be replaced in turn.
        return QStringLiteral("%1|%2|%3|%4")
            .arg(name->text(), city->currentText(),
                 list->currentItem() ? list->currentItem()->text() : QStringLiteral("-"),
                 agree->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    }

    QLineEdit *name = nullptr;
    QComboBox *city = nullptr;
    QListWidget *list = nullptr;
    QCheckBox *agree = nullptr;
};

// A panel that draws what it shows and takes clicks by place, with a
// button inside it from x 60.
class ClickPanel : public QWidget {
public:
    explicit ClickPanel(QWidget *parent)
        : QWidget(parent)
    {
        // Steps name the panel by this. With the fixed size below, valid places run from 0,0 to
        // 99,29, whatever the layout does.
        setObjectName(QStringLiteral("panel"));
        setFixedSize(100, 30);
        inside = new QPushButton(QStringLiteral("Внутри"), this);
        // Covers x 60 to 99 over the full height, so 12,7 lies on the bare panel and 70,10 on the
        // button.
        inside->setGeometry(60, 0, 40, 30);
        connect(inside, &QPushButton::clicked, this, [this] { clicks << QStringLiteral("button"); });
    }

    // Both the panel's own presses and the button's clicks go here, in the order they come, so a
    // click that reached the wrong one shows up.
    QStringList clicks;
    QPushButton *inside = nullptr;

protected:
    // Reached only for presses on the panel itself, since the button handles its own. The
    // coordinates are floating point, but whole ones print without a fraction: "12,7".
    void mousePressEvent(QMouseEvent *event) override
    {
        clicks << QStringLiteral("%1,%2").arg(event->position().x()).arg(event->position().y());
    }
};

// What one run of steps left behind. outcomes and details grow together, one entry per reported
// step, so an index found in one is valid in the other.
struct Taken {
    QStringList outcomes; // IHP_STEP_... as numbers
    QStringList details;
    // Also set when a step fails: it then reads "a step did not succeed". It stays empty when a
    // close step ended the window.
    QString closedWhy;    // set when the steps left the window open
    int ending = -1;
    QString state;
};

// The steps on a fresh dialog shown modally, as PrepareAndShowModal does;
// a window still open after 10 s is rejected so that the test ends.
Taken takeSteps(const QStringList &steps)
{
    Taken taken;
    StepsDialog dialog;
    ItemWindowWatch::Callbacks callbacks;
    callbacks.answered = [&](const AnswerResult &result) { taken.closedWhy = result.detail; };
    // The step's index is ignored: the results are taken to arrive in step order.
    callbacks.stepDone = [&](int, const StepResult &result) {
        taken.outcomes << QString::number(result.outcome);
        taken.details << result.detail;
    };
    // The watch and its steps have to be in place before exec(), which does not return until the
    // dialog ends. The callbacks write into taken, which is declared earlier and so outlives the
    // watch.
    ItemWindowWatch watch(IHP_ANSWER_PERSON, 0, 0, std::move(callbacks));
    watch.setSteps(steps);
    // With the dialog as context, the timer is dropped if the dialog is destroyed first. A run
    // that ends this way has the ending 0.
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    taken.ending = dialog.exec();
    // Called before the results are read, so that the watch can still report steps after the
    // window has ended.
    watch.finish();
    // exec() only hides the dialog, so its controls can still be read here.
    taken.state = dialog.state();
    return taken;
}

} // namespace

// Qt Test runs each private slot as a test, feeding it the rows of the slot with the same name and
// "_data" if there is one. The parser is tested alone first; the later tests drive real windows.
class TestItemSteps : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a step's text and the fields it must parse to. A step without "within" gets a
    // wait of 5000 ms, even where it waits for nothing by itself.
    void stepsParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("value"); // text, or key for press
        QTest::addColumn<bool>("untilEnabled");
        QTest::addColumn<int>("waitMs");
        using K = ItemStep::Kind;
        QTest::newRow("click") << "click \"Вариант B\"" << int(K::Click) << "Вариант B" << "" << false << 5000;
        QTest::newRow("quote inside") << "click \"Say \\\"hi\\\" \\\\ bye\"" << int(K::Click)
                                      << "Say \"hi\" \\ bye" << "" << false << 5000;
        // Blanks before, after and between the words do not matter. The step names the value
        // first, while the columns hold the target first.
        QTest::newRow("type") << "  type \"42\"   into \"Ответ\" " << int(K::Type) << "Ответ" << "42" << false << 5000;
        // Without "in" there is no target; the option's text goes into the value, as the entry
        // does when a target is given.
        QTest::newRow("choose option") << "choose \"Волга\"" << int(K::Choose) << "" << "Волга" << false << 5000;
        QTest::newRow("choose in") << "choose \"Москва\" in \"Город\"" << int(K::Choose) << "Город" << "Москва"
                                   << false << 5000;
        QTest::newRow("press") << "press Ctrl+A" << int(K::Press) << "" << "Ctrl+A" << false << 5000;
        QTest::newRow("wait") << "wait for \"Готово\"" << int(K::Wait) << "Готово" << "" << false << 5000;
        // Seconds may have a fraction: 2.5s becomes 2500 ms. "enabled" comes before "within".
        QTest::newRow("wait enabled within") << "wait for \"Готово\" enabled within 2.5s" << int(K::Wait) << "Готово"
                                             << "" << true << 2500;
        QTest::newRow("wait ms") << "wait for \"x\" within 300ms" << int(K::Wait) << "x" << "" << false << 300;
        QTest::newRow("screenshot") << "screenshot \"a b.png\"" << int(K::Screenshot) << "" << "a b.png" << false
                                    << 5000;
        QTest::newRow("close") << "close" << int(K::Close) << "" << "" << false << 5000;
    }

    void stepsParse()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, target);
        QFETCH(QString, value);
        QFETCH(bool, untilEnabled);
        QFETCH(int, waitMs);
        QString error;
        const std::optional<ItemStep> step = parseItemStep(text, &error);
        // A failed check returns from the test here, so step is not read when it holds nothing.
        QVERIFY2(step, qPrintable(error));
        QCOMPARE(int(step->kind), kind);
        QCOMPARE(step->target, target);
        // A press keeps its key in a field of its own; for the other kinds the value column is
        // compared with text, which is empty for a click, a wait or a close.
        QCOMPARE(step->kind == ItemStep::Kind::Press ? step->key : step->text, value);
        QCOMPARE(step->untilEnabled, untilEnabled);
        QCOMPARE(step->waitMs, waitMs);
    }

    // The error column holds only a part of the message, enough to tell which rule refused the
    // step.
    void badSteps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << "expected a step: click, type, choose, press, wait, screenshot or close";
        QTest::newRow("unknown") << "tap \"x\"" << "unknown step tap";
        QTest::newRow("unquoted target") << "click Готово" << "expected the control's text in quotes";
        // Columns count from 1: "click" and the blank take 1 to 6, so the quote stands at 7.
        QTest::newRow("open quote") << "click \"Готово" << "the quote at column 7 is not closed";
        // The step holds a backslash followed by the letter n, not a line break; only a quote or a
        // backslash may be escaped.
        QTest::newRow("bad escape") << "click \"a\\nb\"" << "escapes only";
        QTest::newRow("no into") << "type \"42\" \"Ответ\"" << "expected into after \"42\"";
        QTest::newRow("extra word") << "click \"a\" now" << "unexpected now";
        QTest::newRow("not a key") << "press Enterr" << "Enterr is not a key";
        QTest::newRow("no key") << "press" << "expected a key";
        QTest::newRow("wait without for") << "wait \"x\"" << "expected for";
        // One second over the limit of 600s, so the step is refused while parsing and no wait
        // begins.
        QTest::newRow("wait too long") << "wait for \"x\" within 601s" << "at most 600s";
        QTest::newRow("close takes nothing") << "close \"x\"" << "unexpected \"x\"";
        QTest::newRow("wait bad time") << "wait for \"x\" within soon" << "expected a time";
    }

    void badSteps()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!parseItemStep(text, &why));
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    void stepsOnAWindow_data()
    {
        // As the rows show, outcome 0 is success, 1 a failed step, 2 a wait that ran out, 3 a step
        // whose window had already ended, and 5 a step after one that did not succeed.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("outcomes"); // IHP_STEP_... of each step
        QTest::addColumn<QString>("detail");   // in the first step that did not succeed
        QTest::addColumn<QString>("state");    // name|city|list item|agree, after
        QTest::addColumn<int>("ending");

        // Ends the dialog with 1. Where an earlier step fails, this one is not taken and the
        // ending is 0.
        const QString done = QStringLiteral("click \"Готово\"");
        QTest::newRow("label finds its field, typing replaces")
            << QStringList{QStringLiteral("type \"Пётр\" into \"Имя\""), done} << "0,0" << "" << "Пётр|Казань|-|no"
            << 1;
        QTest::newRow("combo and list entries, check box")
            << QStringList{QStringLiteral("choose \"Москва\" in \"Город\""), QStringLiteral("choose \"два\" in \"answers\""),
                           QStringLiteral("choose \"Согласен\""), done}
            << "0,0,0,0" << "" << "прежнее|Москва|два|yes" << 1;
        // If choosing toggled the box, the second step would clear it and the state would end in
        // "no".
        QTest::newRow("choosing twice leaves a check box checked")
            << QStringList{QStringLiteral("choose \"Согласен\""), QStringLiteral("choose \"Согласен\""), done}
            << "0,0,0" << "" << "прежнее|Казань|-|yes" << 1;
        // Two matches are a failure, not a click on the first. The message tells the buttons apart
        // by object name, and "Готово" is then left unclicked.
        QTest::newRow("ambiguous") << QStringList{QStringLiteral("click \"Да\""), done} << "1,5"
                                   << "\"Да\" names 2 controls: a button, a button (object name secondYes)"
                                   << "прежнее|Казань|-|no" << 0;
        QTest::newRow("hidden is not there") << QStringList{QStringLiteral("click \"Скрытая\"")} << "1"
                                             << "no control \"Скрытая\"; the window has \"Имя\" (line edit)"
                                             << "прежнее|Казань|-|no" << 0;
        QTest::newRow("disabled") << QStringList{QStringLiteral("click \"Нельзя\"")} << "1"
                                  << "\"Нельзя\" (button) is disabled" << "прежнее|Казань|-|no" << 0;
        QTest::newRow("no such entry") << QStringList{QStringLiteral("choose \"Пермь\" in \"Город\"")} << "1"
                                       << "\"Город\" has no entry \"Пермь\"; it has \"Казань\", \"Москва\""
                                       << "прежнее|Казань|-|no" << 0;
        QTest::newRow("an option that is a field")
            << QStringList{QStringLiteral("choose \"Имя\"")} << "1" << "is a line edit, not a radio button"
            << "прежнее|Казань|-|no" << 0;
        // Running out of time has its own outcome, 2, apart from the 1 of a step that cannot be
        // done.
        QTest::newRow("wait for a disabled control runs out")
            << QStringList{QStringLiteral("wait for \"Нельзя\" enabled within 50ms")} << "2"
            << "waited 50 ms: \"Нельзя\" stayed disabled" << "прежнее|Казань|-|no" << 0;
        // Without "enabled" the wait asks only that the control is shown, so a disabled button
        // satisfies it.
        QTest::newRow("wait for a shown control") << QStringList{QStringLiteral("wait for \"Нельзя\""), done} << "0,0"
                                                  << "" << "прежнее|Казань|-|no" << 1;
        // The first step accepts the dialog, so the second finds it ended (3) and the third is
        // skipped (5). The ending stays 1, because the failure came after the window had closed.
        QTest::newRow("after the window ended")
            << QStringList{done, QStringLiteral("click \"Да\""), QStringLiteral("press Enter")} << "0,3,5"
            << "the window had ended before this step" << "прежнее|Казань|-|no" << 1;
        // Text that does not parse counts as a failed step and carries the parser's own message.
        QTest::newRow("a bad step text from an older parent")
            << QStringList{QStringLiteral("jump")} << "1" << "unknown step jump" << "прежнее|Казань|-|no" << 0;
    }

    void stepsOnAWindow()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, outcomes);
        QFETCH(QString, detail);
        QFETCH(QString, state);
        QFETCH(int, ending);
        const Taken taken = takeSteps(steps);
        QCOMPARE(taken.outcomes.join(u','), outcomes);
        if (!detail.isEmpty()) {
            // Finds the first outcome other than 0; for "0,3,5" that is index 1, and the detail at
            // the same index is checked. Without a match the index would be -1, which the next
            // line stops.
            const qsizetype first = taken.outcomes.indexOf(QRegularExpression(QStringLiteral("[^0]")));
            QVERIFY(first >= 0);
            QVERIFY2(taken.details.at(first).contains(detail), qPrintable(taken.details.at(first)));
            // A step that failed ends the window, as a refused answer does.
            if (ending == 0)
                QCOMPARE(taken.closedWhy, QStringLiteral("a step did not succeed"));
        }
        QCOMPARE(taken.state, state);
        QCOMPARE(taken.ending, ending);
    }

    // Steps that do not end the window leave it to be closed, and say so.
    void windowLeftOpenIsClosed()
    {
        // Checking the box does not end the dialog, so the watch has to close it once the steps
        // run out; the ending 0 shows it was not accepted.
        const Taken taken = takeSteps({QStringLiteral("choose \"Согласен\"")});
        QCOMPARE(taken.outcomes, QStringList{QStringLiteral("0")});
        QCOMPARE(taken.closedWhy, QStringLiteral("the window was still open after the last step"));
        QCOMPARE(taken.ending, 0);
    }

    // A click by place reaches what is drawn there: the panel itself, or
    // the child that lies at that place.
    void clickAtAPlace_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("clicks"); // what the panel saw, or the failure's detail
        QTest::newRow("in the panel") << "click at 12,7 in \"panel\"" << "0" << "12,7";
        QTest::newRow("on the child there") << "click at 70,10 in \"panel\"" << "0" << "button";
        // The panel is 100 wide, so its last column is 99 and x 100 is the first place outside.
        QTest::newRow("outside") << "click at 100,5 in \"panel\"" << "1" << "100,5 is outside \"panel\" (100x30)";
        // The name of this row matters: the test disables the button for a row that starts with
        // "disabled".
        QTest::newRow("disabled there") << "click at 65,5 in \"panel\"" << "1" << "65,5 in \"panel\" is disabled";
        QTest::newRow("no such panel") << "click at 1,1 in \"Панель\"" << "1" << "no control \"Панель\"; the window has";
    }

    void clickAtAPlace()
    {
        QFETCH(QString, step);
        QFETCH(QString, outcome);
        QFETCH(QString, clicks);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *panel = new ClickPanel(&dialog);
        layout->addWidget(panel);
        panel->inside->setEnabled(!QByteArray(QTest::currentDataTag()).startsWith("disabled"));
        QStringList outcomes;
        QString detail;
        ItemWindowWatch::Callbacks callbacks;
        // Only one step is given, so keeping just the latest detail loses nothing.
        callbacks.stepDone = [&](int, const StepResult &result) {
            outcomes << QString::number(result.outcome);
            detail = result.detail;
        };
        ItemWindowWatch watch(IHP_ANSWER_PERSON, 0, 0, std::move(callbacks));
        watch.setSteps({step});
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        dialog.exec();
        watch.finish();
        QCOMPARE(outcomes.join(u','), outcome);
        // The clicks column is read in two ways: after a success as all the panel saw, where a
        // second click would show as in "12,7 button", and after a failure as the start of the
        // detail.
        if (outcome == QLatin1String("0"))
            QCOMPARE(panel->clicks.join(u' '), clicks);
        else
            QVERIFY2(detail.startsWith(clicks), qPrintable(detail));
    }

    // As the frame's button: the window's own close handling ends it, and
    // nothing is left open for the driver to close.
    void closeEndsTheWindow()
    {
        const Taken taken = takeSteps({QStringLiteral("close")});
        QCOMPARE(taken.outcomes, QStringList{QStringLiteral("0")});
        // Empty because the step itself ended the window; a text here would mean that the watch
        // had to close it.
        QCOMPARE(taken.closedWhy, QString());
        QCOMPARE(taken.ending, 0);
    }

    // Shown steps: during the pause before a step its control is framed,
    // and the frame is gone once the step is taken.
    void shownStepFramesItsControl()
    {
        StepsDialog dialog;
        ItemWindowWatch watch(IHP_ANSWER_PERSON, 0, 0, {});
        // The second argument is the pause before a step in milliseconds. The look at 100 ms below
        // falls in the middle of the first pause.
        watch.setSteps({QStringLiteral("choose \"Согласен\""), QStringLiteral("click \"Готово\"")}, 200);
        QList<bool> framedDuringPause;
        QList<int> framesAfterStep;
        // toggled is emitted while the step is being taken, so a count of 0 shows that the frame
        // was already deleted, not merely hidden, by then.
        QObject::connect(dialog.agree, &QCheckBox::toggled, &dialog, [&] {
            framesAfterStep << int(dialog.findChildren<StepHighlight *>().size());
        });
        QTimer::singleShot(100, &dialog, [&] {
            const QList<StepHighlight *> frames = dialog.findChildren<StepHighlight *>();
            // The check box's place is mapped into the dialog's coordinates, those of a frame that
            // is its direct child. The frame must enclose the whole box while the box is still
            // unchecked.
            const QRect control(dialog.agree->mapTo(&dialog, QPoint(0, 0)), dialog.agree->size());
            framedDuringPause << (frames.size() == 1 && frames.first()->isVisible()
                                  && frames.first()->geometry().contains(control) && !dialog.agree->isChecked());
        });
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), 1);
        watch.finish();
        QCOMPARE(framedDuringPause, QList<bool>{true});
        QCOMPARE(framesAfterStep, QList<int>{0});
    }

    // No dialog is ever shown: the first step gets outcome 4 and the next 5, as after any step
    // that did not succeed.
    void noWindowToDrive()
    {
        QStringList outcomes;
        QStringList details;
        ItemWindowWatch::Callbacks callbacks;
        callbacks.stepDone = [&](int, const StepResult &result) {
            outcomes << QString::number(result.outcome);
            details << result.detail;
        };
        ItemWindowWatch watch(IHP_ANSWER_PERSON, 0, 0, std::move(callbacks));
        watch.setSteps({QStringLiteral("click \"Готово\""), QStringLiteral("press Enter")});
        watch.finish();
        QCOMPARE(outcomes.join(u','), QStringLiteral("4,5"));
        QVERIFY(details.first().contains(QStringLiteral("no window to drive")));
    }
};

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestItemSteps)
#include "tst_itemsteps.moc"
