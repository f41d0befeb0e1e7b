// What assistive technology finds in the item window and the bench window:
// the role, name and value of each control, through the toolkit's
// accessibility interfaces, as a screen reader reads them.
#include "BenchTestSupport.h"
#include "FormFromDLL.h"
#include "ManualClock.h"
#include "ModalRun.h"
#include "ModuleState.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>

namespace {

// The defaults are also what seenIn returns when a widget or its accessibility interface is
// missing. NoRole and empty strings then fail the caller's comparisons, so a renamed control shows
// up as a wrong role and not as a crash.
struct Seen {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
    QStringList labelledBy; // the names of what labels it
};

// Finds the widget by object name at any depth below the window and copies out what its
// accessibility interface reports. The interface belongs to the toolkit's own cache, so it is used
// here but not deleted.
Seen seenIn(QWidget *window, const QString &name)
{
    QWidget *widget = window->findChild<QWidget *>(name);
    if (!widget)
        return {};
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {};
    Seen seen{iface->role(), iface->text(QAccessible::Name), iface->text(QAccessible::Value), {}};
    // Several objects may label one widget, so all their names are collected, and a caller looks
    // for the one it expects among them.
    const auto labels = iface->relations(QAccessible::Label);
    for (const auto &[label, relation] : labels)
        seen.labelledBy << label->text(QAccessible::Name);
    return seen;
}

// Buttons a screen reader could not name.
QStringList unnamedButtons(QWidget *window)
{
    // Collects object names, so that a comparison with an empty list prints which buttons failed.
    // A button without an object name still adds an empty entry, which is enough to make the lists
    // differ.
    QStringList unnamed;
    const auto buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        // A button with no interface at all counts as unnamed, and so does one whose name is only
        // white space.
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << button->objectName();
    }
    return unnamed;
}

// Starts the lesson at the moment the given clock shows, split into local date and time fields. To
// count from zero, the item code must read the same clock, so a caller that checks elapsed time
// installs it with ScopedItemClock first.
void startLessonNow(const ItemClock &clock, int limitSeconds)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(clock.utcMs(), Qt::LocalTime);
    // Zero-initialised, so every field not assigned below goes in as zero.
    TMyStartRecord sr{};
    sr.iCurSecForTO = limitSeconds;
    sr.idtSLYear = start.date().year();
    sr.idtSLMonth = start.date().month();
    sr.idtSLDay = start.date().day();
    sr.idtSLHour = start.time().hour();
    sr.idtSLMin = start.time().minute();
    sr.idtSLSec = start.time().second();
    sr.idtSLmSec = start.time().msec();
    ItemModule::prepareStartT(sr);
}

} // namespace

// Lets the role be a column of test data, which travels through QVariant. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(QAccessible::Role)

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void itemWindowControls_data();
    void itemWindowControls();
    void gaugeReportsItsValueAndRange_data();
    void gaugeReportsItsValueAndRange();
    void benchEditsNamedByTheirCaptions_data();
    void benchEditsNamedByTheirCaptions();
    void everyButtonHasAName();
};

// Each row gives the object name to look up, the expected role and the exact spoken name. A change
// of wording in the item window has to be repeated here.
void TestAccessibility::itemWindowControls_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");

    QTest::newRow("gauge") << "GaugeTO" << QAccessible::ProgressBar
                           << QStringLiteral("Прошло времени из отведенного:");
    QTest::newRow("play") << "SBPlay" << QAccessible::Button << QStringLiteral("Воспроизвести звук");
    QTest::newRow("stop") << "SBStop" << QAccessible::Button
                          << QStringLiteral("Остановить воспроизведение звука");
    QTest::newRow("done") << "BBOk" << QAccessible::Button << QStringLiteral("Готово");
    QTest::newRow("don't know") << "BBCancel" << QAccessible::Button << QStringLiteral("Не знаю");
    QTest::newRow("leave") << "BBOut" << QAccessible::Button << QStringLiteral("Выйти из теста");
}

void TestAccessibility::itemWindowControls()
{
    QFETCH(QString, widget);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);

    // The form is only constructed, neither shown nor given a question, so roles and names must
    // already be in place when the constructor returns.
    TFormFromDLL form;
    const Seen seen = seenIn(&form, widget);
    QCOMPARE(seen.role, role);
    QCOMPARE(seen.name, name);
}

// The expected value is the elapsed share of the limit in whole percent, rounded down: 2000 of
// 5000 ms is 40, and 4999 of 5000 ms is 99.98, which must read 99. The gauge may not report 100
// while time is left.
void TestAccessibility::gaugeReportsItsValueAndRange_data()
{
    QTest::addColumn<int>("secondsTO");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("value");

    QTest::newRow("at the start") << 5 << qint64(0) << 0;
    QTest::newRow("two of five seconds") << 5 << qint64(2000) << 40;
    QTest::newRow("just before the end") << 5 << qint64(4999) << 99;
}

