/*
 * Turns the arguments of run into RunOptions, an error text or a request for help, and builds the
 * help text. One table, kOptions, feeds both the parser and the help. parseRunCommand lays the
 * inputs over one another: the settings file, then the inputs file, then the single options, the
 * later one winning. The steps follow, then the time limit, which is worked out from the inputs,
 * the answer delay and the steps and so must come after them. The first problem found ends the
 * parsing.
 */
#include "RunOptions.h"

#include "RunOptionsPlatform.h"

#include "ExitCodes.h"
#include "IniFile.h"
#include "InputsRecord.h"
#include "ItemStep.h"
#include "ItemStepDriver.h"
#include "OutputFile.h"
#include "item_host_protocol.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// One option as both the parser and the help see it. valueName does two jobs: it is shown in the
// help, and its presence makes the option take a value.
struct OptionSpec {
    const char *name;
    const char *valueName; // nullptr: a flag
    const char *help;
    // Keeps the option out of the help text only; it is parsed like the others.
    bool hidden = false;
};

// In the order --help lists them.
const OptionSpec kOptions[] = {
    {"built-in", nullptr, "Run the bench's in-built module in this process instead of LIBRARY."},
    {"in-process", nullptr,
     "Load LIBRARY into this process instead of an item host, so that a debugger stops in the module "
     "(gdb --args itembench run --in-process LIBRARY); a crash or hang then ends the command itself."},
    {"settings", "FILE",
     "Take the inputs from a bench settings file (the library in it too, when LIBRARY is not given)."},
    {"inputs-file", "FILE",
     "Take the whole record from a JSON file: the \"inputs\" of run --format json, or a record itembench "
     "check wrote; the options below still set single fields."},
    {"id", "N", "ID (design value 1)."},
    {"test-type", "N", "MyTestType (2)."},
    {"text", "S", "Text (\"Пример Text в записи описания\")."},
    {"image", "S", "TestImageFN."},
    {"sound", "S", "TestSoundFN."},
    {"movie", "S", "TestMovieFN."},
    {"answers-type", "N", "AnswersType (3)."},
    {"weight", "N", "WeightTest (4)."},
    {"seconds", "N", "SecondsTO, the item's time limit; 0 or less: none (5)."},
    {"script", "S",
     "MyScript. It reaches the module as UTF-16 after a round trip through the system's 8-bit code page, "
     "as in the bench window: the locale's charset (LC_ALL, LC_CTYPE, LANG), UTF-8 where that is plain "
     "ASCII, or --code-page; a character the code page lacks arrives as '?'."},
    {"code-page", "N",
     "The Windows code page MyScript passes through, the one a Windows module expects of its system (1251 "
     "Cyrillic, 1252 Western European, 65001 UTF-8), instead of the locale's."},
    {"lesson-seconds", "N", "iCurSecForTO, the lesson's time limit from its start; 0 or less: none (6)."},
    {"lesson-type", "N",
     "myLessonType: 0 Тренировочный простой, 1 Трениировочный \"до победы\", 2 Опрос с оценкой, "
     "3 Контрольная работа (0)."},
    {"lesson-start", "YYYY-MM-DDTHH:MM:SS[.mmm]", "The lesson's start, local time (the moment of the run)."},
    {"answer", "ok|dont-know|leave|close|wait",
     "How the item window is answered: press BBOk (else Enter), BBCancel (else Escape) or BBOut, close "
     "the window through its frame, or wait for a time limit (ok)."},
    {"answer-after", "MS", "Answer this many milliseconds after the window is shown (0)."},
    {"step", "STEP",
     "Drive the item window as a learner would, in place of --answer; repeat it for each step, taken in "
     "order: click \"TEXT\", type \"TEXT\" into \"FIELD\", choose \"OPTION\" [in \"LIST\"], press KEY, "
     "wait for \"CONTROL\" [enabled] [within 3s], screenshot \"FILE.png\". Controls are named by their "
     "text, their label, their accessible or object name. Linux modules only."},
    {"show", nullptr,
     "Show the steps on the display as they are taken, slowed for a person to follow: 0.8 s before each, "
     "the control it acts on framed in orange. Needs a display and --step."},
    {"expect", "EXPECTATION",
     "Check a getter once the window ended, repeatable: GetMyResult = 1, GetMyEntAnswer = \"42\", "
     "GetMyQuestion ~ \"2+2\" (holds), != (differs); PrepareAndShowModal too. One not met: exit 7."},
    {"timeout", "SECONDS|none",
     "End a module call that runs longer than this (exit 6). Default: the longest of the item limit, "
     "what is left of the lesson limit, --answer-after and the waits of --step, plus 30 s; 60 s when none is set. none: no limit, "
     "for a person answering by hand (--answer wait with neither limit needs SECONDS)."},
    {"not-responding-ms", "MS", "End a module that stops responding for this long (exit 6) (5000)."},
    {"heartbeat-ms", "MS", "How often the item host reports that it responds (250).", true},
    {"limit-margin-ms", "MS", "What the default --timeout adds to the longest limit of the inputs (30000).", true},
    {"host-start-ms", "MS", "How long an item host may take to start (30000, or --timeout when longer).", true},
    {"format", "text|json", "Write the sixteen report lines (text) or a JSON object; with --repeat, a JSON array of one object per run (text)."},
    {"junit", "FILE", "Also write a JUnit XML file with one test case per run."},
    {"screenshot", "FILE.png",
     "Save a picture of the item window, taken after it appeared and before it is answered; with --repeat "
     "N the files are numbered (FILE-1.png, ...). No window: a line says so, and the run is not failed."},
    {"screenshot-after", "MS", "Take the picture this many milliseconds after the window appeared (0); an "
                               "answer due earlier waits for it."},
    {"screenshot-at-end", "FILE.png",
     "Save a picture of the item window as it ended, as the answer or the last step left it (a module in an "
     "item host); numbered with --repeat as --screenshot is."},
    {"repeat", "N", "Make N runs, each in a fresh host with a fresh load; a summary goes to standard error."},
    {"verbose", nullptr,
     "Trace the item host on standard error as it goes: its start, every frame both ways and every line "
     "the host or the module writes, each with the time of day (no effect with --built-in or --in-process)."},
    {"help", nullptr, "Show this help."},
};

