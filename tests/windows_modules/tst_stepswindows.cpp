// `itembench run --step ... --expect ...` of Windows modules, as a user
// runs it: steps taken through the window tree of a window of the usual
// Win32 controls (fixture_steps_module.c), judged by the exit status, the
// getters' values and the same errors as on Linux.
#include "ItemTestArguments.h"
#include "NativeI386.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The build supplies both paths as string literals, so the test finds the program and the fixture
// DLLs wherever it is started from.
const QString kItembench = QStringLiteral(ITEMBENCH_PATH);
const QString kFixtureDir = QStringLiteral(WINDOWS_FIXTURE_DIR);

// exitCode stays -1 unless the program ended by itself. No row expects -1, so a start failure, a
// timeout or a crash fails every row.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end and collects both output streams. The limits are 10 s for starting
// and 120 s for finishing; past either one the result carries -1 and a fixed error text.
Finished itembench(const QStringList &arguments)
{
    QProcess process;
    process.start(kItembench, arguments);
    Finished finished;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed process to go before the QProcess leaves scope.
        process.waitForFinished();
        finished.err = QStringLiteral("itembench did not finish");
        return finished;
    }
    // QProcess::exitCode() means something only after a normal exit, so a crash is mapped to -1
    // here.
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

} // namespace

