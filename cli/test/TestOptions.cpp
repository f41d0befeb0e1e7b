/*
 * Turns the arguments after `itembench test` into a checked TestOptions, a request for help or a
 * one-line error, and holds the help text. QCommandLineParser splits the arguments, then
 * parseTestCommand checks the options one after another and stops at the first problem. The
 * result's options are set at the very end, so a caller that finds them set has values that passed
 * the checks here. The number of jobs has to be settled before --show is looked at, since --show
 * judges it and then replaces it.
 */
#include "TestOptions.h"

#include "ExitCodes.h"
#include "OutputFile.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

// Leaves options unset and help false, which is how a caller tells a usage error from the other
// two outcomes.
ParsedTestCommand failed(const QString &error)
{
    ParsedTestCommand parsed;
    parsed.error = error;
    return parsed;
}

} // namespace

ParsedTestCommand parseTestCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    // These options take a value. The value name is what makes them do so: without it
    // QCommandLineOption is a plain flag, and the 4 of `--jobs 4` would be counted as a test file.
    for (const char *name : {"jobs", "shard", "format", "junit", "report", "module"}) {
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setValueName(QStringLiteral("VALUE"));
        parser.addOption(option);
    }
    parser.addOption(QCommandLineOption(QStringLiteral("verbose")));
    parser.addOption(QCommandLineOption(QStringLiteral("show")));
    parser.addOption(QCommandLineOption(QStringLiteral("help")));
    // parse() takes the first entry of its list for the program name and skips it, so one is put
    // in front; without it the first real argument would be lost. Unlike process(), it returns on
    // an error instead of ending the program.
    if (!parser.parse(QStringList{QStringLiteral("itembench test")} + arguments))
        return failed(parser.errorText());
    // Asked before the files are counted, so that --help works without a test file. An unknown
    // option next to --help is still an error, as parse() has failed by then.
    if (parser.isSet(QStringLiteral("help"))) {
        ParsedTestCommand parsed;
        parsed.help = true;
        return parsed;
    }
    TestOptions options;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return failed(files.isEmpty() ? QStringLiteral("no test file given; see itembench test --help")
                                      : QStringLiteral("one test file only, got %1").arg(files.size()));
    options.file = files.first();
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    if (parser.isSet(QStringLiteral("module"))) {
        // A relative path is taken from the working folder, not from the test file's folder.
        const QFileInfo module(parser.value(QStringLiteral("module")));
        // Told before any case runs: every case of the file would fail alike.
        if (module.filePath().isEmpty() || !module.isFile())
            return failed(QStringLiteral("--module: %1: %2")
                              .arg(module.filePath(), module.exists() ? QStringLiteral("not a file")
                                                                      : QStringLiteral("no such file")));
        // An empty module means that --module was not given, which is why an empty value is
        // refused above rather than stored.
        options.module = module.absoluteFilePath();
    }

    // The default when --jobs is not given, kept at 1 or more whatever the thread count reported.
    options.jobs = std::max(1, QThread::idealThreadCount());
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        options.jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        // ok is false for text such as "x"; "0" and "-2" do convert and are caught by the second
        // test.
        if (!ok || options.jobs < 1)
            return failed(QStringLiteral("--jobs takes a whole number above 0"));
    }
    // A person follows one window at a time.
    options.show = parser.isSet(QStringLiteral("show"));
    if (options.show) {
        // The default may well be above 1, so the count is held against the user only when --jobs
        // was given. With 8 processors, --show alone goes from 8 to 1, --show --jobs 4 is refused
        // and --show --jobs 1 passes.
        if (parser.isSet(QStringLiteral("jobs")) && options.jobs > 1)
            return failed(QStringLiteral("--show runs one case at a time for a person to follow: leave out --jobs "
                                         "or give --jobs 1"));
        options.jobs = 1;
    }
    if (parser.isSet(QStringLiteral("shard"))) {
        // Six digits at most keep both numbers within an int, so the conversions below cannot
        // overflow.
        static const QRegularExpression shard(QStringLiteral("^(\\d{1,6})/(\\d{1,6})$"));
        const QRegularExpressionMatch match = shard.match(parser.value(QStringLiteral("shard")));
        // Filled before the match is tested: without a match both captures are empty and convert
        // to 0, and the next test refuses them. "2/4" gives index 2 of count 4; "0/4" and "5/4"
        // match but are out of range. An index of 1 or more that is not above count also rules out
        // a count of 0.
        options.shard = {match.captured(1).toInt(), match.captured(2).toInt(), true};
        if (!match.hasMatch() || options.shard.index < 1 || options.shard.index > options.shard.count)
            return failed(QStringLiteral("--shard takes K/N, a part K of N parts with 1 <= K <= N (e.g. 2/4)"));
    }
    const QString format = parser.isSet(QStringLiteral("format")) ? parser.value(QStringLiteral("format"))
                                                                  : QStringLiteral("text");
    if (format != QLatin1String("text") && format != QLatin1String("json"))
        return failed(QStringLiteral("--format: '%1' is not text or json").arg(format));
    options.json = format == QLatin1String("json");
    if (parser.isSet(QStringLiteral("junit"))) {
        options.junitPath = parser.value(QStringLiteral("junit"));
        const QString problem = outputFileProblem(options.junitPath);
        if (!problem.isEmpty())
            return failed(QStringLiteral("--junit: %1").arg(problem));
    }
    if (parser.isSet(QStringLiteral("report"))) {
        options.reportDir = parser.value(QStringLiteral("report"));
        // Told before any case runs, as check tells it.
        if (options.reportDir.isEmpty())
            return failed(QStringLiteral("--report needs a folder"));
        // A folder that does not exist yet passes; what is refused is a path already taken by
        // something else.
        if (QFileInfo(options.reportDir).exists() && !QFileInfo(options.reportDir).isDir())
            return failed(QStringLiteral("--report: %1 is not a folder").arg(options.reportDir));
    }
    ParsedTestCommand parsed;
    parsed.options = options;
    return parsed;
}

