/*
 * Turns the command line of `itembench check` into a CheckOptions, or into an exit status with the
 * text already printed. parseCheckOptions walks the arguments once and tests each value as it
 * meets it, then tests how they go together. Check names are only gathered during the walk and
 * resolved after it, so the order of --only, --memcheck and --skip does not matter.
 * keepModulesFromOutputs is a later step that needs the list of modules, and namesOneLibrary tells
 * the single-library mode from the one for several.
 */
#include "CheckOptions.h"

#include "ExitCodes.h"
#include "ConsoleOutput.h"
#include "OutputFile.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <limits>

namespace {

// In seconds; the parser turns it into 10000 ms. The help text writes the 10 out, so the two must
// change together.
constexpr double kDefaultTimeoutSeconds = 10;

// The checks, one a line with what each does, as the help and --list show them.
QString checkListText()
{
    QString checks;
    // The width -14 pads the name on its right: "memcheck" gets six blanks. A name of 14 letters
    // or more is not cut and would touch its summary.
    for (const CheckDefinition &check : allChecks())
        checks += QStringLiteral("  %1%2\n").arg(QLatin1String(check.name), -14).arg(QLatin1String(check.summary));
    return checks;
}

QString helpText()
{
    // Fills %1; the processor count then fills %2. The replacements run one after the other, so a
    // check's name or summary must not contain a percent sign followed by a digit, or the count
    // would land there.
    const QString checks = checkListText();
    return QStringLiteral(
               "Usage: itembench check LIBRARY [options]\n"
               "       itembench check --built-in [options]\n"
               "       itembench check LIBRARY|FOLDER ... [options]\n"
               "\n"
               "Checks whether an item module keeps the item module contract. Each check\n"
               "runs in item host processes of its own, so a crash or hang fails that check\n"
               "alone; independent checks run at the same time. Prints one line per check,\n"
               "\"name: passed|failed|not applicable \u2014 reason\", and a summary line.\n"
               "\n"
               "With several paths or a folder, checks every module named: a folder's ELF\n"
               "shared objects and PE DLLs, told by content, not by name. Prints one line\n"
               "per module, \"path: N passed, M failed, K not applicable\" (and each failed\n"
               "check below it) or why it could not be checked, then a total.\n"
               "\n"
               "Options:\n"
               "  --built-in          check the bench's own module (its plug-in libitem_module.so)\n"
               "  --recursive         search the folders' subfolders too; links to folders\n"
               "                      outside those named are not followed, and /proc, /sys\n"
               "                      and /dev are never searched\n"
               "  --follow-links      with --recursive, follow links out of the folders named\n"
               "  --shard K/N         check only the K-th of N parts of the modules (sorted by\n"
               "                      path), for one of N parallel CI jobs\n"
               "  --junit FILE        also write a JUnit XML file, one test case per check\n"
               "                      (one suite per module)\n"
               "  --format text|json  text lines (default) or one JSON object\n"
               "  --report DIR        also write an HTML report, DIR/index.html: for each\n"
               "                      ending the checks drove, the item window as shown and\n"
               "                      as it ended, and the report lines the module returned\n"
               "  --only NAME,...     run only these checks\n"
               "  --memcheck          also run the memcheck check (under valgrind; slow)\n"
               "  --skip NAME,...     leave these checks out\n"
               "  --timeout SECONDS   a call that runs longer counts as hung (default 10)\n"
               "  --jobs N            run at most N checks, and so item hosts, at a time across\n"
               "                      all modules (default: the number of processors, %2)\n"
               "  --seed S            draw the inputs check's random records from S (default: a\n"
               "                      fresh seed, printed in the report)\n"
               "  --inputs N          how many random records the inputs check tries (default 500)\n"
               "  --repeat N          run the chosen checks N times; a check that fails in\n"
               "                      any round fails (a flaky module shows up)\n"
               "  --verbose           trace each check's item hosts on standard error: their\n"
               "                      start, every frame both ways and every line the host or\n"
               "                      the module writes, with the check's name and the time\n"
               "  --list              list the checks and exit\n"
               "  -h, --help          show this help\n"
               "\n"
               "Checks:\n"
               "%1"
               "\n"
               "Exit status:\n"
               "  0  no check failed\n"
               "  1  a check failed; with several modules also: a module could not be\n"
               "     checked, or a path named none\n"
               "  2  usage error\n"
               "  3  the library is missing or cannot be loaded (one library named)\n"
               "  4  entry points are missing (one library named)\n"
               "  8  a report could not be written (standard output, --junit, --report) when\n"
               "     nothing above was found\n"
               "  128+N  stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP): the checks\n"
               "     that had not ended were stopped with their item hosts\n")
        .arg(checks)
        .arg(QThread::idealThreadCount());
}

// Resolves the values of --only or --skip to checks. A value may hold several names: "a, b" gives
// two because blanks are trimmed, and "a,,b" gives two as well because empty parts are dropped. A
// value of commas alone gives none and is no error here. Names given twice stay twice, which does
// no harm as the caller only asks whether a check is contained.
std::optional<QList<const CheckDefinition *>> checkList(const QStringList &values, QString *error)
{
    QList<const CheckDefinition *> checks;
    for (const QString &value : values) {
        for (const QString &name : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const CheckDefinition *check = findCheck(name.trimmed());
            // The first unknown name ends the lookup, and the message lists every valid name to
            // choose from.
            if (!check) {
                QStringList known;
                for (const CheckDefinition &definition : allChecks())
                    known << QLatin1String(definition.name);
                *error = QStringLiteral("unknown check '%1' (checks: %2)").arg(name.trimmed(), known.join(QStringLiteral(", ")));
                return std::nullopt;
            }
            checks << check;
        }
    }
    return checks;
}

// A --timeout past a day is no limit to speak of.
constexpr double kLongestTimeoutSeconds = 86400;
// The usage message for --repeat writes this number out, so change both together.
constexpr int kMostRepeats = 1000;

// Judges the form only, not the range: "99999999999" is a whole number here although no int holds
// it, while "1.5" and an empty text are not.
bool isWholeNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    return digits.match(text.trimmed()).hasMatch();
}