// The words --answer takes. The error text in parseRunCommand repeats them, so a new word belongs
// there too. IHP_ANSWER_PERSON is left out on purpose of the lookup: readItemTest sets it when
// steps are given.
const struct {
    const char *name;
    std::uint32_t answer;
} kAnswers[] = {
    {"ok", IHP_ANSWER_OK},       {"dont-know", IHP_ANSWER_DONT_KNOW}, {"leave", IHP_ANSWER_LEAVE},
    {"close", IHP_ANSWER_CLOSE}, {"wait", IHP_ANSWER_WAIT},
};

QString optionLabel(const OptionSpec &spec)
{
    QString label = QStringLiteral("--") + QLatin1String(spec.name);
    if (spec.valueName)
        label += u' ' + QString::fromUtf8(spec.valueName);
    return label;
}

// Wraps Qt's parser and parses once, in the constructor. It uses parse() and not process(), which
// would end the program on a bad option; here ok() and errorText() hand the problem back to the
// caller.
class Parser {
public:
    explicit Parser(const QStringList &arguments)
    {
        for (const OptionSpec &spec : kOptions) {
            QCommandLineOption option(QString::fromLatin1(spec.name));
            if (spec.valueName)
                option.setValueName(QString::fromUtf8(spec.valueName));
            parser_.addOption(option);
        }
        parser_.addPositionalArgument(QStringLiteral("LIBRARY"), QString());
        // Qt takes the first entry for the program's name and skips it. Without the name put in
        // front, the first real argument would be lost.
        ok_ = parser_.parse(QStringList{QStringLiteral("itembench run")} + arguments);
    }

    bool ok() const { return ok_; }
    QString errorText() const { return parser_.errorText(); }
    bool isSet(const char *name) const { return parser_.isSet(QLatin1String(name)); }
    QString value(const char *name) const { return parser_.value(QLatin1String(name)); }
    QStringList values(const char *name) const { return parser_.values(QLatin1String(name)); }
    QStringList positional() const { return parser_.positionalArguments(); }

