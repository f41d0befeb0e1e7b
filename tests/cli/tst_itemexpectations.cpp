// Expectations of `run --expect`: what parses, what is refused and why,
// and how each is judged on a run's values, null texts included.
#include "ItemExpectation.h"

#include <QTest>

// Parses each row's text with parseItemExpectation and checks the result in one of two ways. An
// accepted text goes on to checkExpectation, which judges it against one fixed run outcome built
// in the test itself; a refused text must give no expectation and an error holding the row's
// fragment. No module is loaded and no process started, so the rows depend only on the parser and
// the judge.
class TestItemExpectations : public QObject {
    Q_OBJECT

private slots:
    void checks_data()
    {
        // A row's text is what follows --expect on the command line. The last two columns are the
        // wordings of both sides, compared in full, so a change of phrase in checkExpectation
        // shows up here.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("met");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("actual");
        // The run below: result 1, window 2, answer "42 апреля", question null.
        QTest::newRow("integer met") << "GetMyResult = 1" << true << "1" << "1";
        QTest::newRow("integer not met") << "GetMyResult = 2" << false << "2" << "1";
        QTest::newRow("negative integer") << "GetMyReturnIntValue1 = -7" << true << "-7" << "-7";
        // The window's value is read from mmodres, not from the getters' values; with 2 there, "!=
        // 1" is met and the expected side reads "anything but 1".
        QTest::newRow("window value") << "PrepareAndShowModal != 1" << true << "anything but 1" << "2";
        // = on a text compares the whole of it: "42" is only the start of "42 апреля", so the row
        // is not met, where ~ would find it.
        QTest::newRow("whole text") << "GetMyEntAnswer = \"42\"" << false << "\"42\"" << "\"42 апреля\"";
        QTest::newRow("holds") << "GetMyEntAnswer ~ \"апр\"" << true << "a text holding \"апр\"" << "\"42 апреля\"";
        // A null text never equals "", so this row fails and the next one, with !=, is met. The
        // actual side says "a null text" without quotes, which keeps it apart from a real empty
        // text.
        QTest::newRow("null is not empty") << "GetMyQuestion = \"\"" << false << "\"\"" << "a null text";
        QTest::newRow("null differs from empty") << "GetMyQuestion != \"\"" << true << "anything but \"\""
                                                 << "a null text";
        // Without the C++ escapes the text is GetMyCorrectAnswer = "\"да\"". The parser has to
        // turn \" back into a plain quote to match the value below, and both wordings put the
        // backslashes in again.
        QTest::newRow("quote in value") << "GetMyCorrectAnswer = \"\\\"да\\\"\"" << true << "\"\\\"да\\\"\""
                                        << "\"\\\"да\\\"\"";
    }

    void checks()
    {
        QFETCH(QString, text);
        QFETCH(bool, met);
        QFETCH(QString, expected);
        QFETCH(QString, actual);
        IsolatedRunOutcome outcome;
        outcome.status = IsolatedRunOutcome::Status::Completed;
        outcome.mmodres = 2;
        outcome.values.result = 1;
        outcome.values.returnIntValue1 = -7;
        outcome.values.entAnswer = HostText{IHP_TEXT_OK, QStringLiteral("42 апреля"), {}};
        outcome.values.question = HostText{IHP_TEXT_NULL, QString(), {}};
        outcome.values.correctAnswer = HostText{IHP_TEXT_OK, QStringLiteral("\"да\""), {}};
        QString error;
        const std::optional<ItemExpectation> expectation = parseItemExpectation(text, &error);
        // Must come before the dereference below: a row that does not parse ends here with the
        // parser's reason.
        QVERIFY2(expectation, qPrintable(error));
        const ExpectationCheck check = checkExpectation(*expectation, outcome);
        QCOMPARE(check.met, met);
        QCOMPARE(check.expected, expected);
        QCOMPARE(check.actual, actual);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The fragments are looked for anywhere in the message, so this one can stop before the
        // list of getters ends.
        QTest::newRow("empty") << "" << "expected a getter (GetMyQuestion, ";
        QTest::newRow("no such getter") << "GetMyScore = 1" << "GetMyScore is no getter";
        QTest::newRow("no operator") << "GetMyResult" << "expected =, != or ~ after GetMyResult";
        QTest::newRow("unknown operator") << "GetMyResult > 1" << "not >";
        QTest::newRow("holds on an integer") << "GetMyResult ~ \"1\"" << "~ compares texts";
        // Quotes decide the type: an integer getter refuses "1" though it holds a number, and a
        // text getter refuses a bare 42 two rows further down.
        QTest::newRow("quoted integer") << "GetMyResult = \"1\"" << "gives an integer, not \"1\"";
        QTest::newRow("not an integer") << "GetMyResult = one" << "gives an integer, not one";
        QTest::newRow("unquoted text") << "GetMyEntAnswer = 42" << "put the value in quotes";
        QTest::newRow("no value") << "GetMyEntAnswer =" << "expected a value after =";
        QTest::newRow("extra words") << "GetMyResult = 1 2" << "unexpected words after the value";
        QTest::newRow("open quote") << "GetMyEntAnswer = \"42" << "is not closed";
    }

    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!parseItemExpectation(text, &why));
        // A refusal alone is not enough; the reason must be the row's own, or a text refused for
        // some other fault would pass.
        QVERIFY2(why.contains(error), qPrintable(why));
    }
};

// Runs under a QCoreApplication, which is enough as nothing here opens a window or draws.
QTEST_GUILESS_MAIN(TestItemExpectations)
#include "tst_itemexpectations.moc"