// Whether a whole number was given that is over the most taken, including
// one too long for an int at all.
bool isAboveMost(const QString &text, bool parsed, int value, int most)
{
    // A whole number that did not parse must have overflowed. With a most of 1000, "1001" parses
    // and is over it, and "99999999999" does not parse but has the right form, so both are too
    // large. "-99999999999" and "1.5" give false and get the option's general message. When most
    // is the largest int, only the overflow case can be true.
    return parsed ? value > most : isWholeNumber(text) && !text.trimmed().startsWith(u'-');
}

// The limit comes as text because it may carry a unit, as for --timeout, or exceed an int, as for
// --seed.
QString tooLarge(const QString &option, const QString &text, const QString &most)
{
    return QStringLiteral("%1: '%2' is too large (at most %3)").arg(option, text.trimmed(), most);
}

} // namespace

void printCheckError(const QString &message)
{
    writeErrorLine(QStringLiteral("itembench check: "), message);
}

bool keepModulesFromOutputs(const CheckOptions &options, const QStringList &modules)
{
    // The marks must be set before outputFileProblem is asked, so that a --junit path that names
    // one of the modules is caught. The parser has asked once already, but before the modules were
    // marked.
    for (const QString &module : modules)
        keepFromOutputs(module);
    const QString problem = options.junitPath.isEmpty() ? QString() : outputFileProblem(options.junitPath);
    if (problem.isEmpty())
        return true;
    printCheckError(QStringLiteral("--junit: %1 (see itembench check --help)").arg(problem));
    return false;
}