    // The value of an integer option, when set.
    bool readInt(const char *name, std::int32_t &target, QString &error, std::int32_t minimum = INT32_MIN) const
    {
        // An option not given is no error and leaves target alone, so a value from a file or a
        // default set earlier stays in force.
        if (!isSet(name))
            return true;
        const QString text = value(name).trimmed();
        bool ok = false;
        // Read as 64 bits so that a number just outside 32 bits can be told as too large or too
        // small: 3000000000 is read well and then found to be above 2147483647.
        const qlonglong number = text.toLongLong(&ok);
        // Digits that do not even fit 64 bits are a number all the same.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        const bool isNumber = ok || digits.match(text).hasMatch();
        const bool negative = text.startsWith(u'-');
        // When even 64 bits do not hold the number, its sign decides. 99999999999999999999 is
        // reported here as too large; with a minus in front it goes on to the next check and is
        // too small.
        if (isNumber && (ok ? number > std::numeric_limits<std::int32_t>::max() : !negative)) {
            error = QStringLiteral("--%1: '%2' is too large (at most %3)")
                        .arg(QLatin1String(name), value(name))
                        .arg(std::numeric_limits<std::int32_t>::max());
            return false;
        }
        // With a minimum of its own an option gets one message for words and low numbers alike:
        // --repeat 0 and --repeat abc both say "not an integer from 1 up". Without one,
        // -3000000000 is told as too small and abc as no integer.
        if (!ok || number < minimum) {
            if (minimum != INT32_MIN)
                error = QStringLiteral("--%1: '%2' is not an integer from %3 up")
                            .arg(QLatin1String(name), value(name))
                            .arg(minimum);
            else if (isNumber)
                error = QStringLiteral("--%1: '%2' is too small (at least %3)")
                            .arg(QLatin1String(name), value(name))
                            .arg(minimum);
            else
                error = QStringLiteral("--%1: '%2' is not a 32-bit integer").arg(QLatin1String(name), value(name));
            return false;
        }
        // Both bounds have been checked by now, so the cast loses nothing.
        target = std::int32_t(number);
        return true;
    }

    void readText(const char *name, QString &target) const
    {
        // Goes by whether the option was given, not by its value: --text "" replaces a text from a
        // file with an empty one.
        if (isSet(name))
            target = value(name);
    }

private:
    QCommandLineParser parser_;
    bool ok_ = false;
};

ParsedRunCommand failed(const QString &error)
{
    ParsedRunCommand parsed;
    parsed.error = error;
    return parsed;
}

// Tells a missing path, something that is not a regular file and an unreadable file apart, each
// with its own message. inputs is touched only after the file has been read, so a failure leaves
// it as it was.
bool readSettingsFile(const QString &path, RunInputs &inputs, QString &error)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        error = QStringLiteral("--settings: no settings file at %1").arg(path);
        return false;
    }
    if (!file.isFile()) {
        // Reading a FIFO or a device could wait or run on for ever.
        const QString link = file.isSymLink() ? QStringLiteral(" (a link to %1)").arg(file.symLinkTarget()) : QString();
        error = QStringLiteral("--settings: %1%2 is %3, not a settings file").arg(path, link, nonFileKind(file));
        return false;
    }
    IniFile ini;
    QString reason;
    if (!readIniFile(path, ini, &reason)) {
        error = QStringLiteral("--settings: %1").arg(reason);
        return false;
    }
    readRunInputs(ini, inputs);
    return true;
}

bool readCodePage(const QString &value, QByteArray &codeset, QString &error)
{
    bool ok = false;
    const uint number = value.trimmed().toUInt(&ok);
    // toUInt refuses a minus sign and letters; the upper bound is there because Windows code page
    // numbers fit 16 bits.
    if (!ok || number == 0 || number > 65535) {
        error = QStringLiteral("--code-page: '%1' is not a Windows code page number (such as 1251)").arg(value);
        return false;
    }
    // Builds the name the conversion is asked for by: 1251 becomes CP1251, while 65001 is given by
    // its usual name, UTF-8. It is tried at once, so that an unknown one is told before a run.
    codeset = number == 65001 ? QByteArrayLiteral("UTF-8") : "CP" + QByteArray::number(number);
    if (!canConvertCodePage(number, codeset)) {
        error = QStringLiteral("--code-page: code page %1 is not one this system can convert (%2)")
                    .arg(number)
                    .arg(codePageUnknownReason(codeset));
        return false;
    }
    return true;
}

