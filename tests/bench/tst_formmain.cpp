// The bench window: its design, the gathering of inputs, the in-built run
// and its report, the log box, and errors raised in handlers.
#include "BenchTestSupport.h"
#include "DateTimePicker.h"
#include "FormFromDLL.h"
#include "ItemRun.h"
#include "ManualClock.h"
#include "ModalRun.h"
#include "ModuleState.h"
#include "SpinEdit.h"

#include <QClipboard>
#include <QComboBox>
#include <QHash>
#include <QWheelEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

// Exercises the bench window through its own widgets and checks what reaches the gathered records,
// the item window and the log. Each test builds a BenchWindow of its own, so no log text or input
// carries over from one test to the next. A run is modal: the code that presses a button in the
// item window has to be in place before the click that opens it. Tests that depend on time put a
// ManualClock in place for their own scope, so limits pass without waiting. Handlers set through
// BenchDialogs outlive the window and have to be taken back by the test that set them.
class TestFormMain : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot ending in _data with the test of the same name and calls that test once
    // per row, so the two must be renamed together.
    void designGeometry_data();
    void designGeometry();
    void designTexts();
    void anchorsFollowResize();
    void tabOrder();
    void tabLeavesTheLog();
    void spinEditsAreUnbounded();

    void gatheredRecords();
    void nonIntegerSpinTextPassesZero();
    void spinTextAsLeftReachesRun_data();
    void spinTextAsLeftReachesRun();
    void startTimeIsTheClickTime();

    void inBuiltRunReport_data();
    void inBuiltRunReport();
    void itemLimitRunsOutOnControlledClock();
    void leaveTestDisabledForSurvey();
    void successiveReportsFollowEachOther();
    void doubleClickEmptiesLog();
    void errorInHandlerShowsErrorBox();
};

void TestFormMain::designGeometry_data()
{
    // The order of the columns is the order of the values streamed into each row, and QFETCH finds
    // them by these exact names.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Positions are relative to the parent widget, as QWidget::geometry gives them. Rows with
    // close coordinates, such as this one and SpinEdit1, need not lie near each other in the
    // window.
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(24, 16, 23, 22);
    QTest::newRow("LEFN") << "LEFN" << QRect(53, 16, 489, 21);
    QTest::newRow("BFormFromDLL") << "BFormFromDLL" << QRect(562, 14, 132, 25);
    QTest::newRow("Button1") << "Button1" << QRect(24, 51, 129, 25);
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(24, 82, 670, 287);
    QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(45, 24, 60, 22);
    QTest::newRow("SpinEdit2") << "SpinEdit2" << QRect(189, 24, 60, 22);
    QTest::newRow("LEText") << "LEText" << QRect(24, 64, 614, 21);
    QTest::newRow("LEMyScript") << "LEMyScript" << QRect(24, 256, 614, 21);
    QTest::newRow("SESecondsTO") << "SESecondsTO" << QRect(372, 211, 266, 22);
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(24, 375, 670, 48);
    QTest::newRow("CBmyLessonType") << "CBmyLessonType" << QRect(230, 24, 203, 21);
    QTest::newRow("DTPStartLesson") << "DTPStartLesson" << QRect(452, 24, 186, 21);
    QTest::newRow("MemoDebug") << "MemoDebug" << QRect(24, 448, 670, 150);
    // A labeled edit's label sits above its edit.
    QTest::newRow("LEText label") << "LETextEditLabel" << QRect(24, 48, 614, 13);
}

void TestFormMain::designGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    BenchWindow bench;
    // findChild searches the whole tree below the form, so a row needs no mention of the group box
    // its widget sits in. The null check has to come before geometry() is read.
    QWidget *widget = bench.form->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), geometry);
}