// Runs the item window modally under a clock the test moves by hand. The first function given to
// runModal works on the open window and the second opens it, so the checks happen while
// PrepareAndShowModal is still under way.
void TestAccessibility::gaugeReportsItsValueAndRange()
{
    QFETCH(int, secondsTO);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, value);

    ManualClock clock;
    // Installed before the lesson starts and the form is built, so that both work from the manual
    // clock and no real time enters the percentages.
    ScopedItemClock useClock(clock);
    // The lesson's own limit is passed as 0; the expected percentages are worked out from the
    // question's SecondsTO alone.
    startLessonNow(clock, 0);
    TFormFromDLL form;
    TRecTest r;
    r.SecondsTO = secondsTO;
    runModal(
        [&](QWidget *window) {
            clock.advance(elapsedMs);
            // Calling the timer's handler directly updates the gauge for the new clock time at
            // once, with no wait for a real tick.
            form.TimerMainTimer();
            QWidget *gauge = window->findChild<QWidget *>(QStringLiteral("GaugeTO"));
            QVERIFY(gauge);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(gauge);
            QVERIFY(iface);
            QAccessibleValueInterface *range = iface->valueInterface();
            QVERIFY(range);
            QCOMPARE(range->currentValue().toInt(), value);
            QCOMPARE(range->minimumValue().toInt(), 0);
            QCOMPARE(range->maximumValue().toInt(), 100);
            QVERIFY(!iface->state().invisible);
            // PrepareAndShowModal returns only when the window is closed, so the callback ends by
            // pressing a button that closes it.
            pressButton(window, "BBCancel");
        },
        [&] { return form.PrepareAndShowModal(r); });
}

// The expected values are the design values of a fresh window. The spin boxes hold 1 to 6, each a
// different number, so two controls wired to each other's captions or values would not pass
// unnoticed.
void TestAccessibility::benchEditsNamedByTheirCaptions_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("caption"); // empty: the name

    const auto edit = QAccessible::EditableText;
    const auto spin = QAccessible::SpinBox;
    QTest::newRow("LEFN") << "LEFN" << edit << "File name" << "" << "";
    QTest::newRow("SpinEdit1") << "SpinEdit1" << spin << "ID" << "1" << "";
    QTest::newRow("SpinEdit2") << "SpinEdit2" << spin << "MyTestType" << "2" << "";
    QTest::newRow("LEText") << "LEText" << edit << "Text" << QStringLiteral("Пример Text в записи описания") << "";
    QTest::newRow("LETestImageFN") << "LETestImageFN" << edit << "TestImageFN"
                                   << QStringLiteral("Пример TestImageFN в записи описания") << "";
    QTest::newRow("LETestSoundFN") << "LETestSoundFN" << edit << "TestSoundFN"
                                   << QStringLiteral("Пример TestSoundFN в записи описания") << "";
    QTest::newRow("LETestMovieFN") << "LETestMovieFN" << edit << "TestMovieFN"
                                   << QStringLiteral("Пример TestMovieFN в записи описания") << "";
    QTest::newRow("SEAnswersType") << "SEAnswersType" << spin << "AnswersType" << "3" << "";
    QTest::newRow("SEWeightTest") << "SEWeightTest" << spin << "WeightTest" << "4" << "";
    QTest::newRow("SESecondsTO") << "SESecondsTO" << spin << "SecondsTO" << "5" << "";
    QTest::newRow("LEMyScript") << "LEMyScript" << edit << QStringLiteral("MyScript - хранит имя DLL")
                                << QStringLiteral("Пример MyScript в записи описания") << "";
    QTest::newRow("SEiCurSecForTO") << "SEiCurSecForTO" << spin << "iCurSecForTO" << "6" << "";
    // A list names itself by its choice; its caption labels it.
    QTest::newRow("CBmyLessonType") << "CBmyLessonType" << QAccessible::ComboBox
                                    << QStringLiteral("Тренировочный простой")
                                    << QStringLiteral("Тренировочный простой") << "myLessonType";
    QTest::newRow("MemoDebug") << "MemoDebug" << edit << QStringLiteral("Получено из формы DLL") << "" << "";
}

void TestAccessibility::benchEditsNamedByTheirCaptions()
{
    QFETCH(QString, widget);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, caption);

    // Its settings file lies in a new temporary folder where none exists yet, so the controls
    // still hold their design values.
    BenchWindow bench;
    const Seen seen = seenIn(bench.form.get(), widget);
    QCOMPARE(seen.role, role);
    QCOMPARE(seen.name, name);
    QCOMPARE(seen.value, value);
    // The caption labels it (a group box around it may label it too).
    const QString label = caption.isEmpty() ? name : caption;
    QVERIFY2(seen.labelledBy.contains(label), qPrintable(seen.labelledBy.join(" | ")));
}

// The sweep over both windows accepts any text that is not blank. The last comparison also fixes
// the exact name of SpeedButton1.
void TestAccessibility::everyButtonHasAName()
{
    TFormFromDLL item;
    QCOMPARE(unnamedButtons(&item), QStringList());
    BenchWindow bench;
    QCOMPARE(unnamedButtons(bench.form.get()), QStringList());
    QCOMPARE(seenIn(bench.form.get(), "SpeedButton1").name, QStringLiteral("Выбрать файл библиотеки"));
}

// The tests build widgets, which need a QApplication; this main creates one before the first test
// runs.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