// The longest --timeout taken, a little over eleven days: longer waits
// are no limit to speak of, and the milliseconds still fit a timer.
constexpr double kLongestTimeoutSeconds = 999999;

bool readLimit(const QString &value, RunLimit &limit, QString &error)
{
    const QString text = value.trimmed();
    if (text == QLatin1String("none")) {
        limit = RunLimit{RunLimit::Source::None, 0, 0};
        return true;
    }
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Infinity is caught here too, as it is greater than the bound. This comes ahead of the
    // general check so that a large number is not called no number.
    if (ok && seconds > kLongestTimeoutSeconds) {
        error = QStringLiteral("--timeout: '%1' is too large (at most %2 seconds; none for no limit)")
                    .arg(value)
                    .arg(qint64(kLongestTimeoutSeconds));
        return false;
    }
    if (!ok || !std::isfinite(seconds) || seconds <= 0) {
        error = QStringLiteral("--timeout: '%1' is not a number of seconds above 0, or none").arg(value);
        return false;
    }
    // Seconds may have a fraction: 2.5 gives 2500 ms. A tiny value such as 0.0001 rounds to 0 and
    // is raised to 1, so that a limit above 0 never turns into 0.
    limit = RunLimit{RunLimit::Source::Given, std::max<qint64>(1, std::llround(seconds * 1000)), 0};
    return true;
}

// The longest limit in the inputs plus a margin, the fixed default when
// they set none.
RunLimit derivedLimit(const RunOptions &options)
{
    RunLimit limit{RunLimit::Source::Default, kDefaultRunLimitMs, 0};
    // Keeps the longest basis and ignores those of 0 or less. The first one found replaces the
    // fixed default even when it ends up shorter. With 5 s for the item, 6 s for the lesson and a
    // margin of 30000, the limit goes from the default to 35000 and then to 36000.
    const auto consider = [&limit, &options](RunLimit::Source source, qint64 basisMs) {
        if (basisMs > 0 && (limit.source == RunLimit::Source::Default || basisMs > limit.basisMs))
            limit = RunLimit{source, basisMs + options.limitMarginMs, basisMs};
    };
    // Widened before the multiplication: as 32 bits, a limit of more than 2147483 seconds would
    // overflow in milliseconds.
    consider(RunLimit::Source::ItemLimit, qint64(options.inputs.SecondsTO) * 1000);
    // Tested before the start is taken in: otherwise a lesson without a limit but with a start to
    // come would end up with a basis above 0.
    if (options.inputs.iCurSecForTO > 0) {
        // The lesson limit runs from the lesson's start: a start to come
        // leaves more of it, one long past less.
        qint64 lessonMs = qint64(options.inputs.iCurSecForTO) * 1000;
        if (options.lessonStart) {
            const LessonStart &start = *options.lessonStart;
            // The distance from now to the start is added, negative for a start in the past. Of a
            // 600 s limit, a start two minutes ago leaves 480000 ms and a start in one minute
            // makes 660000 ms. If nothing is left, consider drops it.
            const QDateTime at(QDate(start.year, start.month, start.day),
                               QTime(start.hour, start.minute, start.second, start.millisecond));
            // A replayed record may hold an impossible date: then the
            // limit counts from now.
            if (at.isValid())
                lessonMs += QDateTime::currentDateTime().msecsTo(at);
        } else if (options.lessonStartedBeforeRunMs) {
            // Positive means the lesson began before the call, so it shortens what is left: 90000
            // of a 600 s limit leaves 510000. A negative value lengthens it.
            lessonMs -= *options.lessonStartedBeforeRunMs;
        }
        consider(RunLimit::Source::LessonLimit, lessonMs);
    }
    consider(RunLimit::Source::AnswerAfter, qint64(options.answerAfterMs));
    // The steps are taken one after another, so their waits add up, whereas the other limits
    // compete and the longest counts.
    qint64 waitsMs = 0;
    for (const QString &text : options.steps) {
        const std::optional<ItemStep> step = parseItemStep(text, nullptr);
        if (step && step->kind == ItemStep::Kind::Wait)
            waitsMs += step->waitMs;
        // The pause for a person watching comes before each step, whatever its kind, so it is
        // added outside the test for a wait.
        if (options.showSteps)
            waitsMs += kShownStepPauseMs;
    }
    consider(RunLimit::Source::StepWaits, waitsMs);
    return limit;
}