// The exit status is written only where nullopt is returned; on success the caller's variable is
// left as it was. Arguments are taken from left to right, so --help or --list ends the parse
// before a later mistake is seen, while a mistake before them wins.
std::optional<CheckOptions> parseCheckOptions(const QStringList &arguments, int *exitStatus)
{
    CheckOptions options;
    options.timeoutMs = qint64(kDefaultTimeoutSeconds * 1000);
    // Kept at 1 or more, so that some check can run whatever count the system reports.
    options.jobs = std::max(1, QThread::idealThreadCount());
    // Holds the --only values and also the name that --memcheck adds, which is why onlyGiven is
    // kept apart.
    QStringList only;
    QStringList skip;
    bool onlyGiven = false;
    bool memcheck = false;
    QStringList positional;
    // Prints the message, sets the status and yields nullopt, so that `return usage(...)` ends the
    // parse in one statement.
    auto usage = [&](const QString &message) -> std::optional<CheckOptions> {
        printCheckError(message + QStringLiteral(" (see itembench check --help)"));
        *exitStatus = ExitUsage;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. Whatever follows is taken, even if it looks like an option: "--only
        // --verbose" asks for a check named "--verbose". At the end of the line it returns false
        // and leaves the target untouched.
        auto value = [&](QString *out) {
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments.at(++i);
            return true;
        };
        // New for each argument, so after a missing value it is empty, isAboveMost says no, and
        // the option's general message is given.
        QString text;
        if (argument == QLatin1String("--list")) {
            writeOut(checkListText());
            *exitStatus = ExitOk;
            return std::nullopt;
        }
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            writeOut(helpText());
            *exitStatus = ExitOk;
            return std::nullopt;
        } else if (argument == QLatin1String("--built-in")) {
            options.builtIn = true;
        } else if (argument == QLatin1String("--recursive")) {
            options.recursive = true;
        } else if (argument == QLatin1String("--follow-links")) {
            options.followLinks = true;
        } else if (argument == QLatin1String("--shard")) {
            // At most six digits a side, so toInt cannot overflow. A missing value is matched as
            // an empty text and fails like a malformed one. "2/4" gives part 2 of 4; "0/4" and
            // "5/4" match the pattern but fail the range test.
            static const QRegularExpression shard(QStringLiteral("^(\\d{1,6})/(\\d{1,6})$"));
            const QRegularExpressionMatch match = shard.match(value(&text) ? text : QString());
            options.shard = {match.captured(1).toInt(), match.captured(2).toInt(), true};
            if (!match.hasMatch() || options.shard.index < 1 || options.shard.index > options.shard.count)
                return usage(QStringLiteral("--shard takes K/N, a part K of N parts with 1 <= K <= N (e.g. 2/4)"));
        } else if (argument == QLatin1String("--report")) {
            if (!value(&options.reportDir) || options.reportDir.isEmpty())
                return usage(QStringLiteral("--report needs a folder name"));
            // A folder that does not exist yet is accepted; only an existing path of another kind
            // is refused.
            if (QFileInfo(options.reportDir).exists() && !QFileInfo(options.reportDir).isDir())
                return usage(QStringLiteral("--report: %1 is not a folder").arg(options.reportDir));
        } else if (argument == QLatin1String("--pictures")) {
            // Hidden: a worker keeps pictures for the report.
            options.pictures = true;
        } else if (argument == QLatin1String("--junit")) {
            if (!value(&options.junitPath) || options.junitPath.isEmpty())
                return usage(QStringLiteral("--junit needs a file name"));
            // Asked this early so that a bad path is refused before any check runs.
            const QString problem = outputFileProblem(options.junitPath);
            if (!problem.isEmpty())
                return usage(QStringLiteral("--junit: %1").arg(problem));
        } else if (argument == QLatin1String("--format")) {
            if (!value(&text) || (text != QLatin1String("json") && text != QLatin1String("text")))
                return usage(QStringLiteral("--format takes text or json"));
            options.json = text == QLatin1String("json");
        } else if (argument == QLatin1String("--only")) {
            if (!value(&text))
                return usage(QStringLiteral("--only needs check names"));
            only << text;
            onlyGiven = true;
        } else if (argument == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (argument == QLatin1String("--memcheck")) {
            // Goes into the same list as the --only names but leaves onlyGiven alone, so
            // --memcheck by itself adds to the usual checks and does not replace them.
            only << QStringLiteral("memcheck");
            memcheck = true;
        } else if (argument == QLatin1String("--skip")) {
            if (!value(&text))
                return usage(QStringLiteral("--skip needs check names"));
            skip << text;
        } else if (argument == QLatin1String("--timeout")) {
            bool ok = false;
            // A missing value leaves ok false and so ends in the second message.
            const double seconds = value(&text) ? text.toDouble(&ok) : 0;
            if (ok && seconds > kLongestTimeoutSeconds)
                return usage(tooLarge(QStringLiteral("--timeout"), text, QStringLiteral("86400 seconds")));
            if (!ok || seconds <= 0)
                return usage(QStringLiteral("--timeout takes a number of seconds above 0"));
            // Cut to whole milliseconds, but never to 0: 2.5 gives 2500, and 0.0001 would give 0
            // and is raised to 1.
            options.timeoutMs = std::max<qint64>(1, qint64(seconds * 1000));
        } else if (argument == QLatin1String("--repeat")) {
            bool ok = false;
            options.repeat = value(&text) ? text.toInt(&ok) : 0;
            if (isAboveMost(text, ok, options.repeat, kMostRepeats))
                return usage(tooLarge(QStringLiteral("--repeat"), text, QString::number(kMostRepeats)));
            if (!ok || options.repeat < 1)
                return usage(QStringLiteral("--repeat takes a whole number from 1 to 1000"));
        } else if (argument == QLatin1String("--jobs")) {
            bool ok = false;
            // "3000000000" does not fit an int and is called too large; "0" and "-1" parse and are
            // refused by the lower limit.
            options.jobs = value(&text) ? text.toInt(&ok) : 0;
            if (isAboveMost(text, ok, options.jobs, std::numeric_limits<int>::max()))
                return usage(tooLarge(QStringLiteral("--jobs"), text, QString::number(std::numeric_limits<int>::max())));
            if (!ok || options.jobs < 1)
                return usage(QStringLiteral("--jobs takes a whole number above 0"));
        } else if (argument == QLatin1String("--seed")) {
            bool ok = false;
            // Parsed as 64 bits, which isAboveMost cannot take, so the overflow test is written
            // out: a whole number without a minus sign that fails to parse is too large.
            const std::uint64_t seed = value(&text) ? text.toULongLong(&ok) : 0;
            if (!ok && isWholeNumber(text) && !text.trimmed().startsWith(u'-'))
                return usage(tooLarge(QStringLiteral("--seed"), text,
                                      QString::number(std::numeric_limits<std::uint64_t>::max())));
            if (!ok)
                return usage(QStringLiteral("--seed takes a whole number from 0 up"));
            // Held as an optional, so --seed 0 counts as given and is not replaced by the fresh
            // seed drawn at the end.
            options.seed = seed;
        } else if (argument == QLatin1String("--inputs")) {
            bool ok = false;
            // Unlike --jobs and --repeat this takes 0. Negative numbers must be refused because -1
            // stands for "not given".
            options.randomInputs = value(&text) ? text.toInt(&ok) : 0;
            if (isAboveMost(text, ok, options.randomInputs, std::numeric_limits<int>::max()))
                return usage(tooLarge(QStringLiteral("--inputs"), text, QString::number(std::numeric_limits<int>::max())));
            if (!ok || options.randomInputs < 0)
                return usage(QStringLiteral("--inputs takes a whole number from 0 up"));
        } else if (argument == QLatin1String("--worker")) {
            // Hidden: the process that runs one check for the command.
            if (!value(&options.worker))
                return usage(QStringLiteral("--worker needs a check name"));
        } else if (argument == QLatin1String("--more-on-input")) {
            // Hidden: the worker then runs the checks named on its input.
            options.workerReadsMore = true;
        } else if (argument == QLatin1String("--")) {
            // Everything after "--" is a path, which lets a library's name begin with a dash.
            positional << arguments.mid(i + 1);
            break;
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return usage(QStringLiteral("unknown option %1").arg(argument));
        } else {
            // A lone "-" ends up here too, as a path and not as an unknown option.
            positional << argument;
        }
    }

    if (options.builtIn && !positional.isEmpty())
        return usage(QStringLiteral("give either LIBRARY or --built-in, not both"));
    if (!options.builtIn && positional.isEmpty())
        return usage(QStringLiteral("no library given"));
    // Also refuses --worker with --built-in, since that leaves no path: a worker is told its
    // library by path.
    if (!options.worker.isEmpty() && positional.size() != 1)
        return usage(QStringLiteral("a worker checks one library"));
    options.paths = positional;

    QString error;
    // Resolved even without --only, because --memcheck may have added its name.
    const auto onlyChecks = checkList(only, &error);
    if (!onlyChecks)
        return usage(error);
    const auto skipChecks = checkList(skip, &error);
    if (!skipChecks)
        return usage(error);
    // Going through allChecks keeps the checks in their fixed order and takes each once, however
    // the names were typed. The checks are compared by address and the pointers stay in the
    // options, so allChecks and findCheck must refer to the same lasting objects.
    for (const CheckDefinition &check : allChecks()) {
        // With --only, just the names gathered count, and memcheck is among them if --memcheck was
        // given. Without it, all checks run except those on request only, which need --memcheck
        // and their name in the list. --skip is applied afterwards and wins over both.
        const bool chosen = onlyGiven ? onlyChecks->contains(&check)
                                      : !check.onRequestOnly || (memcheck && onlyChecks->contains(&check));
        if (chosen && !skipChecks->contains(&check))
            options.checks << &check;
    }
    // Reached by naming the same check in --only and --skip, or by an --only value of commas
    // alone.
    if (options.checks.isEmpty())
        return usage(QStringLiteral("no check left to run"));
    // Noted with the inputs check, so that its records can be drawn again.
    if (!options.seed && options.worker.isEmpty())
        options.seed = QRandomGenerator::system()->generate();
    return options;
}

bool namesOneLibrary(const CheckOptions &options)
{
    // A path that does not exist is no folder and so counts as one library, which lets it be
    // reported as missing. A folder counts as several even if it holds one module, and so does a
    // single library with --shard, even 1/1.
    return options.builtIn
        || (options.paths.size() == 1 && !options.shard.given && !QFileInfo(options.paths.constFirst()).isDir());
}