void TestFormMain::designTexts()
{
    BenchWindow bench;
    QCOMPARE(bench.form->windowTitle(), QStringLiteral("Главная форма для вызова"));
    QCOMPARE(bench.form->size(), QSize(740, 589));
    QCOMPARE(bench.child<QPushButton>("Button1")->text(), QStringLiteral("Форма из приложения"));
    QCOMPARE(bench.child<QPushButton>("BFormFromDLL")->text(), QStringLiteral("Форма из DLL"));
    QCOMPARE(bench.child<QToolButton>("SpeedButton1")->text(), QStringLiteral("---"));
    QCOMPARE(bench.child<QGroupBox>("GroupBox1")->title(), QStringLiteral("Передаём в форму DLL"));
    QCOMPARE(bench.child<QGroupBox>("GroupBox2")->title(), QStringLiteral("Стартовая запись"));
    QCOMPARE(bench.child<QLabel>("LEMyScriptEditLabel")->text(), QStringLiteral("MyScript - хранит имя DLL"));
    QCOMPARE(bench.child<QLabel>("Label1")->text(), QStringLiteral("Получено из формы DLL"));
    QCOMPARE(bench.child<QLineEdit>("LEText")->text(), QStringLiteral("Пример Text в записи описания"));
    QCOMPARE(bench.child<QLineEdit>("LEFN")->text(), QString());

    auto *lessonTypes = bench.child<QComboBox>("CBmyLessonType");
    QVERIFY(!lessonTypes->isEditable());
    const QStringList expected = {QStringLiteral("Тренировочный простой"),
                                  QStringLiteral("Трениировочный \"до победы\""),
                                  QStringLiteral("Опрос с оценкой"), QStringLiteral("Контрольная работа")};
    QCOMPARE(lessonTypes->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lessonTypes->itemText(i), expected.at(i));
    // 14 characters, a space and 11 more with both quotation marks make 26, so the marks count as
    // part of the item.
    QCOMPARE(lessonTypes->itemText(1).size(), 26);
    QCOMPARE(lessonTypes->currentIndex(), 0);

    // All six values differ, so two swapped spin edits would show. Other tests build on these
    // design values too: the time limit test needs the 5 and the 6, and the test of non-integer
    // text expects the 2.
    const QList<std::pair<const char *, int>> values = {{"SpinEdit1", 1},     {"SpinEdit2", 2},
                                                        {"SEAnswersType", 3}, {"SEWeightTest", 4},
                                                        {"SESecondsTO", 5},   {"SEiCurSecForTO", 6}};
    for (const auto &[name, value] : values)
        QCOMPARE(bench.child<SpinEdit>(name)->readValue(), value);
}

void TestFormMain::anchorsFollowResize()
{
    BenchWindow bench;
    // Qt holds back resize events for a hidden widget, so the form is shown before its size
    // changes.
    bench.form->show();
    bench.form->resize(840, 689); // 100 wider and taller
    // Held at both sides: the width grows from 489 to 589 while the left edge stays. The button in
    // the next check keeps its size and moves from x 562 to 662 instead.
    QCOMPARE(bench.child<QLineEdit>("LEFN")->geometry(), QRect(53, 16, 589, 21));
    QCOMPARE(bench.child<QPushButton>("BFormFromDLL")->geometry(), QRect(662, 14, 132, 25));
    QCOMPARE(bench.child<QGroupBox>("GroupBox1")->geometry(), QRect(24, 82, 770, 287));
    QCOMPARE(bench.child<QLineEdit>("LEText")->geometry(), QRect(24, 64, 714, 21));
    // QRect::bottom() is top + height - 1, so the label at 48 with height 13 ends at 60 and the
    // difference is 64 - 60 = 4, though only 3 pixels lie free between the two.
    QCOMPARE(bench.child<QLineEdit>("LEText")->geometry().top()
                 - bench.child<QLabel>("LETextEditLabel")->geometry().bottom(),
             4);
    QCOMPARE(bench.child<SpinEdit>("SESecondsTO")->geometry(), QRect(372, 211, 366, 22));
    // This group keeps its design size, while the log below it takes up the growth in both
    // directions, from 670 x 150 to 770 x 250.
    QCOMPARE(bench.child<QGroupBox>("GroupBox2")->geometry(), QRect(24, 375, 670, 48));
    QCOMPARE(bench.child<QPlainTextEdit>("MemoDebug")->geometry(), QRect(24, 448, 770, 250));
}

