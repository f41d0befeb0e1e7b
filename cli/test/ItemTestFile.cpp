/*
 * Reads a TOML test file into cases, each with the arguments that run takes for it.
 * readItemTestFile parses the file and gathers the top level's module, inputs and timeout as
 * defaults; readCase then lays a case's own keys over a copy of them and has parseRunCommand check
 * the outcome. The small readers return nothing on a wrong value and describe it in a Slip, with
 * its place. A slip at the top level fails the whole file, while one inside a case is kept in that
 * case, so the others can still be used.
 */
#include "ItemTestFile.h"

#include "RunOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <toml++/toml.h>

#include <map>

namespace {

// run's input options, as the file names them (without the dashes).
const QSet<QString> kInputKeys{
    QStringLiteral("id"),           QStringLiteral("test-type"),      QStringLiteral("text"),
    QStringLiteral("image"),        QStringLiteral("sound"),          QStringLiteral("movie"),
    QStringLiteral("answers-type"), QStringLiteral("weight"),         QStringLiteral("seconds"),
    QStringLiteral("script"),       QStringLiteral("code-page"),      QStringLiteral("lesson-seconds"),
    QStringLiteral("lesson-type"),  QStringLiteral("lesson-start"),
};
const QSet<QString> kTopKeys{QStringLiteral("module"), QStringLiteral("inputs"), QStringLiteral("timeout"),
                             QStringLiteral("case")};
const QSet<QString> kCaseKeys{QStringLiteral("name"),   QStringLiteral("module"), QStringLiteral("inputs"),
                              QStringLiteral("steps"),  QStringLiteral("expect"), QStringLiteral("timeout")};

// The length is passed along because a string_view need not end in a null character.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// "line:column" of a place in the file.
QString at(const toml::source_region &region)
{
    return QStringLiteral("%1:%2").arg(region.begin.line).arg(region.begin.column);
}

// A slip in the file, with the place it was found.
struct Slip {
    toml::source_region where;
    QString what;
};

using Inputs = std::map<QString, QString>; // ordered: the arguments come out the same every time

// Pads with zeros on the left: 7 becomes 07, or 007 with a width of 3. A longer number is not cut.
QString twoDigits(int value, int width = 2)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// An input's value as run's option takes it.
std::optional<QString> inputValue(const QString &key, const toml::node &node, Slip &slip)
{
    // Strings pass unchanged and integers in decimal; whether the value suits the option is left
    // to parseRunCommand. Floating-point numbers and booleans are refused.
    if (const auto *string = node.as_string())
        return text(string->get());
    if (const auto *integer = node.as_integer())
        return QString::number(integer->get());
    if (key == QLatin1String("lesson-start")) {
        // A TOML date and time may also come unquoted, but only without an offset, as the option's
        // text has no room for one.
        if (const auto *moment = node.as_date_time(); moment && !moment->get().offset) {
            const toml::date &d = moment->get().date;
            const toml::time &t = moment->get().time;
            // 2025-10-09T11:46:42.5 has 500000000 nanoseconds, which divided by 1000000 gives 500,
            // so the text ends in 42.500. Anything finer than a millisecond is cut off, not
            // rounded.
            return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                .arg(twoDigits(d.year, 4), twoDigits(d.month), twoDigits(d.day), twoDigits(t.hour),
                     twoDigits(t.minute), twoDigits(t.second), twoDigits(int(t.nanosecond / 1000000), 3));
        }
        slip = {node.source(), QStringLiteral("inputs.lesson-start: expected a local date and time such as "
                                              "\"2025-10-09T11:46:42.500\"")};
        return std::nullopt;
    }
    slip = {node.source(), QStringLiteral("inputs.%1: expected an integer or a string").arg(key)};
    return std::nullopt;
}

// The inputs of a table, over those given already.
bool readInputs(const toml::node &node, Inputs &inputs, Slip &slip)
{
    const toml::table *table = node.as_table();
    if (!table) {
        slip = {node.source(), QStringLiteral("inputs: expected a table of run's input options")};
        return false;
    }
    for (const auto &[key, value] : *table) {
        const QString name = text(key.str());
        if (!kInputKeys.contains(name)) {
            slip = {key.source(), QStringLiteral("inputs: unknown key '%1' (one of run's input options without "
                                                 "their dashes: id, test-type, text, image, sound, movie, "
                                                 "answers-type, weight, seconds, script, code-page, "
                                                 "lesson-seconds, lesson-type, lesson-start)")
                                      .arg(name)};
            return false;
        }
        const std::optional<QString> given = inputValue(name, value, slip);
        if (!given)
            return false;
        // Replaces a value of the same name and leaves the others, which is how a case overrides
        // one default and keeps the rest. After a failure inputs may be half changed, so the
        // callers drop it.
        inputs[name] = *given;
    }
    return true;
}

std::optional<QString> stringOf(const toml::node &node, const QString &key, Slip &slip)
{
    if (const auto *string = node.as_string())
        return text(string->get());
    slip = {node.source(), QStringLiteral("%1: expected a string").arg(key)};
    return std::nullopt;
}

std::optional<QString> timeoutOf(const toml::node &node, Slip &slip)
{
    if (const auto *integer = node.as_integer())
        return QString::number(integer->get());
    // 17 significant digits bring a double back exactly when it is parsed again; 0.1 is written as
    // 0.10000000000000001.
    if (const auto *number = node.as_floating_point())
        return QString::number(number->get(), 'g', 17);
    // "none" is the only string accepted; a number in quotes is refused.
    if (const auto *string = node.as_string(); string && string->get() == "none")
        return QStringLiteral("none");
    slip = {node.source(), QStringLiteral("timeout: expected seconds or \"none\"")};
    return std::nullopt;
}

// One element that is not a string refuses the whole array, and the slip then points at that
// element. An empty array is valid and gives an empty list.
std::optional<QStringList> stringsOf(const toml::node &node, const QString &key, Slip &slip)
{
    const toml::array *array = node.as_array();
    if (!array) {
        slip = {node.source(), QStringLiteral("%1: expected an array of strings").arg(key)};
        return std::nullopt;
    }
    QStringList strings;
    for (const toml::node &element : *array) {
        const std::optional<QString> string = stringOf(element, key, slip);
        if (!string)
            return std::nullopt;
        strings << *string;
    }
    return strings;
}

// What the top level gives every case.
struct Defaults {
    // Unset means that the file gave no value, which for the module is an error only if the case
    // gives none either.
    std::optional<QString> module;
    Inputs inputs;
    std::optional<QString> timeout;
};

// run's message for an option, worded for the file: "--step 2 (...)" is
// "step 2 (...)", "--seconds: ..." is "inputs.seconds: ...".
QString fileWording(const QString &runError)
{
    if (!runError.startsWith(QLatin1String("--")))
        return runError;
    const QString rest = runError.mid(2);
    for (const QString &key : kInputKeys) {
        // The colon makes the whole key match, so that an option which merely begins like a key is
        // not taken for it.
        if (rest.startsWith(key + u':'))
            return QStringLiteral("inputs.") + rest;
    }
    // Drops the 7 characters of "expect " as well, so "--expect X" becomes "expectation X".
    if (rest.startsWith(QLatin1String("expect ")))
        return QStringLiteral("expectation ") + rest.mid(7);
    return rest;
}

// The case's arguments for run, or why it has none.
void readCase(const toml::table &table, const Defaults &defaults, const QDir &folder, const QString &path,
              ItemTestCase &testCase)
{
    // Copies, so that what one case overrides does not reach the next.
    std::optional<QString> module = defaults.module;
    Inputs inputs = defaults.inputs;
    std::optional<QString> timeout = defaults.timeout;
    QStringList expectations;
    Slip slip;
    // Moves the case's place from its first line, set by the caller, to the slip itself. Problems
    // set without this, such as a missing name, keep the first line.
    const auto refuse = [&](const Slip &why) {
        testCase.place = path + u':' + at(why.where);
        testCase.problem = why.what;
    };
    bool named = false;
    // The module first, so that a case refused for another slip still
    // names its module.
    if (const toml::node *given = table.get("module"); given && given->as_string())
        module = text(given->as_string()->get());
    // A relative path counts from the test file's folder, not the working directory: ../lib/x.so
    // in /a/tests gives /a/lib/x.so. The built-in module has no path, so testCase.module stays
    // empty for it.
    if (module && *module != QLatin1String("built-in"))
        testCase.module = QDir::cleanPath(folder.absoluteFilePath(*module));
    // toml++ keeps a table's keys sorted, so they come in alphabetical order, not as written. Of
    // several slips the first by key is the one told, and inputs are read before module.
    for (const auto &[key, value] : table) {
        const QString name = text(key.str());
        bool ok = true;
        if (name == QLatin1String("name")) {
            const std::optional<QString> given = stringOf(value, name, slip);
            ok = given.has_value();
            if (ok) {
                testCase.name = *given;
                // A name of nothing but spaces counts as none.
                named = !given->trimmed().isEmpty();
            }
        } else if (name == QLatin1String("module")) {
            module = stringOf(value, name, slip);
            ok = module.has_value();
        } else if (name == QLatin1String("inputs")) {
            // Over the defaults: with seconds = 30 at the top and seconds = 10 here, the case gets
            // --seconds 10 and keeps the other inputs from the top.
            ok = readInputs(value, inputs, slip);
        } else if (name == QLatin1String("steps")) {
            const std::optional<QStringList> steps = stringsOf(value, name, slip);
            ok = steps.has_value();
            testCase.steps = steps.value_or(QStringList());
        } else if (name == QLatin1String("expect")) {
            const std::optional<QStringList> given = stringsOf(value, name, slip);
            ok = given.has_value();
            expectations = given.value_or(QStringList());
        } else if (name == QLatin1String("timeout")) {
            timeout = timeoutOf(value, slip);
            ok = timeout.has_value();
        } else {
            slip = {key.source(), QStringLiteral("unknown key '%1' in a case (name, module, inputs, steps, expect, "
                                                 "timeout)")
                                      .arg(name)};
            ok = false;
        }
        if (!ok) {
            refuse(slip);
            return;
        }
    }
    // Checked after the loop, as only then is it known that no key gave a name.
    if (!named) {
        testCase.problem = QStringLiteral("the case has no name (name = \"...\")");
        return;
    }
    if (!module) {
        testCase.problem = QStringLiteral("no module: give module = \"...\" in the case or at the top of the file");
        return;
    }
    // Built in a fixed order: the module, the inputs by name, the steps and expectations as
    // written, then the timeout. Steps must keep their order, since they are carried out one after
    // another and numbered by it.
    QStringList arguments;
    if (*module == QLatin1String("built-in"))
        arguments << QStringLiteral("--built-in");
    else
        arguments << testCase.module;
    for (const auto &[key, value] : inputs)
        arguments << QStringLiteral("--") + key << value;
    for (const QString &step : testCase.steps)
        arguments << QStringLiteral("--step") << step;
    for (const QString &expectation : expectations)
        arguments << QStringLiteral("--expect") << expectation;
    if (timeout)
        arguments << QStringLiteral("--timeout") << *timeout;
    // Parsed as run parses it, so that a slip is told before any case runs.
    const ParsedRunCommand parsed = parseRunCommand(arguments);
    if (!parsed.options) {
        testCase.problem = fileWording(parsed.error);
        return;
    }
    // Set only once the arguments have parsed, so a case refused above has none.
    testCase.runArguments = arguments;
}

} // namespace

