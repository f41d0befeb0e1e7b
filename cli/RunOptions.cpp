/*
 * Turns the words after `itembench run` into a checked RunOptions, a help request or a one-line
 * error, and builds the help text. One table, kOptions, both registers the options with the parser
 * and prints them in the help. Inputs are built in layers: the defaults, then the settings file,
 * then each option given, so parseRunCommand has to load the file before it reads single options.
 * Checks that combine several values come after the steps that set them. The first check that
 * fails ends the parse with its message.
 */
#include "RunOptions.h"

#include "ExitCodes.h"
#include "IniFile.h"
#include "protocol/item_host_protocol.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

// One row of the option table. A row makes the parser accept the name and the help list it, but
// the option has an effect only when parseRunCommand reads it by that same name.
struct OptionSpec {
    const char *name;
    const char *valueName; // nullptr: a flag
    const char *help;
    // A hidden option is still parsed and obeyed; only runHelpText skips it.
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
    {"id", "N", "ID (design value 1)."},
    {"test-type", "N", "MyTestType (2)."},
    {"text", "S", "Text (\"Пример Text в записи описания\")."},
    {"image", "S", "TestImageFN."},
    {"sound", "S", "TestSoundFN."},
    {"movie", "S", "TestMovieFN."},
    {"answers-type", "N", "AnswersType (3)."},
    {"weight", "N", "WeightTest (4)."},
    {"seconds", "N", "SecondsTO, the item's time limit; 0 or less: none (5)."},
    {"script", "S", "MyScript. Kept in the system's code page, as the bench window keeps it, and passed to the module as UTF-16 like every text."},
    {"lesson-seconds", "N", "iCurSecForTO, the lesson's time limit from its start; 0 or less: none (6)."},
    {"lesson-type", "N",
     "myLessonType: 0 Тренировочный простой, 1 Трениировочный \"до победы\", 2 Опрос с оценкой, "
     "3 Контрольная работа (0)."},
    {"lesson-start", "YYYY-MM-DDTHH:MM:SS[.mmm]", "The lesson's start, local time (the moment of the run)."},
    {"answer", "ok|dont-know|leave|close|wait",
     "How the item window is answered: press BBOk (else Enter), BBCancel (else Escape) or BBOut, close "
     "the window through its frame, or wait for a time limit (ok)."},
    {"answer-after", "MS", "Answer this many milliseconds after the window is shown (0)."},
    {"timeout", "SECONDS", "End a module call that runs longer than this (exit 6); needed by --answer wait "
                           "when neither time limit is set."},
    {"not-responding-ms", "MS", "End a module that stops responding for this long (exit 6) (5000)."},
    {"heartbeat-ms", "MS", "How often the item host reports that it responds (250).", true},
    {"format", "text|json", "Write the sixteen report lines (text) or a JSON object; with --repeat, a JSON array of one object per run (text)."},
    {"junit", "FILE", "Also write a JUnit XML file with one test case per run."},
    {"repeat", "N", "Make N runs, each in a fresh host with a fresh load; a summary goes to standard error."},
    {"help", nullptr, "Show this help."},
};

// Maps the words --answer accepts to the protocol's values. The error message in parseRunCommand
// and the help row for --answer spell the same words out by hand, so a new entry has to be added
// there too.
const struct {
    const char *name;
    std::uint32_t answer;
} kAnswers[] = {
    {"ok", IHP_ANSWER_OK},       {"dont-know", IHP_ANSWER_DONT_KNOW}, {"leave", IHP_ANSWER_LEAVE},
    {"close", IHP_ANSWER_CLOSE}, {"wait", IHP_ANSWER_WAIT},
};

// Gives "--id N" for an option with a value and "--help" for a flag. runHelpText uses the length
// of this label to lay out its line.
QString optionLabel(const OptionSpec &spec)
{
    QString label = QStringLiteral("--") + QLatin1String(spec.name);
    if (spec.valueName)
        label += u' ' + QString::fromUtf8(spec.valueName);
    return label;
}