class TestStepsWindows : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each data row, so the condition is checked before any process is
    // started for that row.
    void init()
    {
        SKIP_UNLESS_ROW_SIZE_CHOSEN();
    }

    // In the rows, "s:" marks a step and "e:" an expectation. Exit code 0 goes with a run that did
    // all it was asked, 2 with a step that could not be carried out, and 7 with a wrong value or a
    // window left open.
    void stepsThroughTheWindowTree_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("inErrors");

        // %PNG% is a picture's path in a folder of the test's.
        const QStringList rightAnswers = {
            QStringLiteral("s:type \"42\" into \"Ответ\""),     QStringLiteral("s:choose \"Лена\""),
            QStringLiteral("s:choose \"Москва\" in \"Город\""), QStringLiteral("s:click at 150,20 in \"Шкала\""),
            QStringLiteral("s:screenshot \"%PNG%\""),           QStringLiteral("s:click \"Готово\""),
            QStringLiteral("e:GetMyResult = 1"),                QStringLiteral("e:GetMyEntAnswer = \"42\""),
            QStringLiteral("e:GetMyReturnIntValue1 = 2"),       QStringLiteral("e:GetMyReturnIntValue2 = 12"),
            QStringLiteral("e:GetMyScriptForReturn = \"150,20\"")};
        // An empty inErrors is contained in any text, so for such rows the error output is not
        // judged, only the exit code and, where one is taken, the picture.
        QTest::newRow("64-bit, right answers") << 64 << "steps" << rightAnswers << 0 << "";
        QTest::newRow("32-bit, right answers") << 32 << "steps" << rightAnswers << 0 << "";
        QTest::newRow("64-bit, wrong expectation")
            << 64 << "steps"
            << QStringList{QStringLiteral("s:type \"42\" into \"Ответ\""), QStringLiteral("s:click \"Готово\""),
                           QStringLiteral("e:GetMyEntAnswer = \"43\"")}
            << 7 << "expected GetMyEntAnswer = \"43\": GetMyEntAnswer should be \"43\", it was \"42\"";
        // Keys go to the field that has the keyboard; the window's loop
        // takes Enter to the default button, Escape to Cancel.
        QTest::newRow("64-bit, Enter")
            << 64 << "steps"
            << QStringList{QStringLiteral("s:type \"Обь\" into \"Ответ\""), QStringLiteral("s:press Enter"),
                           QStringLiteral("e:PrepareAndShowModal = 1"), QStringLiteral("e:GetMyEntAnswer = \"Обь\"")}
            << 0 << "";
        QTest::newRow("64-bit, Escape")
            << 64 << "steps" << QStringList{QStringLiteral("s:press Escape"), QStringLiteral("e:PrepareAndShowModal = 2")}
            << 0 << "";
        // As the frame's close button: the window's own WM_CLOSE decides.
        QTest::newRow("64-bit, close")
            << 64 << "steps" << QStringList{QStringLiteral("s:close"), QStringLiteral("e:PrepareAndShowModal = 2")}
            << 0 << "";
        QTest::newRow("64-bit, missing control")
            << 64 << "steps" << QStringList{QStringLiteral("s:click \"Вариант D\"")} << 2
            << "step 1 (click \"Вариант D\"): no control \"Вариант D\"; the window has \"Ответ\" (line edit), "
               "\"Волга\" (radio button), \"Лена\" (radio button), \"Обь\" (radio button), \"Город\" (combo box), "
               "\"Да\" (button), \"Да\" (button), \"Нельзя\" (button), \"Готово\" (button)";
        // The fixture window has two buttons with this caption, as the list in the row above
        // shows, so the step must be refused instead of taking the first one.
        QTest::newRow("64-bit, ambiguous") << 64 << "steps" << QStringList{QStringLiteral("s:click \"Да\"")} << 2
                                           << "step 1 (click \"Да\"): \"Да\" names 2 controls: a button, a button";
        QTest::newRow("64-bit, wait runs out")
            << 64 << "steps" << QStringList{QStringLiteral("s:wait for \"Нельзя\" enabled within 100ms")} << 2
            << "waited 100 ms: \"Нельзя\" stayed disabled";
        // The x of 500 lies beyond the width of 200 while the y of 10 is within the height of 40.
        // One coordinate outside is enough; 150,20 in the first rows is inside.
        QTest::newRow("64-bit, a place outside")
            << 64 << "steps" << QStringList{QStringLiteral("s:click at 500,10 in \"Шкала\"")} << 2
            << "500,10 is outside \"Шкала\" (200x40)";
        // No step closes the window here. The step itself succeeds, which is why the code is 7 and
        // not 2.
        QTest::newRow("64-bit, left open")
            << 64 << "steps"
            << QStringList{QStringLiteral("s:choose \"Волга\""), QStringLiteral("e:GetMyReturnIntValue1 = 1")} << 7
            << "the window was still open after the last step, so it was closed";
        QTest::newRow("64-bit, windowless")
            << 64 << "echo" << QStringList{QStringLiteral("s:click \"Готово\"")} << 2
            << "step 1 (click \"Готово\"): the module showed no item window: no window to drive";
    }

    void stepsThroughTheWindowTree()
    {
        QFETCH(int, bits);
        QFETCH(QString, module);
        QFETCH(QStringList, texts);
        QFETCH(int, exitCode);
        QFETCH(QString, inErrors);
        if (bits == 32 && !machineRunsI386Code())
            QSKIP("this machine runs no 32-bit code");
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("step.png"));
        // texts is this row's own copy. Rows without the placeholder pass through unchanged.
        texts.replaceInStrings(QStringLiteral("%PNG%"), picture);
        // For module "steps" and 64 bits the name is item_fixture_steps_64.dll.
        const QString path = kFixtureDir + QStringLiteral("/item_fixture_%1_%2.dll").arg(module).arg(bits);
        const Finished run = itembench(QStringList{QStringLiteral("run"), path} + itemTestArguments(texts));
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.err.contains(inErrors), qPrintable(run.err));
        // The path is found only in rows whose steps took a screenshot.
        if (texts.join(u'\n').contains(picture)) {
            // The window's client area, the panel's drawn half in it.
            const QImage shot(picture);
            // A missing or unreadable file gives a null QImage of width 0, so this check also
            // proves that the picture was written.
            QVERIFY2(shot.width() > 380 && shot.height() > 230, qPrintable(run.err));
            // Both points are at height 160, one at x 20 and one at x 190. A blank picture would
            // have the same colour at both.
            QVERIFY(shot.pixel(20, 160) != shot.pixel(190, 160));
        }
    }
};

// The windows belong to the child process, so this test needs no GUI application object of its
// own.
QTEST_GUILESS_MAIN(TestStepsWindows)
#include "tst_stepswindows.moc"