void TestFormMain::tabOrder()
{
    BenchWindow bench;
    const QStringList order = {"MemoDebug",      "SpinEdit1",     "SpinEdit2",      "LEText",
                               "LETestImageFN",  "LETestSoundFN", "LETestMovieFN",  "LEMyScript",
                               "SEAnswersType",  "SEWeightTest",  "SESecondsTO",    "Button1",
                               "SEiCurSecForTO", "DTPStartLesson", "CBmyLessonType", "LEFN",
                               "BFormFromDLL"};
    // Walk the focus chain once round from the first widget and keep the
    // named widgets in the order they come.
    QStringList seen;
    QWidget *first = bench.child<QWidget>("MemoDebug");
    QWidget *widget = first;
    // The chain is a ring and the walk normally ends on coming back to the first widget. The bound
    // of 500 keeps a ring that never returns there from hanging the test.
    for (int steps = 0; steps < 500; ++steps) {
        const QString name = widget->objectName();
        // The focus chain also runs through widgets that take no Tab focus, such as labels and the
        // inner parts of other controls. Names outside the list are therefore passed over.
        if (order.contains(name) && !seen.contains(name))
            seen << name;
        widget = widget->nextInFocusChain();
        if (widget == first)
            break;
    }
    QCOMPARE(seen, order);
}