// Wraps QCommandLineParser so that options are looked up by their plain names. A name passed in
// must match a row of kOptions; any other is reported as not set.
class Parser {
public:
    explicit Parser(const QStringList &arguments)
    {
        for (const OptionSpec &spec : kOptions) {
            QCommandLineOption option(QString::fromLatin1(spec.name));
            // Only an option with a value name expects a value; without one QCommandLineParser
            // treats it as a flag and the next word becomes a positional argument.
            if (spec.valueName)
                option.setValueName(QString::fromUtf8(spec.valueName));
            parser_.addOption(option);
        }
        parser_.addPositionalArgument(QStringLiteral("LIBRARY"), QString());
        // parse() takes the first entry for the program name, so one is put in front; without it
        // the first real argument would be swallowed. Unlike process(), parse() neither prints nor
        // exits, which leaves the error to the caller.
        ok_ = parser_.parse(QStringList{QStringLiteral("itembench run")} + arguments);
    }

    bool ok() const { return ok_; }
    QString errorText() const { return parser_.errorText(); }
    bool isSet(const char *name) const { return parser_.isSet(QLatin1String(name)); }
    QString value(const char *name) const { return parser_.value(QLatin1String(name)); }
    QStringList positional() const { return parser_.positionalArguments(); }

    // The value of an integer option, when set.
    bool readInt(const char *name, std::int32_t &target, QString &error, std::int32_t minimum = INT32_MIN) const
    {
        // An option that is not given leaves target alone, so a default or a value from the
        // settings file stays in force.
        if (!isSet(name))
            return true;
        bool ok = false;
        // Parsing to 64 bits lets a number such as 3000000000 be read and then refused by the
        // range test, so the narrowing cast below cannot change a value.
        const qlonglong number = value(name).trimmed().toLongLong(&ok);
        if (!ok || number < minimum || number > std::numeric_limits<std::int32_t>::max()) {
            // The default minimum means the whole 32-bit range, so the message names the type; a
            // real minimum, such as 1 for --repeat, is named instead.
            error = minimum == INT32_MIN
                ? QStringLiteral("--%1: '%2' is not a 32-bit integer").arg(QLatin1String(name), value(name))
                : QStringLiteral("--%1: '%2' is not an integer from %3 up")
                      .arg(QLatin1String(name), value(name))
                      .arg(minimum);
            return false;
        }
        target = std::int32_t(number);
        return true;
    }

    void readText(const char *name, QString &target) const
    {
        // Being present decides, not the content: --text "" replaces a text from the settings file
        // with an empty one.
        if (isSet(name))
            target = value(name);
    }

private:
    QCommandLineParser parser_;
    bool ok_ = false;
};

// Leaves options unset and help false, so a caller can tell an error from the other two results.
ParsedRunCommand failed(const QString &error)
{
    ParsedRunCommand parsed;
    parsed.error = error;
    return parsed;
}

// Fills inputs from the file and returns true, or sets a message that starts with the option's
// name and returns false. A path that is missing or is a folder is refused before any reading.
bool readSettingsFile(const QString &path, RunInputs &inputs, QString &error)
{
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("--settings: no settings file at %1").arg(path);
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

} // namespace