// Returns nothing, with error set, when the file cannot be read or its top level is wrong. A case
// with a slip is still returned, with problem saying why it cannot run, so callers must look at
// problem before they run it.
std::optional<ItemTestFile> readItemTestFile(const QString &path, QString *error,
                                             const std::optional<QString> &module)
{
    const QFileInfo info(path);
    QFile file(path);
    // A FIFO or a device could wait or run on for ever.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot read the test file: %2")
                     .arg(path, !info.exists()   ? QStringLiteral("no such file")
                                : !info.isFile() ? QStringLiteral("not a regular file")
                                                 : file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const std::string source = path.toStdString();
    toml::table root;
    try {
        // toml++ reports bad syntax by throwing; it is caught here and worded with path, line and
        // column like the other errors.
        root = toml::parse(std::string_view(bytes.constData(), size_t(bytes.size())), source);
    } catch (const toml::parse_error &failure) {
        *error = QStringLiteral("%1:%2: %3").arg(path, at(failure.source()), text(failure.description()));
        return std::nullopt;
    }

    const QDir folder = info.absoluteDir();
    Defaults defaults;
    Slip slip;
    // Sets the error and returns nullopt, so that a check can refuse the file in a single return.
    const auto refuse = [&](const Slip &why) {
        *error = QStringLiteral("%1:%2: %3").arg(path, at(why.where), why.what);
        return std::nullopt;
    };
    for (const auto &[key, value] : root) {
        const QString name = text(key.str());
        if (!kTopKeys.contains(name))
            return refuse({key.source(), QStringLiteral("unknown key '%1' (module, inputs, timeout, [[case]])").arg(name)});
        // The assignment inside the condition stores the default and tests it at once; an empty
        // optional means that slip was filled in.
        if (name == QLatin1String("module") && !(defaults.module = stringOf(value, name, slip)))
            return refuse(slip);
        if (name == QLatin1String("inputs") && !readInputs(value, defaults.inputs, slip))
            return refuse(slip);
        if (name == QLatin1String("timeout") && !(defaults.timeout = timeoutOf(value, slip)))
            return refuse(slip);
    }
    // After the loop, so that the caller's module wins over the one at the top of the file. A case
    // that names its own module still keeps that one, as readCase replaces the default.
    if (module)
        defaults.module = module;

    ItemTestFile tests;
    tests.path = path;
    const toml::node *cases = root.get("case");
    if (!cases)
        return refuse({root.source(), QStringLiteral("no cases: each case is a [[case]] table")});
    const toml::array *list = cases->as_array();
    // Past this check each element is a table, which the loop below needs, as it dereferences
    // as_table() without a test.
    if (!list || !list->is_array_of_tables())
        return refuse({cases->source(), QStringLiteral("case: expected [[case]] tables")});
    QSet<QString> names;
    for (const toml::node &node : *list) {
        ItemTestCase testCase;
        testCase.line = int(node.source().begin.line);
        testCase.place = QStringLiteral("%1:%2").arg(path).arg(testCase.line);
        readCase(*node.as_table(), defaults, folder, path, testCase);
        // A case's own problem is told before a repeated name. With two cases named a, the first
        // stays usable and the second is refused; it keeps its runArguments, so problem is what
        // tells that it must not run.
        if (testCase.problem.isEmpty() && names.contains(testCase.name))
            testCase.problem = QStringLiteral("another case before it has this name");
        // Names of refused cases are recorded too, so a later case cannot reuse one that was read.
        names.insert(testCase.name);
        tests.cases << testCase;
    }
    return tests;
}