// Replaces the inputs with those of the record, whatever a settings file gave before. The path is
// tested with isFile before anything is read, and options is changed only once the whole record
// has parsed.
bool readInputsFile(const QString &path, RunOptions &options, QString &error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("--inputs-file: cannot read %1%2")
                    .arg(path, QFileInfo(path).isFile() ? QStringLiteral(": ") + file.errorString() : QStringLiteral(": no such file"));
        return false;
    }
    QString reason;
    const std::optional<InputsRecord> record = inputsRecordFromJson(file.readAll(), &reason);
    if (!record) {
        error = QStringLiteral("--inputs-file: %1: %2").arg(path, reason);
        return false;
    }
    // The library path, fnMyDLLFN, is not among the fields copied, so one from a settings file is
    // kept and can go with a record from here.
    RunInputs &inputs = options.inputs;
    const ShowModalArgs &item = record->item;
    inputs.ID = item.ID;
    inputs.MyTestType = item.MyTestType;
    inputs.Text = item.Text;
    inputs.TestImageFN = item.TestImageFN;
    inputs.TestSoundFN = item.TestSoundFN;
    inputs.TestMovieFN = item.TestMovieFN;
    inputs.AnswersType = item.AnswersType;
    inputs.WeightTest = item.WeightTest;
    inputs.SecondsTO = item.SecondsTO;
    inputs.MyScript = item.MyScript;
    inputs.iCurSecForTO = record->start.iCurSecForTO;
    inputs.myLessonType = record->start.myLessonType;
    options.iidw1 = item.iidw1;
    options.iidw2 = item.iidw2;
    // A start relative to the call is replayed relative to this run's, so
    // that a replay made later finds the lesson as the check did.
    if (record->lessonStartedBeforeCallMs) {
        // One kind of start replaces the other. derivedLimit looks at lessonStart first, so one
        // left set here would hide the relative start.
        options.lessonStartedBeforeRunMs = record->lessonStartedBeforeCallMs;
        options.lessonStart.reset();
        return true;
    }
    // Taken as it is, an impossible date too: the record is replayed exactly.
    const TMyStartRecord &sr = record->start;
    // The values are matched by position to year, month, day, hour, minute, second and
    // millisecond, so this list must follow the order of the fields in LessonStart.
    options.lessonStart = LessonStart{sr.idtSLYear, sr.idtSLMonth, sr.idtSLDay, sr.idtSLHour,
                                      sr.idtSLMin,  sr.idtSLSec,   sr.idtSLmSec};
    return true;
}