void TestFormMain::tabLeavesTheLog()
{
    // Tab moves on from the log instead of writing a tab into it, so a
    // keyboard user is not held in the first control of the window.
    BenchWindow bench;
    bench.form->show();
    // Only an active window has a focus widget. Without this wait focusWidget() could still be
    // null at the checks below.
    QVERIFY(QTest::qWaitForWindowActive(bench.form.get()));
    auto *log = bench.child<QPlainTextEdit>("MemoDebug");
    // The viewport of a scroll area is what receives the mouse, yet the focus goes to the log
    // itself, as the next check confirms.
    QTest::mouseClick(log->viewport(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(log));
    QTest::keyClick(log, Qt::Key_Tab);
    // QCOMPARE wants both sides of one type, hence the cast to QWidget.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bench.child<SpinEdit>("SpinEdit1")));
    QCOMPARE(log->toPlainText(), QString());
}

void TestFormMain::spinEditsAreUnbounded()
{
    BenchWindow bench;
    auto *spin = bench.child<SpinEdit>("SpinEdit1");
    // A spin edit with a narrower range would clamp the value, and reading it back would give
    // another number. Both ends of the 32-bit range are tried because either bound could be the
    // tighter one.
    spin->setValue(std::numeric_limits<std::int32_t>::min());
    QCOMPARE(spin->readValue(), std::numeric_limits<std::int32_t>::min());
    spin->setValue(std::numeric_limits<std::int32_t>::max());
    QCOMPARE(spin->readValue(), std::numeric_limits<std::int32_t>::max());
}

void TestFormMain::gatheredRecords()
{
    BenchWindow bench;
    ManualClock clock;
    // Declared after the clock, so it is destroyed first and the clock is never gone while still
    // in use.
    ScopedItemClock useClock(clock);

    // The values below differ from the design values and from each other, so a field filled from
    // the wrong input, or from a default, fails its check.
    bench.child<SpinEdit>("SpinEdit1")->setValue(-17);
    bench.child<SpinEdit>("SpinEdit2")->setValue(42);
    bench.child<QLineEdit>("LEText")->setText(QStringLiteral("Вопрос: сколько?"));
    bench.child<QLineEdit>("LETestImageFN")->clear();
    bench.child<QLineEdit>("LETestSoundFN")->setText(QStringLiteral("звук.wav"));
    // The spaces at both ends are deliberate: the text has to arrive untrimmed.
    bench.child<QLineEdit>("LETestMovieFN")->setText(QStringLiteral(" film.avi "));
    bench.child<QLineEdit>("LEMyScript")->setText(QStringLiteral("script.so"));
    bench.child<SpinEdit>("SEAnswersType")->setValue(7);
    bench.child<SpinEdit>("SEWeightTest")->setValue(-8);
    bench.child<SpinEdit>("SESecondsTO")->setValue(0);
    bench.child<SpinEdit>("SEiCurSecForTO")->setValue(600);
    bench.child<QComboBox>("CBmyLessonType")->setCurrentIndex(3);

    RunRecords run;
    bench.form->gatherInputs(run);

    QCOMPARE(run.r.ID, -17);
    QCOMPARE(run.r.MyTestType, 42);
    QCOMPARE(run.r.Text, QStringLiteral("Вопрос: сколько?"));
    // Qt treats a null and an empty QString as equal, so this check asks only that there is no
    // text.
    QCOMPARE(run.r.TestImageFN, QString());
    QCOMPARE(run.r.AnswersType, 7);
    QCOMPARE(run.r.WeightTest, -8);
    QCOMPARE(run.r.SecondsTO, 0);
    QCOMPARE(run.r.MyScript, QByteArray("script.so"));

    // The same inputs once more in the flat record, where texts are reached through pointers and
    // have to be turned back into QString before comparing.
    const TRecTestPChar &flat = run.rpch.rec;
    QCOMPARE(flat.ID, -17);
    QCOMPARE(flat.SecondsTO, 0);
    QCOMPARE(textFromItemChars(flat.Text), QStringLiteral("Вопрос: сколько?"));
    // An empty input must still give a valid pointer to an empty text, so null is ruled out before
    // the text is read.
    QVERIFY(flat.TestImageFN != nullptr);
    QCOMPARE(textFromItemChars(flat.TestImageFN), QString());
    QCOMPARE(textFromItemChars(flat.TestSoundFN), QStringLiteral("звук.wav"));
    QCOMPARE(textFromItemChars(flat.TestMovieFN), QStringLiteral(" film.avi "));
    QCOMPARE(textFromItemChars(flat.MyScript), QStringLiteral("script.so"));

    QCOMPARE(run.sr.iCurSecForTO, 600);
    QCOMPARE(run.sr.myLessonType, 3);
}

void TestFormMain::nonIntegerSpinTextPassesZero()
{
    BenchWindow bench;
    // Setting the text of the inner line edit goes around both setValue and the filtering of typed
    // keys, so "abc" really stands there when the inputs are gathered.
    for (const char *name : {"SpinEdit1", "SESecondsTO", "SEiCurSecForTO"})
        bench.child<SpinEdit>(name)->findChild<QLineEdit *>()->setText(QStringLiteral("abc"));
    RunRecords run;
    bench.form->gatherInputs(run);
    QCOMPARE(run.r.ID, 0);
    QCOMPARE(run.r.SecondsTO, 0);
    QCOMPARE(run.sr.iCurSecForTO, 0);
    QCOMPARE(run.r.MyTestType, 2); // untouched inputs pass as they are
}

namespace {

// What the item window of a run received from the named spin edit.
int receivedFrom(const QString &spin, const TFormFromDLL &item)
{
    const TRecTest &r = item.bufRMyTest;
    // Five of the values come from the record held by the item window, but iCurSecForTO is read
    // from the module state. A new spin edit in the data rows needs an entry here as well.
    const QHash<QString, int> received = {{"SpinEdit1", r.ID},
                                          {"SpinEdit2", r.MyTestType},
                                          {"SEAnswersType", r.AnswersType},
                                          {"SEWeightTest", r.WeightTest},
                                          {"SESecondsTO", r.SecondsTO},
                                          {"SEiCurSecForTO", itemModuleState().iCurSecForTO}};
    // An unknown name gives a number that no row expects. A default of 0 would let a misspelt name
    // pass in the rows that expect 0.
    return received.value(spin, -12345);
}

// Acts on the focused widget as a user would: "select all", "Backspace",
// "Return", "type:<text>", "paste:<text>", "Up", "Down", "PageUp", "wheel up",
// "wheel down".
void userStep(const QString &step)
{
    // Looked up afresh at each step, so keys go wherever the focus is now, as they would for a
    // user.
    QWidget *focus = QApplication::focusWidget();
    // A failed check returns from this function only. The calling test has to ask
    // currentTestFailed() after each step to stop as well.
    QVERIFY2(focus, qPrintable(step));
    if (step == QLatin1String("select all")) {
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    } else if (step == QLatin1String("Backspace")) {
        QTest::keyClick(focus, Qt::Key_Backspace);
    } else if (step == QLatin1String("Return")) {
        QTest::keyClick(focus, Qt::Key_Return);
    } else if (step.startsWith(QLatin1String("type:"))) {
        // Drops the five characters of "type:", so "type:-42" sends the keys -, 4 and 2 one by
        // one.
        QTest::keyClicks(focus, step.mid(5));
    } else if (step.startsWith(QLatin1String("paste:"))) {
        // Only the six characters of "paste:" are cut off, so "paste: 12 " puts " 12 " on the
        // clipboard with its spaces.
        QGuiApplication::clipboard()->setText(step.mid(6));
        QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
    } else if (step == QLatin1String("Up") || step == QLatin1String("Down") || step == QLatin1String("PageUp")) {
        QTest::keyClick(focus, step == QLatin1String("Up")     ? Qt::Key_Up
                                   : step == QLatin1String("Down") ? Qt::Key_Down
                                                                   : Qt::Key_PageUp);
    } else if (step.startsWith(QLatin1String("wheel"))) {
        // Qt counts wheel rotation in eighths of a degree, and 120 is one notch of a usual wheel.
        // A step that starts with "wheel" but is not "wheel up" turns down.
        const int delta = step == QLatin1String("wheel up") ? 120 : -120;
        const QPointF at(focus->width() / 2.0, focus->height() / 2.0);
        QWheelEvent wheel(at, focus->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(focus, &wheel);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

} // namespace

void TestFormMain::spinTextAsLeftReachesRun_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");  // the text once the focus has left
    QTest::addColumn<int>("received");

    const QString selectAll = "select all";
    QTest::newRow("cleared") << "SpinEdit1" << QStringList{selectAll, "Backspace"} << "" << 0;
    QTest::newRow("lone minus") << "SESecondsTO" << QStringList{selectAll, "type:-"} << "-" << 0;
    // Return must not tidy the text either: the lone minus stays in view and still reads as 0.
    QTest::newRow("lone minus, Return") << "SpinEdit2" << QStringList{selectAll, "type:-", "Return"} << "-" << 0;
    QTest::newRow("lone plus") << "SEWeightTest" << QStringList{selectAll, "type:+"} << "+" << 0;
    QTest::newRow("typed negative") << "SpinEdit2" << QStringList{selectAll, "type:-42"} << "-42" << -42;
    QTest::newRow("typed leading zeros") << "SEAnswersType" << QStringList{selectAll, "type:007"} << "007" << 7;
    // Keys that cannot belong to a number are dropped as they are typed, so "1a2 b" leaves "12".
    // Pasting is not filtered in this way, as the next two rows show.
    QTest::newRow("letters are not typed") << "SpinEdit1" << QStringList{selectAll, "type:1a2 b"} << "12" << 12;
    QTest::newRow("pasted words") << "SEiCurSecForTO" << QStringList{selectAll, "paste:abc"} << "abc" << 0;
    QTest::newRow("pasted number with spaces") << "SpinEdit2" << QStringList{selectAll, "paste: 12 "} << " 12 " << 12;
    // One above the highest 32-bit value. The text stays as pasted and the value read is 0,
    // neither clamped nor wrapped round.
    QTest::newRow("pasted beyond 32 bits")
        << "SpinEdit1" << QStringList{selectAll, "paste:2147483648"} << "2147483648" << 0;
    QTest::newRow("pasted lowest") << "SEWeightTest" << QStringList{selectAll, "paste:-2147483648"}
                                   << "-2147483648" << std::numeric_limits<int>::min();
    // Steps start from the value the text reads, not from an earlier one.
    QTest::newRow("cleared, Up") << "SESecondsTO" << QStringList{selectAll, "Backspace", "Up"} << "1" << 1;
    // The lone minus reads as 0, so one step down gives -1.
    QTest::newRow("minus, Down") << "SpinEdit1" << QStringList{selectAll, "type:-", "Down"} << "-1" << -1;
    QTest::newRow("pasted words, wheel up")
        << "SEAnswersType" << QStringList{selectAll, "paste:abc", "wheel up"} << "1" << 1;
    QTest::newRow("cleared, wheel down")
        << "SEiCurSecForTO" << QStringList{selectAll, "Backspace", "wheel down"} << "-1" << -1;
    // "009" reads as 9 and steps to 10; the leading zeros go once the control writes its own text.
    QTest::newRow("leading zeros, Up") << "SpinEdit2" << QStringList{selectAll, "type:009", "Up"} << "10" << 10;
    // PageUp moves by ten steps, here from the 0 that the empty text reads.
    QTest::newRow("cleared, PageUp") << "SpinEdit2" << QStringList{selectAll, "Backspace", "PageUp"} << "10" << 10;
    // At the top of the range a step leaves the value where it is and does not wrap to the lowest.
    QTest::newRow("highest, Up") << "SpinEdit1" << QStringList{selectAll, "type:2147483647", "Up"}
                                 << "2147483647" << std::numeric_limits<int>::max();
    // Two steps take the design value 4 to 6. Clearing must then give 0, not the 6 reached before.
    QTest::newRow("stepped, then cleared")
        << "SEWeightTest" << QStringList{"Up", "Up", selectAll, "Backspace"} << "" << 0;
}

void TestFormMain::spinTextAsLeftReachesRun()
{
    QFETCH(QString, spin);
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(int, received);

    BenchWindow bench;
    bench.form->show();
    QVERIFY(QTest::qWaitForWindowActive(bench.form.get()));
    auto *edit = bench.child<SpinEdit>(qPrintable(spin));
    auto *run = bench.child<QPushButton>("Button1");

    QTest::mouseClick(edit->findChild<QLineEdit *>(), Qt::LeftButton);
    // The click lands on the inner line edit, but the spin edit is the widget that holds the
    // focus, so it is also the one userStep sends its keys to.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    for (const QString &step : steps) {
        userStep(step);
        if (QTest::currentTestFailed())
            return;
    }

    // Clicking the run button takes the focus from the spin edit.
    int seen = -12345;
    QString textDuringRun;
    // The first callable acts on the item window while it is open; the second opens it and returns
    // only when the run is over.
    runModal(
        [&](QWidget *window) {
            auto *item = dynamic_cast<TFormFromDLL *>(window);
            QVERIFY(item);
            // Read before the button is pressed, while the item window and the values handed to it
            // still stand.
            seen = receivedFrom(spin, *item);
            textDuringRun = edit->findChild<QLineEdit *>()->text();
            pressButton(window, "BBCancel");
        },
        [&] {
            // A real mouse click rather than a call of Button1Click(), because only the click
            // moves the focus out of the spin edit before the inputs are gathered.
            QTest::mouseClick(run, Qt::LeftButton);
            return 0;
        });
    QVERIFY(!edit->hasFocus());
    // The text is compared both during the run and after it, so a rewrite on losing the focus or
    // on returning from the run would be noticed.
    QCOMPARE(textDuringRun, text);
    QCOMPARE(edit->findChild<QLineEdit *>()->text(), text);
    QCOMPARE(seen, received);
    QCOMPARE(edit->readValue(), received);
}

void TestFormMain::startTimeIsTheClickTime()
{
    BenchWindow bench;
    // Built from local time because the fields checked below are local too. The expected hour is
    // then 11 in whatever time zone the test runs.
    ManualClock clock(QDateTime(QDate(2025, 10, 9), QTime(11, 46, 42, 987), Qt::LocalTime)
                          .toMSecsSinceEpoch());
    ScopedItemClock useClock(clock);

    RunRecords run;
    // Nothing is entered in the picker: the moment comes from the clock at the time of gathering,
    // and the picker is brought up to it.
    bench.form->gatherInputs(run);
    QCOMPARE(run.sr.idtSLYear, 2025);
    QCOMPARE(run.sr.idtSLMonth, 10);
    QCOMPARE(run.sr.idtSLDay, 9);
    QCOMPARE(run.sr.idtSLHour, 11);
    QCOMPARE(run.sr.idtSLMin, 46);
    QCOMPARE(run.sr.idtSLSec, 42);
    QCOMPARE(run.sr.idtSLmSec, 987);
    // The picker shows that moment afterwards, milliseconds held.
    QCOMPARE(bench.child<DateTimePicker>("DTPStartLesson")->value(), clock.now());
    QCOMPARE(bench.child<DateTimePicker>("DTPStartLesson")->time(), QTime(11, 46, 42, 987));
}

void TestFormMain::inBuiltRunReport_data()
{
    QTest::addColumn<QString>("button");
    // The first line of the report, which names both the result and the caption of the button that
    // closed the item window.
    QTest::addColumn<QString>("outcome");
    QTest::newRow("Готово") << "BBOk" << QStringLiteral("OK - \"Готово\"");
    QTest::newRow("Не знаю") << "BBCancel" << QStringLiteral("Cancel - \"Не знаю\"");
    QTest::newRow("Выйти из теста") << "BBOut" << QStringLiteral("Ignore - \"Выйти из теста\"");
}

void TestFormMain::inBuiltRunReport()
{
    QFETCH(QString, button);
    QFETCH(QString, outcome);
    BenchWindow bench;
    runModal(
        [&](QWidget *window) {
            QCOMPARE(window->windowTitle(), QStringLiteral("FormFromDLL"));
            pressButton(window, qPrintable(button));
        },
        [&] {
            QTest::mouseClick(bench.child<QPushButton>("Button1"), Qt::LeftButton);
            return 0;
        });

    // One outcome line, seven pairs of name and value, and a closing rule: 1 + 7 * 2 + 1 = 16
    // lines. Later tests rely on this count. Nothing is entered in the item window, so texts come
    // back empty and numbers as 0.
    const QStringList expected = {outcome,
                                  "GetMyQuestion:",
                                  "",
                                  "GetMyScriptForReturn:",
                                  "",
                                  "GetMyReturnIntValue1:",
                                  "0",
                                  "GetMyReturnIntValue2:",
                                  "0",
                                  "GetMyEntAnswer:",
                                  "",
                                  "GetMyCorrectAnswer:",
                                  "",
                                  "GetMyResult:",
                                  "0",
                                  "-------------------------"};
    QCOMPARE(logLines(*bench.form), expected);
}

void TestFormMain::itemLimitRunsOutOnControlledClock()
{
    // The design values: a 5-second item limit in a 6-second lesson.
    BenchWindow bench;
    ManualClock clock;
    ScopedItemClock useClock(clock);
    bool ranOut = false;
    runModal(
        [&](QWidget *window) {
            auto *form = dynamic_cast<TFormFromDLL *>(window);
            QVERIFY(form);
            QVERIFY(form->findChild<QWidget *>(QStringLiteral("PanelTimeOut"))->isVisible());
            QVERIFY(form->findChild<QPushButton *>(QStringLiteral("BBOut"))->isEnabled());
            // One millisecond short of the 5-second limit the window must stay open; the single
            // millisecond added further down makes exactly 5000 and closes it.
            clock.advance(4999);
            // The timer handler is called directly, so the check does not depend on when a real
            // timer would fire.
            form->TimerMainTimer();
            QVERIFY(form->isVisible());
            clock.advance(1);
            form->TimerMainTimer();
            // Noted here and checked after the run, because a callback that never ran would leave
            // the flag false and fail the test.
            ranOut = !form->isVisible();
        },
        [&] {
            bench.form->Button1Click();
            return 0;
        });
    QVERIFY(ranOut);
    // An item that runs out of time reports the same outcome as pressing BBOk. value(0) gives an
    // empty string for an empty log, where at(0) would be out of range.
    QCOMPARE(logLines(*bench.form).value(0), QStringLiteral("OK - \"Готово\""));
}

void TestFormMain::leaveTestDisabledForSurvey()
{
    BenchWindow bench;
    bench.child<QComboBox>("CBmyLessonType")->setCurrentIndex(2); // "Опрос с оценкой"
    // Starts as true, the failing value, so the test cannot pass if the callback is never called.
    bool outEnabled = true;
    // Set up before Button1Click(), which does not return until the item window has been closed.
    whenModalShown([&](QWidget *window) {
        outEnabled = window->findChild<QPushButton *>(QStringLiteral("BBOut"))->isEnabled();
        pressButton(window, "BBOk");
    });
    bench.form->Button1Click();
    QVERIFY(!outEnabled);
}

void TestFormMain::successiveReportsFollowEachOther()
{
    BenchWindow bench;
    for (const char *button : {"BBOk", "BBCancel"}) {
        whenModalShown([button](QWidget *window) { pressButton(window, button); });
        bench.form->Button1Click();
    }
    const QStringList lines = logLines(*bench.form);
    // Two reports of 16 lines each. The first ends with its rule at index 15 and the second starts
    // right after it at index 16, with no blank line between.
    QCOMPARE(lines.size(), 32);
    QCOMPARE(lines.at(0), QStringLiteral("OK - \"Готово\""));
    QCOMPARE(lines.at(15), QStringLiteral("-------------------------"));
    QCOMPARE(lines.at(16), QStringLiteral("Cancel - \"Не знаю\""));
}

void TestFormMain::doubleClickEmptiesLog()
{
    BenchWindow bench;
    bench.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.form.get()));
    whenModalShown([](QWidget *window) { pressButton(window, "BBOk"); });
    bench.form->Button1Click();
    // Makes sure there is something to empty; otherwise the check after the double click would
    // prove nothing.
    QVERIFY(!logLines(*bench.form).isEmpty());

    auto *memo = bench.child<QPlainTextEdit>("MemoDebug");
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    QCOMPARE(memo->toPlainText(), QString());

    whenModalShown([](QWidget *window) { pressButton(window, "BBCancel"); });
    bench.form->Button1Click();
    const QStringList lines = logLines(*bench.form);
    // 16 lines and not 32: the new report starts on an empty log, with no leftover line before it.
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.first(), QStringLiteral("Cancel - \"Не знаю\""));
}

void TestFormMain::errorInHandlerShowsErrorBox()
{
    BenchWindow bench;
    RecordedMessages messages;
    // The return type is written out because the body only throws, and the compiler would
    // otherwise deduce void.
    BenchDialogs::setFileDialogHandler([](const BenchDialogs::FileDialogRequest &) -> std::optional<QString> {
        throw std::runtime_error("Диалог недоступен");
    });
    QTest::mouseClick(bench.child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    // Taken back before the first check, since a failing QCOMPARE leaves the test at once and the
    // throwing handler would stay in place for whatever runs next.
    BenchDialogs::setFileDialogHandler(nullptr);

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().first, BenchDialogs::MessageKind::Error);
    QCOMPARE(messages.shown.first().second, QStringLiteral("Диалог недоступен"));
    // The error came before any file was chosen, so the stored name must still be empty.
    QCOMPARE(bench.form->fnMyDLLFN, QString());

    // The window goes on working: the next run reports as usual.
    whenModalShown([](QWidget *window) { pressButton(window, "BBOk"); });
    QTest::mouseClick(bench.child<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(logLines(*bench.form).size(), 16);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