// The option list is written by hand, so an option added to parseTestCommand needs its entry here
// too. The exit codes at the end come from exitCodeHelp().
QString testHelpText()
{
    return QStringLiteral(
               "Usage: itembench test FILE.toml [options]\n"
               "\n"
               "Runs the item tests of FILE.toml: each case is one `itembench run` of its module\n"
               "with its inputs, steps (--step) and expectations (--expect), in a host of its own.\n"
               "Paths in the file are relative to it. The file's keys are in docs/command-line.md.\n"
               "\n"
               "Options:\n"
               "  --module LIB        run the cases against LIB instead of the file's top-level module\n"
               "                      (relative to the working folder); a case with a module of its\n"
               "                      own keeps it\n"
               "  --jobs N            run at most N cases, and so item hosts, at a time (the processors)\n"
               "  --shard K/N         run only the K-th of N parts of the cases (every N-th case in the\n"
               "                      file's order), for one of N parallel CI jobs\n"
               "  --format text|json  a line per case and a total (text), or one JSON object\n"
               "  --junit FILE        also write a JUnit XML file with one test case per case\n"
               "  --report DIR        also write an HTML report with the pictures of each case's window\n"
               "  --show              take each case's steps on the display, slowed so that a person can\n"
               "                      follow them, one case at a time (with --jobs above 1 a usage error)\n"
               "  --verbose           trace the item hosts of every case on standard error\n"
               "  --help              show this help\n"
               "\n"
               "Exit status: 0 every case passed; 2 the test file is wrong (it does not parse, a case\n"
               "has an unknown key, a step or expectation that does not parse, a step that could not be\n"
               "taken), which wins over what the modules did; else that of the first case that failed,\n"
               "as `itembench run` gives it (3 not loadable, 4 entry points missing, 5 crashed, 6 hung,\n"
               "7 an expectation not met or another contract finding); 8 a report could not be written.\n"
               "\n"
               "Exit status of the commands:\n")
        + QString::fromUtf8(exitCodeHelp());
}
