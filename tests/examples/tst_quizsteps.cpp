// The quiz example driven by `itembench run --step ... --expect ...`, the
// real executable against the module built from examples/qt-quiz: a right
// answer passes, a wrong expectation is a contract finding with expected
// and actual, a control that is not there names what is, and every step's
// result reaches JSON and JUnit; and the module keeps the whole contract,
// its time limits included, as a module an author copies should.
#include "ItemTestArguments.h"
#include "ItembenchProcess.h"
#include "UnderSanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Finished = FinishedItembench;

// Puts the run subcommand in front. keepsTheContract uses another subcommand and a longer limit,
// so it calls runItembenchCommand itself. ITEMBENCH_PATH must be defined as a string literal for
// QStringLiteral to accept it.
Finished runItembench(const QStringList &arguments)
{
    return runItembenchCommand(QStringLiteral(ITEMBENCH_PATH), QStringList{QStringLiteral("run")} + arguments, 60000);
}

QString quiz()
{
    return QString::fromLocal8Bit(qgetenv("EXAMPLE_QT_QUIZ_PLUGIN"));
}

} // namespace

// Each test starts itembench as a process of its own and judges it from outside, by exit code,
// standard output, standard error and the files it writes. The rows expect 0 when everything is
// met, 7 when the module's behaviour is at fault, and 2 when a step or an expectation could not be
// carried out. Most tests write steps and expectations as short texts that itemTestArguments turns
// into options, while inThisProcess spells the options out. initTestCase checks the quiz module's
// path before any of them.
class TestQuizSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An unset variable gives an empty path, which fails here instead of in every row.
        QVERIFY2(QFileInfo(quiz()).isFile(), qPrintable(quiz()));
    }

    void itemTests_data()
    {
        // A text starts with "s:" for a step or "e:" for an expectation. The last two columns hold
        // fragments to look for, and an empty list leaves that stream unchecked.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("inOutput");
        QTest::addColumn<QStringList>("inErrors");

        // The result is 1 only with both the option and the text right. The next row types the
        // same text without choosing an option and expects 0.
        QTest::newRow("right answer")
            << QStringList{QStringLiteral("s:choose \"Волга\""), QStringLiteral("s:type \"Каспийское\" into \"Ответ\""),
                           QStringLiteral("s:click \"Готово\""), QStringLiteral("e:GetMyResult = 1"),
                           QStringLiteral("e:GetMyEntAnswer = \"Каспийское\""),
                           QStringLiteral("e:PrepareAndShowModal = 1")}
            << 0 << QStringList{QStringLiteral("OK - \"Готово\""), QStringLiteral("GetMyEntAnswer:\nКаспийское\n")}
            << QStringList{};
        // Enter in the field takes the dialog's default button; Escape "Не знаю".
        QTest::newRow("typed and Enter")
            << QStringList{QStringLiteral("s:type \"Каспийское\" into \"Ответ\""), QStringLiteral("s:press Enter"),
                           QStringLiteral("e:GetMyEntAnswer ~ \"Касп\""), QStringLiteral("e:GetMyResult = 0")}
            << 0 << QStringList{QStringLiteral("OK - \"Готово\"")} << QStringList{};
        // The same ending is checked in both of its forms, as the number 2 in the expectation and
        // as the Cancel line in the report.
        QTest::newRow("Escape")
            << QStringList{QStringLiteral("s:press Escape"), QStringLiteral("e:PrepareAndShowModal = 2")} << 0
            << QStringList{QStringLiteral("Cancel - \"Не знаю\"")} << QStringList{};
        // A field typed into twice holds the second text only.
        QTest::newRow("typing replaces")
            << QStringList{QStringLiteral("s:type \"Чёрное\" into \"Ответ\""), QStringLiteral("s:type \"Каспийское\" into \"Ответ\""),
                           QStringLiteral("s:click \"Готово\""), QStringLiteral("e:GetMyEntAnswer = \"Каспийское\"")}
            << 0 << QStringList{} << QStringList{};
        // The steps themselves succeed, so this is 7 and not 2. The report is still printed in
        // full with the actual value, and the mismatch goes to standard error.
        QTest::newRow("wrong option")
            << QStringList{QStringLiteral("s:choose \"Дунай\""), QStringLiteral("s:click \"Готово\""),
                           QStringLiteral("e:GetMyResult = 1")}
            << 7 << QStringList{QStringLiteral("GetMyResult:\n0\n")}
            << QStringList{QStringLiteral("itembench run: expected GetMyResult = 1: GetMyResult should be 1, it was 0")};
        // No option is chosen, so the answer as a whole is not right, but only GetMyEntAnswer is
        // compared and only it is reported.
        QTest::newRow("wrong text")
            << QStringList{QStringLiteral("s:type \"Каспийское\" into \"Ответ\""), QStringLiteral("s:click \"Готово\""),
                           QStringLiteral("e:GetMyEntAnswer = \"Чёрное\"")}
            << 7 << QStringList{}
            << QStringList{QStringLiteral("GetMyEntAnswer should be \"Чёрное\", it was \"Каспийское\"")};
        // The message fixes the names, kinds and order of the quiz's six controls, so a change to
        // its window has to be made here too.
        QTest::newRow("missing control")
            << QStringList{QStringLiteral("s:click \"Вариант D\"")} << 2 << QStringList{}
            << QStringList{QStringLiteral("step 1 (click \"Вариант D\"): no control \"Вариант D\"; the window has "
                                          "\"Дунай\" (radio button), \"Волга\" (radio button), \"Днепр\" (radio button), "
                                          "\"Ответ\" (line edit), \"Готово\" (button), \"Не знаю\" (button)")};
        QTest::newRow("not a field")
            << QStringList{QStringLiteral("s:type \"1\" into \"Готово\"")} << 2 << QStringList{}
            << QStringList{QStringLiteral("\"Готово\" is a button, not a field to type into")};
        // Steps are counted from 1. The first click ends the window, so the second step has
        // nothing to act on, which gives 2.
        QTest::newRow("step after the end")
            << QStringList{QStringLiteral("s:click \"Готово\""), QStringLiteral("s:choose \"Дунай\"")} << 2
            << QStringList{}
            << QStringList{QStringLiteral("step 2 (choose \"Дунай\"): the window had ended before this step")};
        QTest::newRow("wait runs out")
            << QStringList{QStringLiteral("s:wait for \"Проверить\" within 100ms")} << 2 << QStringList{}
            << QStringList{QStringLiteral("step 1 (wait for \"Проверить\" within 100ms): waited 100 ms: no control "
                                          "\"Проверить\"")};
        // The only step works, but nothing ends the window. That counts as a finding about the
        // run, 7, and not as a step that failed.
        QTest::newRow("left open")
            << QStringList{QStringLiteral("s:choose \"Волга\"")} << 7 << QStringList{}
            << QStringList{QStringLiteral("the window was still open after the last step, so it was closed")};
        // The second step lacks the word "into". The message gives the position of the step and
        // the place where reading it stopped.
        QTest::newRow("bad step")
            << QStringList{QStringLiteral("s:click \"Готово\""), QStringLiteral("s:type \"42\" \"Ответ\"")} << 2
            << QStringList{} << QStringList{QStringLiteral("itembench run: --step 2 (type \"42\" \"Ответ\"): expected into after \"42\"")};
        // Expectations have a count of their own: this one is the second text in the row but is
        // reported as --expect 1.
        QTest::newRow("unknown getter")
            << QStringList{QStringLiteral("s:click \"Готово\""), QStringLiteral("e:GetMyScore = 1")} << 2
            << QStringList{} << QStringList{QStringLiteral("--expect 1 (GetMyScore = 1): GetMyScore is no getter")};
    }

    void itemTests()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, exitCode);
        QFETCH(QStringList, inOutput);
        QFETCH(QStringList, inErrors);
        const Finished run = runItembench(QStringList{quiz()} + itemTestArguments(texts));
        // The exit code is checked first, with standard error in the message, since that text
        // usually explains a wrong code better than a missing fragment would.
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2").arg(run.exitCode).arg(run.err)));
        for (const QString &part : inOutput)
            QVERIFY2(run.out.contains(part), qPrintable(run.out));
        for (const QString &part : inErrors)
            QVERIFY2(run.err.contains(part), qPrintable(run.err));
    }

    // Each step's outcome and each expectation's expected and actual value.
    void jsonAndJUnit()
    {
        // The directory and the files in it are removed when dir goes out of scope, so the report
        // and the picture have to be read before the function ends.
        QTemporaryDir dir;
        const QString junit = dir.filePath(QStringLiteral("steps.xml"));
        const QString picture = dir.filePath(QStringLiteral("chosen.png"));
        // The third step ends the window, so the fourth is bound to find it gone. "Днепр" is the
        // third option and a wrong one, so GetMyReturnIntValue1 = 3 is met and GetMyResult = 1 is
        // not.
        const Finished run = runItembench(
            QStringList{quiz(), QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--junit"), junit}
            + itemTestArguments({QStringLiteral("s:choose \"Днепр\""),
                                 QStringLiteral("s:screenshot \"%1\"").arg(picture),
                                 QStringLiteral("s:click \"Готово\""), QStringLiteral("s:click \"Дунай\""),
                                 QStringLiteral("e:GetMyReturnIntValue1 = 3"), QStringLiteral("e:GetMyResult = 1")}));
        QCOMPARE(run.exitCode, 2); // the step on the ended window comes first
        // Standard output has to be JSON and nothing else. Text that cannot be parsed gives an
        // empty object, and the count of steps below then fails as 0 against 4.
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QJsonArray steps = json.value(QLatin1String("steps")).toArray();
        QCOMPARE(steps.size(), 4);
        QStringList outcomes;
        for (const QJsonValue &step : steps)
            outcomes << step.toObject().value(QLatin1String("outcome")).toString();
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // the macro's arguments.
        QCOMPARE(outcomes, (QStringList{QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("done"),
                                        QStringLiteral("window-gone")}));
        const QJsonArray expectations = json.value(QLatin1String("expectations")).toArray();
        // Both expectations are evaluated and reported even though a step failed before them.
        QCOMPARE(expectations.size(), 2);
        QCOMPARE(expectations.at(0).toObject().value(QLatin1String("met")).toBool(), true);
        const QJsonObject unmet = expectations.at(1).toObject();
        QCOMPARE(unmet.value(QLatin1String("met")).toBool(), false);
        // Both values are expected as JSON strings. toString() gives an empty string for a JSON
        // number, so writing them as numbers would fail here.
        QCOMPARE(unmet.value(QLatin1String("expected")).toString(), QStringLiteral("1"));
        QCOMPARE(unmet.value(QLatin1String("actual")).toString(), QStringLiteral("0"));

        QFile xml(junit);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(xml.readAll());
        QVERIFY2(text.contains(QStringLiteral("step 2 (screenshot")), qPrintable(text));
        // The file is searched as plain text, not parsed, so the quotation marks appear in their
        // escaped form.
        QVERIFY2(text.contains(QStringLiteral("step 4 (click &quot;Дунай&quot;): window-gone")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("expect GetMyResult = 1: not met (it was 0)")), qPrintable(text));

        const QImage shot(picture);
        QVERIFY(!shot.isNull());
        // The bounds only tell a real window from a sliver. They leave room for different fonts
        // and styles.
        QVERIFY(shot.width() > 100 && shot.height() > 100);
    }

    // The same steps where the module runs in the command's own process.
    void inThisProcess_data()
    {
        // The arguments are given in full, because the module's path has no place in the built-in
        // row.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("inErrors");
        QTest::newRow("in-process, right answer")
            << QStringList{QStringLiteral("--in-process"), quiz(), QStringLiteral("--step"), QStringLiteral("choose \"Волга\""),
                           QStringLiteral("--step"), QStringLiteral("click \"Готово\""), QStringLiteral("--expect"),
                           QStringLiteral("GetMyResult = 1")}
            << 0 << QString();
        QTest::newRow("in-process, wrong expectation")
            << QStringList{QStringLiteral("--in-process"), quiz(), QStringLiteral("--step"), QStringLiteral("press Escape"),
                           QStringLiteral("--expect"), QStringLiteral("PrepareAndShowModal = 1")}
            << 7 << QStringLiteral("PrepareAndShowModal should be 1, it was 2");
        // The fragment stops before the list of controls, so the row does not depend on what the
        // built-in window contains.
        QTest::newRow("built-in, missing control")
            << QStringList{QStringLiteral("--built-in"), QStringLiteral("--step"), QStringLiteral("click \"Вариант B\"")}
            << 2 << QStringLiteral("no control \"Вариант B\"; the window has ");
    }

    void inThisProcess()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, inErrors);
        const Finished run = runItembench(arguments);
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.err.contains(inErrors), qPrintable(run.err));
    }

    // Every check passes: a window left alone ends with 1 once the item's
    // or the lesson's limit has run out, on the first tick after it.
    void keepsTheContract()
    {
        QStringList arguments{QStringLiteral("check"), quiz()};
#ifdef ITEMBENCH_UNDER_ASAN
        // The sanitizer keeps freed blocks out of reuse: resident memory grows by design.
        arguments << QStringLiteral("--skip") << QStringLiteral("memory");
#endif
        // Four times the limit of a run, since the checks include windows that are left alone
        // until a time limit ends them.
        const Finished check = runItembenchCommand(QStringLiteral(ITEMBENCH_PATH), arguments, 240000);
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        QVERIFY2(check.out.contains(QStringLiteral("item-limit: passed")), qPrintable(check.out));
        QVERIFY2(check.out.contains(QStringLiteral("lesson-limit: passed")), qPrintable(check.out));
        QVERIFY2(check.out.contains(QStringLiteral("start-date: passed")), qPrintable(check.out));
        // The leading space keeps a count such as "10 failed" from matching. A check left out with
        // --skip must not be counted as not applicable, or this would fail in the sanitizer build.
        QVERIFY2(check.out.contains(QStringLiteral(" 0 failed, 0 not applicable")), qPrintable(check.out));
    }

    void windowlessModule()
    {
        const QString windowless = QString::fromLocal8Bit(qgetenv("EXAMPLE_WINDOWLESS_PLUGIN"));
        // The module can be run, but there is no window for the step to act on. That gives 2, like
        // other steps that cannot be carried out, and the message names the first step.
        const Finished run = runItembench({windowless, QStringLiteral("--step"), QStringLiteral("click \"Готово\"")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("step 1 (click \"Готово\"): the module showed no item window: "
                                                 "no window to drive")),
                 qPrintable(run.err));
    }
};

// No widgets are made in this process, as the windows belong to itembench, so a core application
// is enough. QImage can load the screenshot without a GUI application.
QTEST_GUILESS_MAIN(TestQuizSteps)
#include "tst_quizsteps.moc"