ParsedRunCommand parseRunCommand(const QStringList &arguments)
{
    const Parser parser(arguments);
    // A command line that does not parse is an error even when --help is in it.
    if (!parser.ok())
        return failed(parser.errorText());
    // Help is answered before any other check, so `run --help` needs no LIBRARY.
    if (parser.isSet("help")) {
        ParsedRunCommand parsed;
        parsed.help = true;
        return parsed;
    }

    RunOptions options;
    QString error;
    RunInputs &inputs = options.inputs;
    // The file goes in first, because the readInt and readText calls further down overwrite only
    // what was given on the command line.
    if (parser.isSet("settings") && !readSettingsFile(parser.value("settings"), inputs, error))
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
    if (options.inProcess && options.builtIn)
        return failed(QStringLiteral("--built-in runs in this process already; --in-process is for a LIBRARY"));
    if (!options.builtIn) {
        // A LIBRARY on the command line wins over the one named in the settings file. With
        // --built-in this step is skipped and library stays empty, even if the file names one.
        options.library = positional.isEmpty() ? inputs.fnMyDLLFN : positional.first();
        if (options.library.isEmpty())
            return failed(parser.isSet("settings")
                              ? QStringLiteral("no LIBRARY given and the settings file names none")
                              : QStringLiteral("no LIBRARY given (or --built-in); see itembench run --help"));
    }

    // The chain stops at the first option that fails, so error holds that option's message.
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
        // lessonStart stays unset when the option is absent, which stands for the moment of each
        // run.
        options.lessonStart = parseLessonStart(parser.value("lesson-start"), &error);
        if (!options.lessonStart)
            return failed(QStringLiteral("--lesson-start: %1").arg(error));
    }

    options.answerName = parser.isSet("answer") ? parser.value("answer") : QStringLiteral("ok");
    bool knownAnswer = false;
    // The match is exact and case-sensitive: "OK" is refused.
    for (const auto &known : kAnswers) {
        if (options.answerName == QLatin1String(known.name)) {
            options.answer = known.answer;
            knownAnswer = true;
        }
    }
    if (!knownAnswer)
        return failed(QStringLiteral("--answer: '%1' is not one of ok, dont-know, leave, close, wait")
                          .arg(options.answerName));

    // The host timings start from the defaults in RunOptions, so these are written back unchanged
    // when their options are absent.
    std::int32_t answerAfter = 0, repeat = 1, heartbeat = options.heartbeatMs,
                 notResponding = options.notRespondingMs;
    if (!parser.readInt("answer-after", answerAfter, error, 0) || !parser.readInt("repeat", repeat, error, 1)
        || !parser.readInt("heartbeat-ms", heartbeat, error, 1)
        || !parser.readInt("not-responding-ms", notResponding, error, 1))
        return failed(error);
    // The minimum of 0 passed to readInt keeps this conversion to unsigned from wrapping.
    options.answerAfterMs = std::uint32_t(answerAfter);
    options.repeat = repeat;
    // Kept apart from the count, because --repeat 1 has to differ from no --repeat at all.
    options.repeatGiven = parser.isSet("repeat");
    options.heartbeatMs = heartbeat;
    options.notRespondingMs = notResponding;

    if (parser.isSet("timeout")) {
        bool ok = false;
        const double seconds = parser.value("timeout").trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e9)
            return failed(QStringLiteral("--timeout: '%1' is not a number of seconds above 0")
                              .arg(parser.value("timeout")));
        // 1.5 becomes 1500. A tiny value such as 0.0001 rounds to 0, which would mean no limit, so
        // it is raised to 1 ms.
        options.timeoutMs = std::max<qint64>(1, std::llround(seconds * 1000));
    }
    // Without any limit nothing would ever end the window.
    if (options.answer == IHP_ANSWER_WAIT && inputs.SecondsTO <= 0 && inputs.iCurSecForTO <= 0
        && options.timeoutMs == 0)
        return failed(QStringLiteral("--answer wait with neither --seconds nor --lesson-seconds above 0 "
                                     "never ends; give --timeout SECONDS"));

    // Text is already the default in RunOptions, so only json has to set the field.
    const QString format = parser.isSet("format") ? parser.value("format") : QStringLiteral("text");
    if (format == QLatin1String("json"))
        options.format = RunOptions::Format::Json;
    else if (format != QLatin1String("text"))
        return failed(QStringLiteral("--format: '%1' is not text or json").arg(format));

    if (parser.isSet("junit")) {
        options.junitPath = parser.value("junit");
        // The folder is tested here, before any run starts. A bare "out.xml" resolves to the
        // current directory, while "missing/out.xml" is refused when that folder does not exist.
        const QFileInfo folder(QFileInfo(options.junitPath).absolutePath());
        if (options.junitPath.isEmpty() || !folder.isDir())
            return failed(QStringLiteral("--junit: no folder for %1").arg(options.junitPath));
        if (QFileInfo(options.junitPath).isDir())
            return failed(QStringLiteral("--junit: %1 is a folder").arg(options.junitPath));
    }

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
        if (spec.hidden)
            continue;
        const QString label = optionLabel(spec);
        text += QStringLiteral("  ") + label;
        // Help texts start at column 32: two spaces, then the label padded to 30. "--id N" has 6
        // characters and gets 24 spaces; a label of 30 or more goes on a line of its own, with the
        // text indented below it.
        text += label.size() < 30 ? QString(30 - label.size(), u' ') : QStringLiteral("\n") + QString(32, u' ');
        text += QString::fromUtf8(spec.help) + u'\n';
    }
    text += QStringLiteral("\nExit status:\n") + QString::fromUtf8(exitCodeHelp());
    return text;
}