// --step and --expect, each parsed here so that a slip is told before any run.
bool readItemTest(const Parser &parser, RunOptions &options, QString &error)
{
    options.steps = parser.values("step");
    // A message counts the steps from 1, as a person would, and quotes the step, since the option
    // may be given many times.
    for (qsizetype i = 0; i < options.steps.size(); ++i) {
        QString why;
        const std::optional<ItemStep> step = parseItemStep(options.steps.at(i), &why);
        if (!step) {
            error = QStringLiteral("--step %1 (%2): %3").arg(i + 1).arg(options.steps.at(i), why);
            return false;
        }
        // The picture's path is checked now, as it would otherwise fail only in the middle of a
        // run, after earlier steps had been taken.
        if (step->kind == ItemStep::Kind::Screenshot) {
            const QString problem = outputFileProblem(step->text);
            if (!problem.isEmpty()) {
                error = QStringLiteral("--step %1 (%2): %3").arg(i + 1).arg(options.steps.at(i), problem);
                return false;
            }
        }
    }
    const QStringList expectations = parser.values("expect");
    for (qsizetype i = 0; i < expectations.size(); ++i) {
        QString why;
        const std::optional<ItemExpectation> expectation = parseItemExpectation(expectations.at(i), &why);
        if (!expectation) {
            error = QStringLiteral("--expect %1 (%2): %3").arg(i + 1).arg(expectations.at(i), why);
            return false;
        }
        options.expectations << *expectation;
    }
    options.showSteps = parser.isSet("show");
    // Without steps the answer chosen by --answer stays as it is; only --show, which has nothing
    // to show then, is refused.
    if (options.steps.isEmpty()) {
        if (options.showSteps) {
            error = QStringLiteral("--show shows the steps as they are taken: give --step");
            return false;
        }
        return true;
    }
    // builtIn and inProcess are read from options, so the caller must have set them before this
    // call.
    if (options.showSteps && (options.builtIn || options.inProcess)) {
        error = QStringLiteral("--show is for a LIBRARY in an item host, not %1")
                    .arg(options.builtIn ? QStringLiteral("--built-in") : QStringLiteral("--in-process"));
        return false;
    }
    // Asks whether the options were given, not what they hold: even --answer ok, the default, is
    // refused beside --step, so that it is not dropped without a word.
    if (parser.isSet("answer") || parser.isSet("answer-after")) {
        error = QStringLiteral("--step drives the window in place of --answer and --answer-after: give one or the other");
        return false;
    }
    // Overwrites the answer that parseRunCommand has already set, "ok" by default. This function
    // must therefore run after the --answer words are looked up.
    options.answer = IHP_ANSWER_PERSON;
    options.answerName = QStringLiteral("steps");
    return true;
}

} // namespace

