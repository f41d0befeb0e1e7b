/*
 * Renders protocol messages as single trace lines. Each frameText() overload switches on the
 * message type and builds its line with Line, which appends name=value pairs in call order;
 * numeric codes first go through the name functions, and free texts go through quoted(). A code
 * without a name here is printed as its number, and an unlisted message type as MESSAGE with its
 * type, so an unexpected value still leaves a readable line. Nothing is kept between calls.
 */
#include "HostFrameText.h"

#include <QStringList>

namespace ihp {

namespace {

// Long enough for a title or a reason; a question of 65535 units is not
// what a transcript is for.
constexpr qsizetype kShownUnits = 80;

// Cuts before escaping, so the limit counts the text's own units and the cut cannot split an
// escape sequence. The result can therefore be longer than 80 units.
QString quoted(const QString &text)
{
    QString shown = text.left(kShownUnits);
    // Backslashes go first: the later replacements add backslashes of their own, which this one
    // would double. A text a"b comes out as a\"b; with the quotes done first it would end as
    // a\\"b.
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    shown.replace(QLatin1Char('"'), QLatin1String("\\\""));
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    QString result = QLatin1Char('"') + shown + QLatin1Char('"');
    // The length given is that of the whole text: 100 units show the first 80, then the closing
    // quote and ...(100 units). A text of exactly 80 gets no suffix.
    if (text.size() > kShownUnits)
        result += QStringLiteral("...(%1 units)").arg(text.size());
    return result;
}

// Names the calls that are no entry points itself, since entryPointName() returns an empty string
// for them.
QString callName(int call)
{
    switch (call) {
    case IHP_CALL_NONE:
        return QStringLiteral("none");
    case IHP_CALL_LOAD:
        return QStringLiteral("load");
    case IHP_CALL_UNLOAD:
        return QStringLiteral("unload");
    case IHP_CALL_RELEASED:
        return QStringLiteral("released");
    default:
        // The range check comes first so that a number outside the entry points is printed as such
        // and does not become an empty name.
        return isEntryPointCall(std::uint32_t(call)) ? entryPointName(call) : QString::number(call);
    }
}

// Words for how a returned text was found; frameText() prints them just for states other than none
// and ok.
QString textState(std::uint32_t state)
{
    switch (state) {
    case IHP_TEXT_NONE:
        return QStringLiteral("none");
    case IHP_TEXT_OK:
        return QStringLiteral("ok");
    case IHP_TEXT_NULL:
        return QStringLiteral("null");
    case IHP_TEXT_UNTERMINATED:
        return QStringLiteral("unterminated");
    case IHP_TEXT_ON_STACK:
        return QStringLiteral("on-stack");
    case IHP_TEXT_CHANGED:
        return QStringLiteral("changed");
    }
    return QString::number(state);
}

// Lower-case digits without padding: 255 gives 0xff. The unsigned parameter keeps values with the
// top bit set from showing as negative.
QString hex(std::uint64_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

// Collects one line, beginning with the message's name. The adders return the object itself, so
// calls chain even on a temporary; str() hands back a string of its own that outlives that
// temporary.
class Line {
public:
    explicit Line(const char *name)
        : text_(QLatin1String(name))
    {
    }
    // Writes the value as it is. Anything that may hold spaces, quotes or line breaks belongs in
    // text(), which quotes it.
    Line &field(const char *name, const QString &value)
    {
        text_ += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + value;
        return *this;
    }
    // The 64-bit signed parameter holds any 32-bit value unchanged, signed or unsigned, so both
    // kinds can be passed.
    Line &field(const char *name, qint64 value) { return field(name, QString::number(value)); }
    Line &text(const char *name, const QString &value) { return field(name, quoted(value)); }
    QString str() const { return text_; }

private:
    QString text_;
};

} // namespace

// Used for the answer asked for in a CALL line as well as for the one reported in an ANSWER line,
// so the two can be compared by eye.
QString answerName(std::uint32_t answer)
{
    switch (answer) {
    case IHP_ANSWER_PERSON:
        return QStringLiteral("person");
    case IHP_ANSWER_OK:
        return QStringLiteral("ok");
    case IHP_ANSWER_DONT_KNOW:
        return QStringLiteral("dont-know");
    case IHP_ANSWER_LEAVE:
        return QStringLiteral("leave");
    case IHP_ANSWER_CLOSE:
        return QStringLiteral("close");
    case IHP_ANSWER_WAIT:
        return QStringLiteral("wait");
    case IHP_ANSWER_STEPS:
        return QStringLiteral("steps");
    case IHP_ANSWER_RECORD:
        return QStringLiteral("record");
    }
    return QString::number(answer);
}

// The outcome field is shared by two message types with separate meanings: ANSWER is read with
// this function, STEP_RESULT with stepOutcomeName().
QString answeredName(std::uint32_t outcome)
{
    switch (outcome) {
    case IHP_ANSWERED_PRESSED:
        return QStringLiteral("pressed");
    case IHP_ANSWERED_KEY:
        return QStringLiteral("key");
    case IHP_ANSWERED_CLOSED:
        return QStringLiteral("closed");
    case IHP_ANSWERED_REFUSED:
        return QStringLiteral("refused");
    case IHP_ANSWERED_NO_WINDOW:
        return QStringLiteral("no-window");
    }
    return QString::number(outcome);
}

QString stepOutcomeName(std::uint32_t outcome)
{
    switch (outcome) {
    case IHP_STEP_DONE:
        return QStringLiteral("done");
    case IHP_STEP_FAILED:
        return QStringLiteral("failed");
    case IHP_STEP_TIMED_OUT:
        return QStringLiteral("timed-out");
    case IHP_STEP_WINDOW_GONE:
        return QStringLiteral("window-gone");
    case IHP_STEP_NO_WINDOW:
        return QStringLiteral("no-window");
    case IHP_STEP_NOT_RUN:
        return QStringLiteral("not-run");
    }
    return QString::number(outcome);
}

// Lines with optional fields use a named Line so that a field can be added under a condition; the
// others are one chained expression.
QString frameText(const HostMessage &message)
{
    switch (message.type) {
    case IHP_MSG_HELLO:
        return Line("HELLO")
            .field("version", message.version)
            .field("bits", message.pointerBits)
            .text("host", message.text)
            .str();
    case IHP_MSG_HEARTBEAT:
        return QStringLiteral("HEARTBEAT");
    case IHP_MSG_ENTERING:
        return Line("ENTERING").field("call", callName(message.call)).str();
    case IHP_MSG_RETURNED: {
        Line line("RETURNED");
        line.field("call", callName(message.call)).field("value", message.value);
        // The state decides what is shown. For "ok" the text stands alone; for "null" there is a
        // state but no text; for "unterminated" both appear, as in text-state=unterminated
        // text="abc". With "none" neither does.
        const std::uint32_t state = message.valueText.state;
        if (state != IHP_TEXT_NONE && state != IHP_TEXT_OK)
            line.field("text-state", textState(state));
        // For a changed text this is the first reading; the second, valueText.later, is left out
        // of the line.
        if (state != IHP_TEXT_NONE && state != IHP_TEXT_NULL)
            line.text("text", message.valueText.text);
        return line.str();
    }
    case IHP_MSG_LOADED: {
        Line line("LOADED");
        line.field("status", message.load.status);
        // The lists and the reason appear only when they hold something, so a plain successful
        // load stays short.
        if (!message.load.reason.isEmpty())
            line.text("reason", message.load.reason);
        if (!message.load.missingEntryPoints.isEmpty())
            line.field("missing", message.load.missingEntryPoints.join(QLatin1Char(',')));
        // Just the number of entries, because the names could make the line very long; the missing
        // entry points above are spelled out.
        if (!message.load.otherExports.isEmpty())
            line.field("other-exports", message.load.otherExports.size());
        return line.str();
    }
    case IHP_MSG_WINDOW_SHOWN:
        return Line("WINDOW_SHOWN").field("buttons", hex(message.buttons)).text("title", message.text).str();
    case IHP_MSG_ANSWER:
        return Line("ANSWER")
            .field("answer", answerName(message.answer))
            .field("outcome", answeredName(message.outcome))
            .text("detail", message.text)
            .str();
    case IHP_MSG_FAULT:
        return Line("FAULT")
            .field("call", callName(message.call))
            .field("code", hex(message.code))
            .text("what", message.text)
            .str();
    case IHP_MSG_STATE:
        return Line("STATE")
            .field("resident-bytes", qint64(message.state.residentBytes))
            .field("visible-windows", message.state.visibleTopLevelWindows)
            .field("windows", message.state.topLevelWindows)
            .str();
    case IHP_MSG_UNLOADED:
        return QStringLiteral("UNLOADED");
    case IHP_MSG_THREADS_LEFT:
        return Line("THREADS_LEFT").field("count", message.threadsLeft).str();
    case IHP_MSG_STEP_RESULT:
        return Line("STEP_RESULT")
            .field("step", message.stepIndex)
            .field("outcome", stepOutcomeName(message.outcome))
            .field("picture", message.stepPictureFollows ? QStringLiteral("follows") : QStringLiteral("none"))
            .text("detail", message.text)
            .str();
    case IHP_MSG_RECORDED_STEP:
        return Line("RECORDED_STEP").text("step", message.text).str();
    case IHP_MSG_ERROR:
        return Line("ERROR").text("what", message.text).str();
    case IHP_MSG_CRASH: {
        Line line("CRASH");
        line.field("call", callName(message.call)).field("code", hex(message.crash.code));
        // Tests whether an address is known, not whether it is zero: a fault at address 0 is
        // printed as 0x0, an unknown one is left out.
        if (message.crash.faultAddress)
            line.field("address", hex(*message.crash.faultAddress));
        // Counts the raw addresses the host sent, not the symbolized frames, which are not part of
        // the message.
        return line.field("frames", qsizetype(message.crash.addresses.size())).str();
    }
    case IHP_MSG_PICTURE:
        // The pixels themselves say nothing in a trace.
        return Line("PICTURE")
            .field("size", QStringLiteral("%1x%2").arg(message.picture.width).arg(message.picture.height))
            .field("rows", QStringLiteral("%1+%2").arg(message.picture.firstRow).arg(message.picture.rowCount))
            .str();
    case IHP_MSG_NO_PICTURE:
        return Line("NO_PICTURE").field("why", message.noPicture).text("detail", message.text).str();
    }
    return Line("MESSAGE").field("type", message.type).str();
}

// The parent's direction, built the same way. Of the calls, only the two that carry arguments add
// more than call=.
QString frameText(const ParentMessage &message)
{
    switch (message.type) {
    case IHP_MSG_LOAD:
        return Line("LOAD").text("path", message.libraryPath).str();
    case IHP_MSG_CALL: {
        Line line("CALL");
        line.field("call", callName(message.call));
        if (message.call == IHP_CALL_PrepareStartT) {
            // The parts are not padded, so a start may read 2024-3-5 9:7:0.40. The value holds a
            // space and no quotes, so the line cannot be split at spaces alone.
            const TMyStartRecord &start = message.start;
            line.field("iCurSecForTO", start.iCurSecForTO)
                .field("myLessonType", start.myLessonType)
                .field("start", QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                                    .arg(start.idtSLYear)
                                    .arg(start.idtSLMonth)
                                    .arg(start.idtSLDay)
                                    .arg(start.idtSLHour)
                                    .arg(start.idtSLMin)
                                    .arg(start.idtSLSec)
                                    .arg(start.idtSLmSec));
        } else if (message.call == IHP_CALL_PrepareAndShowModal) {
            // parentWindowId is not printed, nor are the picture and step settings, which travel
            // in messages of their own ahead of the call.
            const ShowModalArgs &show = message.show;
            line.field("ID", show.ID)
                .field("MyTestType", show.MyTestType)
                .text("Text", show.Text)
                .text("TestImageFN", show.TestImageFN)
                .text("TestSoundFN", show.TestSoundFN)
                .text("TestMovieFN", show.TestMovieFN)
                .field("AnswersType", show.AnswersType)
                .field("WeightTest", show.WeightTest)
                .field("SecondsTO", show.SecondsTO)
                .text("MyScript", show.MyScript)
                .field("iidw1", show.iidw1)
                .field("iidw2", show.iidw2)
                .field("answer", answerName(show.answer))
                .field("answer-after-ms", show.answerAfterMs);
        }
        return line.str();
    }
    case IHP_MSG_QUERY:
        return QStringLiteral("QUERY");
    case IHP_MSG_UNLOAD:
        return QStringLiteral("UNLOAD");
    case IHP_MSG_QUIT:
        return QStringLiteral("QUIT");
    case IHP_MSG_SHOW_STEPS:
        return Line("SHOW_STEPS").field("pause-ms", message.stepPauseMs).str();
    case IHP_MSG_STEPS: {
        Line line("STEPS");
        line.field("count", message.steps.size());
        // The field name repeats, once for each step and in their order: count=2 step="..."
        // step="...".
        for (const QString &step : message.steps)
            line.text("step", step);
        return line.str();
    }
    case IHP_MSG_TAKE_PICTURE:
        // The same field holds either a delay or this marker, so the marker has to be ruled out
        // before the number is shown as milliseconds.
        if (message.pictureAfterMs == IHP_PICTURE_AT_END)
            return Line("TAKE_PICTURE").field("at", QStringLiteral("end")).str();
        return Line("TAKE_PICTURE").field("after-ms", message.pictureAfterMs).str();
    }
    return Line("MESSAGE").field("type", message.type).str();
}

} // namespace ihp
