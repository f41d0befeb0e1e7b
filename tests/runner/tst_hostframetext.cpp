// A --verbose transcript names what crosses the pipe: every field of the
// item record a host is given, and scripted answers by their names.
#include "HostFrameText.h"

#include <QTest>

// Builds protocol messages in memory and compares the one-line text ihp::frameText makes of them
// with the exact line expected. Messages to the host and messages from it go through the same
// function name, chosen by the argument's type. Since whole lines are compared, a change to a
// field's name, order, quoting or spacing in the transcript has to be made here too.
class TestHostFrameText : public QObject {
    Q_OBJECT

private slots:
    void itemRecordWhole();
    void answerNamed_data();
    void answerNamed();
    void stepsNamed();
};

void TestHostFrameText::itemRecordWhole()
{
    ihp::ParentMessage message;
    message.type = IHP_MSG_CALL;
    message.call = IHP_CALL_PrepareAndShowModal;
    // A reference, so that the assignments below fill the message itself and not a copy of its
    // record.
    ShowModalArgs &show = message.show;
    show.ID = 7;
    show.MyTestType = 2;
    show.Text = QStringLiteral("2+2?");
    show.TestImageFN = QStringLiteral("a.png");
    show.TestSoundFN = QStringLiteral("a.wav");
    show.TestMovieFN = QStringLiteral("a.avi");
    show.AnswersType = 3;
    show.WeightTest = 4;
    show.SecondsTO = 30;
    show.MyScript = QStringLiteral("s");
    show.iidw1 = 11;
    show.iidw2 = 12;
    show.answer = IHP_ANSWER_DONT_KNOW;
    // The delay was not set above, so answer-after-ms=0 shows the message's default. Numbers
    // appear bare and texts in quotes.
    QCOMPARE(ihp::frameText(message),
             QStringLiteral("CALL call=PrepareAndShowModal ID=7 MyTestType=2 Text=\"2+2?\" TestImageFN=\"a.png\" "
                            "TestSoundFN=\"a.wav\" TestMovieFN=\"a.avi\" AnswersType=3 WeightTest=4 SecondsTO=30 "
                            "MyScript=\"s\" iidw1=11 iidw2=12 answer=dont-know answer-after-ms=0"));
}

void TestHostFrameText::answerNamed_data()
{
    // The casts in the rows matter: QTest checks that each value streamed in has exactly the type
    // of its column.
    QTest::addColumn<quint32>("answer");
    QTest::addColumn<quint32>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("pressed") << quint32(IHP_ANSWER_OK) << quint32(IHP_ANSWERED_PRESSED)
                             << "ANSWER answer=ok outcome=pressed detail=\"\"";
    QTest::newRow("refused") << quint32(IHP_ANSWER_LEAVE) << quint32(IHP_ANSWERED_REFUSED)
                             << "ANSWER answer=leave outcome=refused detail=\"\"";
    QTest::newRow("no window") << quint32(IHP_ANSWER_CLOSE) << quint32(IHP_ANSWERED_NO_WINDOW)
                               << "ANSWER answer=close outcome=no-window detail=\"\"";
    // A value of a later protocol is shown as the number it is.
    QTest::newRow("unknown") << quint32(99) << quint32(42) << "ANSWER answer=99 outcome=42 detail=\"\"";
}

void TestHostFrameText::answerNamed()
{
    QFETCH(quint32, answer);
    QFETCH(quint32, outcome);
    QFETCH(QString, text);
    // The text stays unset, which is why every row expects an empty detail.
    ihp::HostMessage message;
    message.type = IHP_MSG_ANSWER;
    message.answer = answer;
    message.outcome = outcome;
    QCOMPARE(ihp::frameText(message), text);
}

// Each step in full, and each step's result by its outcome's name.
void TestHostFrameText::stepsNamed()
{
    ihp::ParentMessage steps;
    steps.type = IHP_MSG_STEPS;
    steps.steps = {QStringLiteral("click \"Готово\""), QStringLiteral("press Enter")};
    // Quotes inside a step come out with a backslash before them, so the end of each step stays
    // recognisable; the Cyrillic letters pass unchanged.
    QCOMPARE(ihp::frameText(steps), QStringLiteral("STEPS count=2 step=\"click \\\"Готово\\\"\" step=\"press Enter\""));
    ihp::HostMessage result;
    result.type = IHP_MSG_STEP_RESULT;
    // The index is printed as it is carried, without counting from one.
    result.stepIndex = 1;
    result.outcome = IHP_STEP_WINDOW_GONE;
    result.stepPictureFollows = true;
    result.text = QStringLiteral("ended");
    QCOMPARE(ihp::frameText(result),
             QStringLiteral("STEP_RESULT step=1 outcome=window-gone picture=follows detail=\"ended\""));
    // An outcome without a name falls back to its number, as in answerNamed. The message is
    // reused, so step and detail must stay as they were while outcome and picture change.
    result.outcome = 77;
    result.stepPictureFollows = false;
    QCOMPARE(ihp::frameText(result), QStringLiteral("STEP_RESULT step=1 outcome=77 picture=none detail=\"ended\""));
}

QTEST_GUILESS_MAIN(TestHostFrameText)
#include "tst_hostframetext.moc"