ParsedRunCommand parseRunCommand(const QStringList &arguments)
{
    const Parser parser(arguments);
    if (!parser.ok())
        return failed(parser.errorText());
    // Comes before the files and values are looked at, so --help works beside a bad value. An
    // option the parser does not know has already failed above.
    if (parser.isSet("help")) {
        ParsedRunCommand parsed;
        parsed.help = true;
        return parsed;
    }

    RunOptions options;
    QString error;
    // A reference into options, not a copy: what the files and the single options write here is
    // what derivedLimit later reads.
    RunInputs &inputs = options.inputs;
    // The order gives the precedence: a record from --inputs-file overwrites what the settings
    // file set, and the single options read further down overwrite both.
    if (parser.isSet("settings") && !readSettingsFile(parser.value("settings"), inputs, error))
        return failed(error);
    if (parser.isSet("inputs-file") && !readInputsFile(parser.value("inputs-file"), options, error))
        return failed(error);

    const QStringList positional = parser.positional();
    options.builtIn = parser.isSet("built-in");
    if (positional.size() > 1)
        return failed(QStringLiteral("one LIBRARY only, got %1: %2")
                          .arg(positional.size())
                          .arg(positional.join(QStringLiteral(", "))));
    if (options.builtIn && !positional.isEmpty())
        return failed(QStringLiteral("give either LIBRARY or --built-in, not both"));
    options.inProcess = parser.isSet("in-process");
    options.verbose = parser.isSet("verbose");
    if (options.inProcess && options.builtIn)
        return failed(QStringLiteral("--built-in runs in this process already; --in-process is for a LIBRARY"));
    if (!options.builtIn) {
        // A LIBRARY on the command line wins over the one the settings file names. With --built-in
        // the settings file's library is not looked at.
        options.library = positional.isEmpty() ? inputs.fnMyDLLFN : positional.first();
        // Looked for before the path is used as a file name. Only the part ahead of the NUL is
        // quoted in the message, so that the message itself holds none.
        const qsizetype nul = options.library.indexOf(QChar(0));
        if (nul >= 0)
            return failed(QStringLiteral("the settings file's library path holds a NUL character after \"%1\"; "
                                         "no file name can hold one")
                              .arg(options.library.left(nul)));
        if (options.library.isEmpty())
            return failed(parser.isSet("settings")
                              ? QStringLiteral("no LIBRARY given and the settings file names none")
                              : QStringLiteral("no LIBRARY given (or --built-in); see itembench run --help"));
        // A folder is a slip for `check`, told at once; a pipe or a device
        // is refused when the run looks at the file, as not loadable.
        if (QFileInfo(options.library).isDir())
            return failed(QStringLiteral("%1 is a folder; run takes one library file (itembench check %1 checks "
                                         "the modules in a folder)")
                              .arg(options.library));
        keepFromOutputs(options.library);
    }

    // The chain stops at the first bad option, so error holds that option's message and is not
    // overwritten by a later one.
    if (!parser.readInt("id", inputs.ID, error) || !parser.readInt("test-type", inputs.MyTestType, error)
        || !parser.readInt("answers-type", inputs.AnswersType, error)
        || !parser.readInt("weight", inputs.WeightTest, error)
        || !parser.readInt("seconds", inputs.SecondsTO, error)
        || !parser.readInt("lesson-seconds", inputs.iCurSecForTO, error)
        || !parser.readInt("lesson-type", inputs.myLessonType, error))
        return failed(error);
    parser.readText("text", inputs.Text);
    parser.readText("image", inputs.TestImageFN);
    parser.readText("sound", inputs.TestSoundFN);
    parser.readText("movie", inputs.TestMovieFN);
    parser.readText("script", inputs.MyScript);

    if (parser.isSet("lesson-start")) {
        // A start given here replaces either kind from the inputs file, so the relative one is
        // cleared and just one of the two remains. With neither set, the lesson starts at the
        // moment of the run.
        options.lessonStartedBeforeRunMs.reset();
        options.lessonStart = parseLessonStart(parser.value("lesson-start"), &error);
        if (!options.lessonStart)
            return failed(QStringLiteral("--lesson-start: %1").arg(error));
    }

    // The default goes through the same lookup as a given word, so options.answer is set in one
    // place.
    options.answerName = parser.isSet("answer") ? parser.value("answer") : QStringLiteral("ok");
    bool knownAnswer = false;
    for (const auto &known : kAnswers) {
        if (options.answerName == QLatin1String(known.name)) {
            options.answer = known.answer;
            knownAnswer = true;
        }
    }
    if (!knownAnswer)
        return failed(QStringLiteral("--answer: '%1' is not one of ok, dont-know, leave, close, wait")
                          .arg(options.answerName));

    // The variables start from the values in force, since readInt leaves them alone when the
    // option is absent. hostStart starts from 0 instead: with a minimum of 1 on the option, 0 can
    // only mean that it was not given.
    std::int32_t answerAfter = 0, repeat = 1, heartbeat = options.heartbeatMs,
                 notResponding = options.notRespondingMs, hostStart = 0;
    if (!parser.readInt("answer-after", answerAfter, error, 0) || !parser.readInt("repeat", repeat, error, 1)
        || !parser.readInt("heartbeat-ms", heartbeat, error, 1)
        || !parser.readInt("not-responding-ms", notResponding, error, 1)
        || !parser.readInt("host-start-ms", hostStart, error, 1))
        return failed(error);
    // The minimum of 0 passed to readInt above keeps a negative number from becoming a huge
    // unsigned one here.
    options.answerAfterMs = std::uint32_t(answerAfter);
    options.repeat = repeat;
    // Kept apart from the count, because --repeat 1 and no --repeat both give 1.
    options.repeatGiven = parser.isSet("repeat");
    options.heartbeatMs = heartbeat;
    options.notRespondingMs = notResponding;
    options.hostStartMs = hostStart;

    // Before the limit, which the steps' waits may lengthen.
    if (!readItemTest(parser, options, error))
        return failed(error);

    // Goes through a 32-bit variable because readInt writes to one. It has to be stored before
    // derivedLimit is called, which adds it to the longest basis.
    std::int32_t margin = std::int32_t(options.limitMarginMs);
    if (!parser.readInt("limit-margin-ms", margin, error, 0))
        return failed(error);
    options.limitMarginMs = margin;
    // A given --timeout is taken as it is, with no margin and no look at the inputs. The check
    // below counts only such a limit as an end for --answer wait; a derived one or none does not
    // do.
    if (parser.isSet("timeout")) {
        if (!readLimit(parser.value("timeout"), options.limit, error))
            return failed(error);
    } else {
        options.limit = derivedLimit(options);
    }
    // Without any limit nothing would ever end the window.
    if (options.answer == IHP_ANSWER_WAIT && inputs.SecondsTO <= 0 && inputs.iCurSecForTO <= 0
        && options.limit.source != RunLimit::Source::Given)
        return failed(QStringLiteral("--answer wait with neither --seconds nor --lesson-seconds above 0 "
                                     "never ends; give --timeout SECONDS"));

    // options.codePage is set only when the option is given; otherwise MyScript goes by the
    // locale's charset.
    if (parser.isSet("code-page")) {
        if (options.builtIn)
            return failed(QStringLiteral("--code-page is for a LIBRARY; the in-built module takes MyScript in the "
                                         "locale's code page"));
        if (!readCodePage(parser.value("code-page"), options.codePage, error))
            return failed(error);
    }

    const QString format = parser.isSet("format") ? parser.value("format") : QStringLiteral("text");
    if (format == QLatin1String("json"))
        options.format = RunOptions::Format::Json;
    else if (format != QLatin1String("text"))
        return failed(QStringLiteral("--format: '%1' is not text or json").arg(format));

    // The path is checked while parsing, so that a run of many items does not end with a report
    // that cannot be written. The pictures' paths below are treated the same way.
    if (parser.isSet("junit")) {
        options.junitPath = parser.value("junit");
        const QString problem = outputFileProblem(options.junitPath);
        if (!problem.isEmpty())
            return failed(QStringLiteral("--junit: %1").arg(problem));
    }

    if (parser.isSet("screenshot")) {
        options.screenshotPath = parser.value("screenshot");
        const QString problem = outputFileProblem(options.screenshotPath);
        if (!problem.isEmpty())
            return failed(QStringLiteral("--screenshot: %1").arg(problem));
    }
    if (parser.isSet("screenshot-at-end")) {
        options.endScreenshotPath = parser.value("screenshot-at-end");
        const QString problem = outputFileProblem(options.endScreenshotPath);
        if (!problem.isEmpty())
            return failed(QStringLiteral("--screenshot-at-end: %1").arg(problem));
    }
    std::int32_t screenshotAfter = 0;
    if (!parser.readInt("screenshot-after", screenshotAfter, error, 0))
        return failed(error);
    // Goes by whether the option was given: --screenshot-after 0 without --screenshot is refused
    // as well, although 0 is the default.
    if (parser.isSet("screenshot-after") && options.screenshotPath.isEmpty())
        return failed(QStringLiteral("--screenshot-after needs --screenshot FILE.png"));
    options.screenshotAfterMs = std::uint32_t(screenshotAfter);

    ParsedRunCommand parsed;
    parsed.options = options;
    return parsed;
}

