/*
 * Turns the command line of record into the options of a run by rewriting it as arguments for
 * parseRunCommand and then setting what a recording decides for itself. One pass sorts the
 * arguments: --output stays here, input options and plain arguments go on to runArguments, and an
 * unknown option ends the parse with an error. Only after run's parser has accepted the rest are
 * the answer mode, the limit and the output path settled. The result carries options, the help
 * flag or an error text.
 */
#include "RecordOptions.h"

#include "ExitCodes.h"
#include "OutputFile.h"
#include "item_host_protocol.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace {

// run's options that say what the item is given, and those of the run
// itself that a recording shares; all take a value.
constexpr std::array kInputOptions{
    "settings", "inputs-file", "id",           "test-type",   "text",         "image",
    "sound",    "movie",       "answers-type", "weight",      "seconds",      "script",
    "code-page", "lesson-seconds", "lesson-type", "lesson-start", "timeout",
};

// The match is exact and case-sensitive. It is the gate that keeps options of run such as --step
// from reaching parseRunCommand through record.
bool isInputOption(const QString &name)
{
    return std::any_of(kInputOptions.begin(), kInputOptions.end(),
                       [&](const char *option) { return name == QLatin1String(option); });
}

// Leaves options unset and help false, which is how a caller tells an error from the other two
// results.
ParsedRecordCommand failed(const QString &error)
{
    ParsedRecordCommand parsed;
    parsed.error = error;
    return parsed;
}

} // namespace

ParsedRecordCommand parseRecordCommand(const QStringList &arguments)
{
    RecordOptions options;
    QStringList runArguments;
    bool verbose = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Arguments without two leading dashes, and a bare "--", are handed over untouched for
        // parseRunCommand to judge.
        if (!argument.startsWith(QLatin1String("--")) || argument == QLatin1String("--")) {
            runArguments << argument;
            continue;
        }
        // Only the first '=' splits. For "--text=a=b" it is at 6, so the name is mid(2, 4),
        // "text", and the value is mid(7), "a=b". Without an '=' the length -1 takes everything
        // after the dashes.
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        // Help ends the parse at once, so mistakes further along the line go unreported; one
        // before it has already returned its error.
        if (name == QLatin1String("help")) {
            ParsedRecordCommand parsed;
            parsed.help = true;
            return parsed;
        }
        // The one forwarded option that takes no value here. It is passed on as typed, so
        // "--verbose=x" is left to parseRunCommand.
        if (name == QLatin1String("verbose")) {
            verbose = true;
            runArguments << argument;
            continue;
        }
        const bool output = name == QLatin1String("output");
        if (!output && !isInputOption(name))
            return failed(QStringLiteral("--%1 is not an option of record, which takes run's input options "
                                         "(--text, --seconds, --settings, ...); see itembench record --help")
                              .arg(name));
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, even with leading dashes;
            // "--text --help" sets the text to "--help". Advancing i keeps it from being read
            // again as an option.
            value = arguments.at(++i);
        } else {
            return failed(QStringLiteral("missing value after '--%1'").arg(name));
        }
        // A repeated --output keeps the last path. Other options are passed on as two arguments
        // however they were typed, so "--timeout=5" becomes "--timeout", "5" and the exact search
        // for "--timeout" further down finds it.
        if (output)
            options.outputPath = value;
        else
            runArguments << QStringLiteral("--") + name << value;
    }
    const ParsedRunCommand run = parseRunCommand(runArguments);
    if (!run.options)
        return failed(run.error);
    // The copy has to come before the assignments that follow, as it overwrites the whole of
    // options.run.
    options.run = *run.options;
    options.run.verbose = verbose;
    options.run.answer = IHP_ANSWER_RECORD;
    options.run.answerName = QStringLiteral("record");
    // A person answers: no limit of the command's own, unless one is given.
    if (!runArguments.contains(QStringLiteral("--timeout")))
        options.run.limit = RunLimit{RunLimit::Source::None, 0, 0};
    // Tested while parsing, so that a person does not answer a whole item only to learn that the
    // file cannot be written. An empty value, as from "--output=", skips the test and means
    // standard output.
    if (!options.outputPath.isEmpty()) {
        const QString problem = outputFileProblem(options.outputPath);
        if (!problem.isEmpty())
            return failed(QStringLiteral("--output: %1").arg(problem));
    }
    ParsedRecordCommand parsed;
    parsed.options = options;
    return parsed;
}

// The option list in this text is kept by hand: a change to kInputOptions needs the same change
// here. The exit codes are appended from exitCodeHelp() rather than repeated.
QString recordHelpText()
{
    return QStringLiteral(
               "Usage: itembench record LIBRARY [input options] [--output FILE.toml]\n"
               "\n"
               "Shows the item window of LIBRARY (a Linux Qt item module) on the display, for a\n"
               "person to answer, and writes what they did as an item test: the steps that do it\n"
               "again and, as expectations, what PrepareAndShowModal and the getters gave once the\n"
               "window ended. The file is ready for itembench test FILE.toml; its steps and\n"
               "expectations are what itembench run --step/--expect take.\n"
               "\n"
               "Watched: clicks on buttons, radio buttons and check boxes; what ends up typed in\n"
               "each field (one step per field edit); choices in combo and list boxes; Enter, Escape,\n"
               "function keys and shortcuts; closing the window through its frame. Each control is\n"
               "named as a person would name it and as run --step finds it: its text, its label,\n"
               "its placeholder, accessible name or object name. A control that was not there or not\n"
               "enabled when the step before it was taken is waited for (wait for \"...\" enabled);\n"
               "a person's pauses are no steps.\n"
               "\n"
               "Options:\n"
               "  --settings, --inputs-file, --id, --test-type, --text, --image, --sound, --movie,\n"
               "  --answers-type, --weight, --seconds, --script, --code-page, --lesson-seconds,\n"
               "  --lesson-type, --lesson-start\n"
               "                                the item's inputs, as for itembench run; those that differ\n"
               "                                from the design values go into the file's [inputs]\n"
               "  --timeout SECONDS              end a module call that runs longer (none by default)\n"
               "  --output FILE.toml             write the file there (module path relative to it)\n"
               "                                instead of standard output (relative to this folder)\n"
               "  --verbose                      trace the item host on standard error\n"
               "  --help                         show this help\n"
               "\n"
               "Needs a display: without DISPLAY or WAYLAND_DISPLAY it is a usage error (2). A module\n"
               "that shows no window has nothing to record (2). Windows modules cannot be recorded yet.\n"
               "\n"
               "Exit status:\n")
        + QString::fromUtf8(exitCodeHelp());
}