QString runHelpText()
{
    QString text = QStringLiteral(
        "Usage: itembench run LIBRARY [options]\n"
        "       itembench run --built-in [options]\n"
        "\n"
        "Runs one item through LIBRARY, an item plug-in file, as the bench's \"Форма из DLL\" does:\n"
        "load, PrepareStartT, PrepareAndShowModal, the seven getters, DestroyMyDLGForm. The library\n"
        "runs in an item host process of its own, so a crash or a hang ends only that run. Without\n"
        "a display the item window is on Qt's offscreen platform; with one it is shown.\n"
        "The inputs start from the bench window's design values, the lesson start from now.\n"
        "\n"
        "Options:\n");
    for (const OptionSpec &spec : kOptions) {
        // The help skips these, but they still work when given.
        if (spec.hidden)
            continue;
        const QString label = optionLabel(spec);
        text += QStringLiteral("  ") + label;
        // Lines the help texts up at column 32, two for the indent and 30 for the label. "--id N"
        // has 6 characters and gets 24 spaces. A label of 30 or more, such as the one of
        // --lesson-start with its 40, stands alone and its help begins on the next line.
        text += label.size() < 30 ? QString(30 - label.size(), u' ') : QStringLiteral("\n") + QString(32, u' ');
        text += QString::fromUtf8(spec.help) + u'\n';
    }
    text += QStringLiteral("\nExit status:\n") + QString::fromUtf8(exitCodeHelp());
    return text;
}
