// `itembench check` of many modules at once: folders told by content, one
// line per module and a total, one JUnit suite and one JSON entry per
// module, shards that split the modules between CI jobs, the bound on host
// processes across modules, and paths that name nothing to check.
#include "CheckProcess.h"
#include "FifoWatchdog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of modules made for one test.
class ModuleFolder {
public:
    // QVERIFY records a failure for the running test when the temporary folder could not be made.
    ModuleFolder() { QVERIFY(dir_.isValid()); }

    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

    // Returns the full path of the copy. The name may hold subfolders, so "sub/deeper.so" also
    // makes "sub". A copy that fails is only a warning and the path is still returned, so the test
    // fails later, where it compares the report. QFile::copy does not overwrite, so a name can be
    // used once per folder.
    QString copy(const QString &source, const QString &name)
    {
        const QString target = dir_.filePath(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            qWarning("cannot copy %s to %s", qPrintable(source), qPrintable(target));
        return target;
    }

    // Makes missing parent folders as copy() does, and replaces a file of the same name. The local
    // QFile closes on return, so the bytes are on disk before a test starts the process that reads
    // them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString target = dir_.filePath(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning("cannot write %s", qPrintable(target));
        return target;
    }

    // The target comes first, then the name of the link. The target is stored as given, so a
    // relative one is resolved from the folder the link lies in: link("..", "sub/up") leads back
    // to the module folder itself.
    QString link(const QString &target, const QString &name)
    {
        const QString linkPath = dir_.filePath(name);
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        if (!QFile::link(target, linkPath))
            qWarning("cannot link %s", qPrintable(linkPath));
        return linkPath;
    }

private:
    // Deletes the folder and all its contents on destruction, so a ModuleFolder has to outlive the
    // process that checks it and the reading of any log kept in it.
    QTemporaryDir dir_;
};

// The first KiB of a real library: an ELF shared object by its header,
// which no loader can map.
QByteArray truncatedLibrary()
{
    QFile file(QStringLiteral(FIXTURE_PLUGIN_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // 1024 bytes keep the whole 64-byte ELF header, by which the file is told to be a shared
    // object, and cut off what the header refers to further on.
    return file.read(1024);
}

// A PE DLL for 64-bit ARM: a library by its headers that no host here loads.
QByteArray armDll()
{
    // The file is put together from a 64-byte DOS header, a 4-byte signature with the 20-byte COFF
    // header, and 512 zero bytes: 600 bytes in all.
    QByteArray bytes(64, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The field is a 32-bit little-endian offset. 64 fits its first byte, and the other three are
    // already zero.
    bytes[0x3c] = 64; // the PE header follows the DOS header
    QByteArray coff(24, '\0');
    // The length is given because the signature ends in two zero bytes; taken as a C string it
    // would stop after "PE".
    coff.replace(0, 4, QByteArrayView("PE\0\0", 4));
    // Little-endian, low byte first: 0x64 then 0xaa reads as 0xaa64, the number mixedFolder()
    // expects in the reason.
    coff[4] = char(0x64); // machine 0xAA64
    coff[5] = char(0xaa);
    // Characteristics start at 22, which is 4 bytes of signature plus 18 into the COFF header. The
    // two bytes read as 0x2002: 0x0002 for an executable image and 0x2000 for a DLL.
    coff[22] = char(0x02); // characteristics: executable image, DLL
    coff[23] = char(0x20);
    return bytes + coff + QByteArray(512, '\0');
}

// "path: ..." lines of the report, by path; indented lines go with the
// module above them.
QMap<QString, QString> moduleLines(const QString &out, const QString &folder)
{
    // The keys are paths relative to the folder. QMap keeps them sorted, so tests can compare
    // keys() with a list in sorted order, whatever order the report came in.
    QMap<QString, QString> lines;
    QString current;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Needs a module line before it: an indented line after anything else is not attached to a
        // module. The text is joined by a newline with its indent removed, which gives values such
        // as "0 passed, 1 failed, ...\nexports: failed ...".
        if (line.startsWith(QLatin1String("  ")) && !current.isEmpty()) {
            lines[current] += QLatin1Char('\n') + line.trimmed();
        } else if (line.startsWith(folder)) {
            // With the folder "/tmp/x", the line "/tmp/x/sub/a.so: 1 passed" gives the key
            // "sub/a.so": the part before the first ": ", less the folder and one slash.
            current = line.section(QStringLiteral(": "), 0, 0).mid(folder.size() + 1);
            // Takes everything from the second section to the end, so a further ": " inside a
            // reason stays in the value.
            lines.insert(current, line.section(QStringLiteral(": "), 1));
        } else {
            // A line of another kind, such as the total, closes the module above it, so that
            // indented lines after it are not added to that module.
            current.clear();
        }
    }
    return lines;
}

// readJUnit() fills this by position in braces, so the order of the fields must match that list.
// cases and failed are gathered from the elements inside the suite, while tests and failures are
// the counts the suite states in its own attributes.
struct JUnitSuiteRead {
    QString name;
    QString shard;
    QStringList cases;
    QStringList failed;
    int tests = 0;
    int failures = 0;
    QString report; // the module's HTML page
};

// Every suite of a JUnit file, as a CI tool reads it back.
QList<JUnitSuiteRead> readJUnit(const QString &path, QString *error)
{
    // Reads the file as a stream and adds to the last suite begun, so an element counts for the
    // testsuite most recently opened. *error is written only when something goes wrong; callers
    // pass an empty string and test whether it is still empty.
    QList<JUnitSuiteRead> suites;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return suites;
    }
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on malformed XML, so the loop ends there. The error is picked up
    // after it, and the suites read so far are still returned.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("testsuite")) {
            suites.append({attributes.value(QStringLiteral("name")).toString(), {}, {}, {},
                           attributes.value(QStringLiteral("tests")).toInt(),
                           attributes.value(QStringLiteral("failures")).toInt(), {}});
        } else if (xml.name() == QLatin1String("property") && !suites.isEmpty()
                   && attributes.value(QStringLiteral("name")) == QLatin1String("shard")) {
            // The isEmpty() test in each branch guards last(), which may not be called on an empty
            // list: a property outside any suite is passed over.
            suites.last().shard = attributes.value(QStringLiteral("value")).toString();
        } else if (xml.name() == QLatin1String("property") && !suites.isEmpty()
                   && attributes.value(QStringLiteral("name")) == QLatin1String("report")) {
            suites.last().report = attributes.value(QStringLiteral("value")).toString();
        } else if (xml.name() == QLatin1String("testcase") && !suites.isEmpty()) {
            suites.last().cases << attributes.value(QStringLiteral("name")).toString();
        } else if (xml.name() == QLatin1String("failure") && !suites.isEmpty()) {
            // A failure element sits inside its testcase, so the case read last is the one that
            // failed.
            suites.last().failed << suites.last().cases.last();
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return suites;
}

// Leaves *error alone on success. The object is empty when parsing fails, and also when the text
// is valid JSON but its top level is not an object, so callers look at values as well as at the
// error.
QJsonObject parseJson(const QString &text, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        *error = parseError.errorString();
    return document.object();
}

// Put in front of the other arguments by the two mixed-folder tests. Running just two checks keeps
// the totals small enough to add up by hand: a module that is checked contributes two outcomes.
const QStringList kTwoChecks{QStringLiteral("--only"), QStringLiteral("exports,texts")};

} // namespace

// The slots run the built itembench as a child process, through runCheck() or a QProcess, and
// judge it by its exit code, its output and the files it writes. Qt Test calls the private slots
// in the order declared; a slot ending in _data fills the table of rows for the slot it is named
// after. The exit codes expected here are 0 when nothing failed, 1 when a module failed or a named
// path gave nothing to check, 2 for wrong usage and 3 for a single named path that is no library
// file.
class TestCheckFolders : public QObject {
    Q_OBJECT

private slots:
    void mixedFolder();
    void mixedFolderJUnitAndJson();
    void shardsCoverEveryModuleOnce_data();
    void shardsCoverEveryModuleOnce();
    void jobsBoundHostsAcrossModules();
    void crashedWorkerEndsOnlyItsCheck();
    void checksShareHostsAsGoodAsFresh_data();
    void checksShareHostsAsGoodAsFresh();
    void subfoldersOnlyWhenRecursive();
    void badInput_data();
    void badInput();
    void unreadableFile();
    void namedPathsThatAreNoLibraryFiles_data();
    void namedPathsThatAreNoLibraryFiles();
    void linksAreFollowedOnlyWhenAsked();
    void madeUpHeaderSizesAreNotRead();
    void shardUsageErrors_data();
    void shardUsageErrors();
};

// Ten files go in and eight are reported. README.txt is neither a library by content nor named
// like one, and sub/deeper.so lies in a subfolder that is not searched without --recursive.
void TestCheckFolders::mixedFolder()
{
    ModuleFolder folder;
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("good.so"));
    // By content, not by name: a module without a library's name is one.
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("renamed.module"));
    folder.copy(QStringLiteral(FAULTY_NULL_TEXT), QStringLiteral("null-text.so"));
    folder.copy(QStringLiteral(FIXTURE_NO_RESULT_PATH), QStringLiteral("no-result.so"));
    folder.copy(QStringLiteral(FIXTURE_MISSPELT_PATH), QStringLiteral("misspelt.so"));
    folder.write(QStringLiteral("truncated.so"), truncatedLibrary());
    folder.write(QStringLiteral("arm64.dll"), armDll());
    // The same kind of content as README.txt, but under a library's name: this one has to be
    // reported as not checked instead of being passed over in silence.
    folder.write(QStringLiteral("notes.so"), "not a library\n");
    folder.write(QStringLiteral("README.txt"), "read me\n");
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("sub/deeper.so"));

    const CheckRun run = runCheck(kTwoChecks + QStringList{folder.path()});
    QVERIFY2(run.exitCode == 1, run.transcript());
    const QMap<QString, QString> lines = moduleLines(run.out, folder.path());
    // The whole list of keys is compared, so a module too many fails the test as surely as one
    // missing.
    QCOMPARE(lines.keys(), (QStringList{QStringLiteral("arm64.dll"), QStringLiteral("good.so"), QStringLiteral("misspelt.so"),
                                         QStringLiteral("no-result.so"), QStringLiteral("notes.so"),
                                         QStringLiteral("null-text.so"), QStringLiteral("renamed.module"),
                                         QStringLiteral("truncated.so")}));
    QCOMPARE(lines.value(QStringLiteral("good.so")), QStringLiteral("2 passed, 0 failed, 0 not applicable"));
    QCOMPARE(lines.value(QStringLiteral("renamed.module")), QStringLiteral("2 passed, 0 failed, 0 not applicable"));
    // A failed check is named under its module, with its reason.
    QVERIFY2(lines.value(QStringLiteral("null-text.so"))
                 .startsWith(QStringLiteral("1 passed, 1 failed, 0 not applicable\ntexts: failed \u2014 all 4 endings: GetMyQuestion returned a null pointer (GCC compiles")),
             run.transcript());
    // Without the entry point the texts check has nothing to call, so it counts as not applicable
    // and not as a second failure.
    QCOMPARE(lines.value(QStringLiteral("no-result.so")),
             QStringLiteral("0 passed, 1 failed, 1 not applicable\nexports: failed \u2014 missing or not code: GetMyResult"));
    // Why an entry point is missing is said where a CI log shows it.
    QCOMPARE(lines.value(QStringLiteral("misspelt.so")),
             QStringLiteral("0 passed, 1 failed, 1 not applicable\nexports: failed \u2014 missing or not code: GetMyCorrectAnswer\n"
                            "note: the library exports GetMyCorectAnswer: did you mean GetMyCorrectAnswer?"));
    // A file that is not checked has a reason in place of counts, and so adds nothing to the
    // totals of checks.
    QCOMPARE(lines.value(QStringLiteral("notes.so")), QStringLiteral("not checked \u2014 not an ELF or PE file"));
    QCOMPARE(lines.value(QStringLiteral("arm64.dll")),
             QStringLiteral("not checked \u2014 a Windows DLL for another machine (PE machine 0xaa64); this bench runs "
                            "x86-64 Linux libraries and 32- and 64-bit Windows DLLs"));
    // The loader itself breaks on a library cut short: each check fails.
    QVERIFY2(lines.value(QStringLiteral("truncated.so")).startsWith(QStringLiteral("0 passed, 2 failed, 0 not applicable\n")),
             run.transcript());
    // Modules passed: good.so and renamed.module. Checks passed: 2 + 2 + 1 from null-text.so = 5.
    // Failed: 1 each from null-text.so, no-result.so and misspelt.so, and 2 from truncated.so = 5.
    // Not applicable: 1 each from no-result.so and misspelt.so = 2. notes.so and arm64.dll count
    // as failed modules but have no checks.
    QCOMPARE(run.summary, QStringLiteral("8 modules: 2 passed, 6 failed; checks: 5 passed, 5 failed, 2 not applicable"));
    // Only the paths' problems go to standard error; here there are none.
    QCOMPARE(run.err, QString());
}

// One run writes the JSON, the JUnit file and the HTML report, and the three are then held against
// each other: as many suites as JSON modules, and as many links in the index.
void TestCheckFolders::mixedFolderJUnitAndJson()
{
    ModuleFolder folder;
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("a-good.so"));
    folder.copy(QStringLiteral(FAULTY_NULL_TEXT), QStringLiteral("b-null-text.so"));
    folder.write(QStringLiteral("c-arm64.dll"), armDll());
    folder.copy(QStringLiteral(FIXTURE_NO_RESULT_PATH), QStringLiteral("d-no-result.so"));
    // A Windows module among them, checked under Wine.
    folder.copy(QStringLiteral(WINDOWS_FIXTURE_DIR "/item_fixture_echo_64.dll"), QStringLiteral("e-echo.dll"));
    const bool withDll = true;
    // A folder apart from the modules, so that the files written by the run do not lie among those
    // it searches. The JUnit file and the report folder are side by side in it, which is what
    // makes the relative "report/..." paths below resolve.
    QTemporaryDir out;
    const QString junit = out.filePath(QStringLiteral("check.xml"));
    const QString report = out.filePath(QStringLiteral("report"));
    const CheckRun run = runCheck(kTwoChecks + QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                                                           QStringLiteral("--junit"), junit, QStringLiteral("--report"),
                                                           report, folder.path()},
                                  300000);
    QVERIFY2(run.exitCode == 1, run.transcript());

    QString error;
    const QJsonObject json = parseJson(run.out, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + QLatin1Char('\n') + run.transcript()));
    const QJsonArray modules = json.value(QStringLiteral("modules")).toArray();
    // The module that cannot be checked has its entry too: the list holds what was found, not just
    // what was run.
    QCOMPARE(modules.size(), withDll ? 5 : 4);
    // Keyed by bare file name, which works because the names in this folder differ and none lies
    // in a subfolder.
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue &module : modules)
        byName.insert(QFileInfo(module.toObject().value(QStringLiteral("path")).toString()).fileName(), module.toObject());
    QCOMPARE(byName.value(QStringLiteral("a-good.so")).value(QStringLiteral("status")).toString(), QStringLiteral("passed"));
    QCOMPARE(byName.value(QStringLiteral("a-good.so")).value(QStringLiteral("host")).toString(), QStringLiteral("linux"));
    QCOMPARE(byName.value(QStringLiteral("b-null-text.so")).value(QStringLiteral("failed")).toInt(), 1);
    // The default is true, so a missing "checked" key fails the comparison instead of passing for
    // false.
    QCOMPARE(byName.value(QStringLiteral("c-arm64.dll")).value(QStringLiteral("checked")).toBool(true), false);
    QCOMPARE(byName.value(QStringLiteral("d-no-result.so")).value(QStringLiteral("reason")).toString(),
             QStringLiteral("entry point missing: GetMyResult"));
    if (withDll) {
        const QJsonObject dll = byName.value(QStringLiteral("e-echo.dll"));
        QCOMPARE(dll.value(QStringLiteral("host")).toString(), QStringLiteral("windows-64"));
        QVERIFY2(dll.value(QStringLiteral("status")).toString() == QLatin1String("passed"), run.transcript());
    }
    // b-null-text.so, c-arm64.dll and d-no-result.so; a module that was not checked counts as
    // failed here as well.
    QCOMPARE(json.value(QStringLiteral("modulesFailed")).toInt(), 3);
    QCOMPARE(json.value(QStringLiteral("exitCode")).toInt(), 1);
    // The key itself has to be there with the value null. A missing key would read as undefined,
    // for which isNull() is false.
    QVERIFY(json.value(QStringLiteral("shard")).isNull());

    // error can be used again because it was found empty after the JSON was parsed, and
    // readJUnit() writes to it only on failure.
    const QList<JUnitSuiteRead> suites = readJUnit(junit, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(suites.size(), modules.size());
    QMap<QString, JUnitSuiteRead> suiteOf;
    for (const JUnitSuiteRead &suite : suites)
        suiteOf.insert(QFileInfo(suite.name).fileName(), suite);
    QCOMPARE(suiteOf.value(QStringLiteral("a-good.so")).cases, (QStringList{QStringLiteral("exports"), QStringLiteral("texts")}));
    QCOMPARE(suiteOf.value(QStringLiteral("a-good.so")).failures, 0);
    QCOMPARE(suiteOf.value(QStringLiteral("b-null-text.so")).failed, QStringList{QStringLiteral("texts")});
    // A module that cannot be checked gets one failed case named "load", so a tool that reads only
    // JUnit still sees the failure.
    QCOMPARE(suiteOf.value(QStringLiteral("c-arm64.dll")).failed, QStringList{QStringLiteral("load")});
    QCOMPARE(suiteOf.value(QStringLiteral("d-no-result.so")).failed, QStringList{QStringLiteral("exports")});
    if (withDll)
        QCOMPARE(suiteOf.value(QStringLiteral("e-echo.dll")).failures, 0);
    // Each suite names its module's page, so a CI job can show it beside
    // the failure: relative to the JUnit file, as the job's artifacts keep them.
    for (const JUnitSuiteRead &suite : suites) {
        QVERIFY2(suite.report.startsWith(QStringLiteral("report/")), qPrintable(suite.name + u' ' + suite.report));
        // Resolved against the folder of the JUnit file, the way a reader of that file would
        // follow the path.
        QFile page(out.filePath(suite.report));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(suite.report));
        // The name is escaped before the search because the page holds it as HTML, where a
        // character such as "&" is written differently.
        QVERIFY2(QString::fromUtf8(page.readAll()).contains(QFileInfo(suite.name).fileName().toHtmlEscaped()),
                 qPrintable(suite.report));
    }

    // The report's index links every module's own page.
    QFile index(report + QStringLiteral("/index.html"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(index.readAll());
    // Picks out the value of every href in the page. As all of them are counted, the index may
    // link to the modules' pages and to nothing else.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    int links = 0;
    for (const QRegularExpressionMatch &match : link.globalMatch(html)) {
        QVERIFY2(QFile::exists(report + QLatin1Char('/') + match.captured(1)), qPrintable(match.captured(1)));
        ++links;
    }
    // Five modules, so five links; one left out or doubled shows here even though each target
    // exists.
    QCOMPARE(links, modules.size());
}

void TestCheckFolders::shardsCoverEveryModuleOnce_data()
{
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("shards");
    // Seven does not divide by three, so the shards have to differ in size.
    QTest::newRow("7 modules in 3 shards") << 7 << 3;
    // More shards than modules: at least two shards are empty, and they still have to exit with 0
    // and write JSON and JUnit files that can be read.
    QTest::newRow("2 modules in 4 shards") << 2 << 4;
}

// Runs every shard in turn, gathers the suite names from their JUnit files and compares the sum
// with the files made. At the end the first shard is run once more to see that the split does not
// change between runs.
void TestCheckFolders::shardsCoverEveryModuleOnce()
{
    QFETCH(int, modules);
    QFETCH(int, shards);
    ModuleFolder folder;
    QStringList expected;
    // The numbers come out of order but without repeats: for 7 modules, i * 3 % 7 gives 0, 3, 6,
    // 2, 5, 1, 4. The files are therefore not made in the order of their names.
    for (int i = 0; i < modules; ++i) {
        // Names that sort differently by byte and by number.
        const QString name = QStringLiteral("m%1.so").arg(i * 3 % modules);
        // Every second module goes into "sub", so the split has to cover modules found in a
        // subfolder too; the runs pass --recursive for that.
        folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), i % 2 ? QStringLiteral("sub/") + name : name);
        expected << folder.path() + (i % 2 ? QStringLiteral("/sub/") : QStringLiteral("/")) + name;
    }
    QTemporaryDir out;
    QStringList seen;
    QStringList firstRun;
    for (int shard = 1; shard <= shards; ++shard) {
        const QString shardText = QStringLiteral("%1/%2").arg(shard).arg(shards);
        const QString junit = out.filePath(QStringLiteral("shard-%1.xml").arg(shard));
        const QStringList arguments{QStringLiteral("--only"), QStringLiteral("exports"), QStringLiteral("--recursive"),
                                    QStringLiteral("--shard"), shardText, QStringLiteral("--junit"), junit,
                                    QStringLiteral("--format"), QStringLiteral("json"), folder.path()};
        const CheckRun run = runCheck(arguments);
        QVERIFY2(run.exitCode == 0, run.transcript());
        QString error;
        const QJsonObject json = parseJson(run.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QJsonObject shardObject = json.value(QStringLiteral("shard")).toObject();
        QCOMPARE(shardObject.value(QStringLiteral("index")).toInt(), shard);
        QCOMPARE(shardObject.value(QStringLiteral("count")).toInt(), shards);
        // The number found before the split, so it is the same in every shard: 7 in each of the
        // three, whatever the shard's own share is.
        QCOMPARE(shardObject.value(QStringLiteral("modulesInAllShards")).toInt(), modules);
        QStringList inJson;
        for (const QJsonValue &module : json.value(QStringLiteral("modules")).toArray())
            inJson << module.toObject().value(QStringLiteral("path")).toString();

        // The JUnit files of all shards merged, as a CI step gathers them.
        const QList<JUnitSuiteRead> suites = readJUnit(junit, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList inJUnit;
        for (const JUnitSuiteRead &suite : suites) {
            // The suite carries the shard as text, "2/3" for example, so that merged files still
            // tell which job a module was checked in.
            QCOMPARE(suite.shard, shardText);
            QCOMPARE(suite.cases, QStringList{QStringLiteral("exports")});
            inJUnit << suite.name;
        }
        // Compared as lists, so both outputs must name the same modules in the same order.
        QCOMPARE(inJUnit, inJson);
        seen << inJUnit;
        // Kept for the repeated run of shard 1 below.
        if (shard == 1)
            firstRun = inJUnit;
    }
    // Both sides are sorted because only the sum of the shards matters here, not which module went
    // to which shard.
    QCOMPARE(sortedNames(seen), sortedNames(expected));
    // A module checked in two shards would appear twice in the list but once in the set.
    QCOMPARE(QSet<QString>(seen.cbegin(), seen.cend()).size(), seen.size());
    // The same command gives the same split again.
    const CheckRun again = runCheck({QStringLiteral("--only"), QStringLiteral("exports"), QStringLiteral("--recursive"),
                                     QStringLiteral("--shard"), QStringLiteral("1/%1").arg(shards),
                                     QStringLiteral("--format"), QStringLiteral("json"), folder.path()});
    QStringList againPaths;
    for (const QJsonValue &module : QJsonDocument::fromJson(again.out.toUtf8()).object().value(QStringLiteral("modules")).toArray())
        againPaths << module.toObject().value(QStringLiteral("path")).toString();
    // Compared unsorted: the repeated run has to give the same modules in the same order.
    QCOMPARE(againPaths, firstRun);
}

// The fixture writes a line to a shared log when it is loaded and another when it is unloaded.
// Reading the log from top to bottom gives the number loaded at any moment, and its highest value
// must not pass the two jobs allowed.
void TestCheckFolders::jobsBoundHostsAcrossModules()
{
    // Each module stays a while in its load, so that hosts of different
    // modules overlap unless the bound holds them back.
    ModuleFolder folder;
    for (int i = 0; i < 6; ++i)
        folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("m%1.so").arg(i));
    const QString log = folder.filePath(QStringLiteral("calls.log"));
    QProcess process;
    // Starts from the test's own environment, so the child keeps PATH and the rest, and adds the
    // fixture's two variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_CALL_LOG"), log);
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_LOAD_HOLD_MS"), QStringLiteral("300"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ITEMBENCH_PATH), {QStringLiteral("check"), QStringLiteral("--only"), QStringLiteral("start-date"),
                                                   QStringLiteral("--jobs"), QStringLiteral("2"), folder.path()});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAll().constData());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    int loaded = 0;
    int most = 0;
    int loads = 0;
    // The piece after the last newline is empty and matches neither branch.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("load ")) {
            // The count goes up before it is compared, so the new load is included. For load,
            // load, unload, load the count runs 1, 2, 1, 2 and the highest value is 2.
            most = std::max(most, ++loaded);
            ++loads;
        } else if (line == "unload") {
            --loaded;
        }
    }
    // At least one load for each of the six modules. Without this an empty log would pass the next
    // line with a highest value of 0.
    QVERIFY2(loads >= 6, qPrintable(QString::number(loads)));
    QVERIFY2(most <= 2, qPrintable(QStringLiteral("%1 modules were loaded at once").arg(most)));
}

void TestCheckFolders::crashedWorkerEndsOnlyItsCheck()
{
    // The middle module crashes the process that checks it during the
    // start-date check; its other checks and the other modules are judged
    // as if nothing had happened.
    ModuleFolder folder;
    folder.copy(QStringLiteral(ITEM_MODULE_PLUGIN_PATH), QStringLiteral("a-good.so"));
    folder.copy(QStringLiteral(FAULTY_ENDS_CHECKER), QStringLiteral("b-ends-checker.so"));
    folder.copy(QStringLiteral(ITEM_MODULE_PLUGIN_PATH), QStringLiteral("c-good.so"));
    // The faulty module writes here which process checked it; the number of different processes is
    // counted at the end.
    const QString log = folder.filePath(QStringLiteral("checkers.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAULTY_CHECKER_LOG"), log);
    // With one job the checks run one after another, so a second process in the log can only come
    // from the crash and not from work done side by side. start-date stands third of four, which
    // leaves checks on both sides of the crash.
    const CheckRun run = runCheck({QStringLiteral("--only"), QStringLiteral("answers,texts,start-date,processes"),
                                   QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--format"),
                                   QStringLiteral("json"), folder.path()},
                                  180000, environment);
    QVERIFY2(run.exitCode == 1, run.transcript());
    QString error;
    const QJsonObject json = parseJson(run.out, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + QLatin1Char('\n') + run.transcript()));
    // File name of the module, then name of the check, then the check's JSON object.
    QMap<QString, QMap<QString, QJsonObject>> checksOf;
    for (const QJsonValue &module : json.value(QStringLiteral("modules")).toArray()) {
        const QString name = QFileInfo(module.toObject().value(QStringLiteral("path")).toString()).fileName();
        for (const QJsonValue &check : module.toObject().value(QStringLiteral("checks")).toArray())
            checksOf[name].insert(check.toObject().value(QStringLiteral("name")).toString(), check.toObject());
    }
    const QStringList names{QStringLiteral("answers"), QStringLiteral("texts"), QStringLiteral("start-date"),
                            QStringLiteral("processes")};
    for (const QString &module : {QStringLiteral("a-good.so"), QStringLiteral("b-ends-checker.so"), QStringLiteral("c-good.so")}) {
        // The map's keys come sorted, so the expected names are sorted too. This also shows that
        // no check is missing after the crash.
        QCOMPARE(checksOf.value(module).keys(), sortedNames(names));
        // Three modules with four checks make twelve outcomes, of which just one, start-date of
        // b-ends-checker.so, has to be failed.
        for (const QString &check : names) {
            const QJsonObject outcome = checksOf.value(module).value(check);
            const bool crashes = module.startsWith(u'b') && check == QLatin1String("start-date");
            QVERIFY2(outcome.value(QStringLiteral("status")).toString()
                         == (crashes ? QLatin1String("failed") : QLatin1String("passed")),
                     qPrintable(module + u' ' + check + u' ' + outcome.value(QStringLiteral("reason")).toString()));
            if (crashes)
                QCOMPARE(outcome.value(QStringLiteral("reason")).toString(),
                         QStringLiteral("the check's own process ended without a result (crashed)"));
        }
    }

    // The module's checks before the crash went through one process; the
    // check after it, through a new one.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first word of a log line stands for the checking process. A set counts it once, however
    // many lines that process caused.
    QSet<QByteArray> checkers;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            checkers.insert(line.split(' ').constFirst());
    }
    QCOMPARE(checkers.size(), 2);
}

void TestCheckFolders::checksShareHostsAsGoodAsFresh_data()
{
    // The hosts column is the number of different hosts the log must show; the number of checking
    // processes is 1 in every row.
    QTest::addColumn<QString>("checks");
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("hosts");
    // Three checks of one module, all answered from a single host.
    QTest::newRow("sharing") << QStringLiteral("exports,answers,texts") << 1 << 1;
    // What a module leaves running shows only when its host ends.
    QTest::newRow("processes has its own") << QStringLiteral("exports,texts,processes") << 1 << 2;
    // One worker goes through every module, each in hosts of its own, so
    // that no module's verdict rests on what another left in a host.
    QTest::newRow("modules share the worker only") << QStringLiteral("exports,answers,texts") << 3 << 3;
}

// Uses the module that crashes its checker in the start-date check, but leaves that check out, so
// everything passes and the module serves for its log. A line holds the checking process first and
// the host second, and the different values of each are counted.
void TestCheckFolders::checksShareHostsAsGoodAsFresh()
{
    QFETCH(QString, checks);
    QFETCH(int, modules);
    QFETCH(int, hosts);
    ModuleFolder folder;
    QString checked;
    // The modules go into a subfolder of their own, because with several of them that folder is
    // what gets checked, and the log is kept outside it.
    for (int i = 0; i < modules; ++i)
        checked = folder.copy(QStringLiteral(FAULTY_ENDS_CHECKER), QStringLiteral("modules/m%1.so").arg(i));
    // With one module the file itself is named on the command line; with more, the folder that
    // holds them.
    if (modules > 1)
        checked = QFileInfo(checked).absolutePath();
    const QString log = folder.filePath(QStringLiteral("checkers.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAULTY_CHECKER_LOG"), log);
    const CheckRun run = runCheck({QStringLiteral("--only"), checks, QStringLiteral("--jobs"), QStringLiteral("1"), checked},
                                  120000, environment);
    QVERIFY2(run.exitCode == 0, run.transcript());
    // A single file is judged by the names of its passed checks, several by the total line. arg()
    // replaces both places marked %1, which gives "3 modules: 3 passed".
    if (modules == 1)
        QCOMPARE(run.checksWith(QStringLiteral("passed")), sortedNames(checks.split(QLatin1Char(','))));
    else
        QVERIFY2(run.out.contains(QStringLiteral("%1 modules: %1 passed").arg(modules)), run.transcript());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSet<QByteArray> checkers;
    QSet<QByteArray> hostPids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        checkers.insert(line.split(' ').value(0));
        // value() gives an empty entry if the field is missing, where indexing the list would not
        // be allowed.
        hostPids.insert(line.split(' ').value(1));
    }
    // --jobs 1 allows one worker, and with no crash there is no reason to start another.
    QCOMPARE(checkers.size(), 1);
    QCOMPARE(hostPids.size(), hosts);
}

// Nothing but a subfolder lies at the top, so the flat run finds no module. That is a failure with
// exit code 1, and the message points to --recursive because there are subfolders to search.
void TestCheckFolders::subfoldersOnlyWhenRecursive()
{
    ModuleFolder folder;
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("a/one.so"));
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("a/b/two.so"));

    const CheckRun flat = runCheck({QStringLiteral("--only"), QStringLiteral("exports"), folder.path()});
    QVERIFY2(flat.exitCode == 1, flat.transcript());
    QCOMPARE(flat.err, QStringLiteral("itembench check: %1: no item module in this folder (no ELF shared object or PE DLL); "
                                      "it has subfolders: add --recursive\n").arg(folder.path()));

    const CheckRun deep = runCheck({QStringLiteral("--only"), QStringLiteral("exports"), QStringLiteral("--recursive"), folder.path()});
    QVERIFY2(deep.exitCode == 0, deep.transcript());
    // "a/b/two.so" comes first because the keys are sorted as text and "b" comes before "o".
    QCOMPARE(moduleLines(deep.out, folder.path()).keys(), (QStringList{QStringLiteral("a/b/two.so"), QStringLiteral("a/one.so")}));
    QCOMPARE(deep.summary, QStringLiteral("2 modules: 2 passed, 0 failed; checks: 2 passed, 0 failed, 0 not applicable"));
}

void TestCheckFolders::badInput_data()
{
    // A step is a word and its arguments, split at spaces: "mkdir name", "text name", "fifo name"
    // or "link target name".
    QTest::addColumn<QStringList>("setup"); // what to make beside one good module, good.so
    // Added to the command line after the folder, so options such as --recursive can stand here as
    // well as paths.
    QTest::addColumn<QStringList>("extraPaths"); // named after the folder; "@" is the folder
    QTest::addColumn<QString>("line");           // on standard error, "@" is the folder
    QTest::addColumn<int>("modulesChecked");
    // 1 when a path named on the command line gave nothing to check, 0 when something was merely
    // skipped or found twice.
    QTest::addColumn<int>("exitCode");
    QTest::newRow("folder with no module") << QStringList{QStringLiteral("mkdir empty"), QStringLiteral("text empty/notes.txt")}
                                           << QStringList{QStringLiteral("@/empty")}
                                           << QStringLiteral("@/empty: no item module in this folder (no ELF shared object or PE DLL)")
                                           << 1 << 1;
    QTest::newRow("no such path") << QStringList{} << QStringList{QStringLiteral("@/missing.so")}
                                  << QStringLiteral("@/missing.so: no such file or folder") << 1 << 1;
    // sub/up leads to the folder that holds sub. Followed, it would lead from sub/up to
    // sub/up/sub/up and so on without end.
    QTest::newRow("symlink loop") << QStringList{QStringLiteral("mkdir sub"), QStringLiteral("link .. sub/up")}
                                  << QStringList{QStringLiteral("--recursive")}
                                  << QStringLiteral("@/sub/up: a symbolic link back to @, not followed") << 1 << 0;
    // The link has a target relative to its own folder. Checking the module a second time would
    // count one file as two, so the result is a note on standard error and still exit code 0.
    QTest::newRow("same file by a link") << QStringList{QStringLiteral("link good.so other.so")} << QStringList{}
                                         << QStringLiteral("@/other.so: the same file as @/good.so, checked once") << 1 << 0;
    // The folder already brings in good.so, and "./" spells the same path differently; the message
    // shows it in its tidied form.
    QTest::newRow("same file named twice") << QStringList{} << QStringList{QStringLiteral("@/./good.so")}
                                           << QStringLiteral("@/good.so: named twice, checked once") << 1 << 0;
    QTest::newRow("a pipe named") << QStringList{QStringLiteral("fifo pipe")} << QStringList{QStringLiteral("@/pipe")}
                                  << QStringLiteral("@/pipe: a named pipe (FIFO), neither a regular file nor a folder") << 1 << 1;
    // Followed, the link would have the whole machine read.
    QTest::newRow("link out of the folder") << QStringList{QStringLiteral("link / sub/root")}
                                            << QStringList{QStringLiteral("--recursive")}
                                            << QStringLiteral("@/sub/root: a link to /, outside the folders named, not followed "
                                                              "(--follow-links follows it)")
                                            << 1 << 0;
    QTest::newRow("kernel's folder named") << QStringList{} << QStringList{QStringLiteral("/sys")}
                                           << QStringLiteral("/sys: a folder of the kernel's (/proc, /sys, /dev), never searched")
                                           << 1 << 1;
}

// Each row is one odd path or entry beside good.so. The run has to say exactly one line about it
// on standard error and still check good.so.
void TestCheckFolders::badInput()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, extraPaths);
    QFETCH(QString, line);
    QFETCH(int, modulesChecked);
    QFETCH(int, exitCode);
    ModuleFolder folder;
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("good.so"));
    // A pipe in the folder is passed over, never opened.
    QCOMPARE(::mkfifo(qPrintable(folder.filePath(QStringLiteral("waiting-pipe"))), 0600), 0);
    // Missing fields come out as empty strings, so a step with one argument can be taken apart the
    // same way as a link with two.
    for (const QString &step : setup) {
        const QString what = step.section(QLatin1Char(' '), 0, 0);
        const QString name = step.section(QLatin1Char(' '), 1, 1);
        if (what == QLatin1String("mkdir"))
            QVERIFY(QDir(folder.path()).mkpath(name));
        else if (what == QLatin1String("text"))
            folder.write(name, "text\n");
        else if (what == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(qPrintable(folder.filePath(name)), 0600), 0);
        else if (what == QLatin1String("link"))
            folder.link(name, step.section(QLatin1Char(' '), 2, 2));
    }
    QStringList arguments{QStringLiteral("--only"), QStringLiteral("exports"), folder.path()};
    // The loop variable is a copy because replace() changes the string it is called on.
    for (QString path : extraPaths)
        arguments << path.replace(QLatin1Char('@'), folder.path());
    const CheckRun run = runCheck(arguments);
    QVERIFY2(run.exitCode == exitCode, run.transcript());
    // All of standard error is compared, so the row's line has to be the only one; waiting-pipe,
    // which was not named, must not be mentioned.
    QCOMPARE(run.err, QStringLiteral("itembench check: ") + QString(line).replace(QLatin1Char('@'), folder.path()) + QLatin1Char('\n'));
    // The good module is checked all the same.
    QCOMPARE(moduleLines(run.out, folder.path()).value(QStringLiteral("good.so")), QStringLiteral("1 passed, 0 failed, 0 not applicable"));
    // Compared only up to "1 module", which leaves open how the rest of the line goes on.
    QVERIFY2(run.summary.startsWith(QStringLiteral("%1 module").arg(modulesChecked)), run.transcript());
}

void TestCheckFolders::unreadableFile()
{
    ModuleFolder folder;
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("good.so"));
    const QString locked = folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("locked.so"));
    // No permission bits at all, not even for the owner; an ordinary user then gets "Permission
    // denied" on opening the file.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // Root reads a file whatever its mode: then the check runs as nobody,
    // where nobody can reach the executable and the folder.
    QStringList command{QStringLiteral(ITEMBENCH_PATH)};
    // Asks for the effective user, which is the one that decides whether file modes are ignored.
    if (::geteuid() == 0) {
        // Mode 0755. QTemporaryDir makes its folder for the owner alone, so without this the other
        // user could not enter it, and good.so would go unchecked as well. locked.so keeps its
        // empty mode.
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(folder.path(), open));
        QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("good.so")), open));
        // The "--" ends runuser's own options, so what follows is taken as the command to run.
        command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + command;
        QProcess probe;
        // A run of --version first, to learn whether the other user can start the executable at
        // all. If it cannot, or runuser is not installed, the test is skipped, because a failure
        // would then say nothing about unreadable files.
        probe.start(command.first(), command.mid(1) + QStringList{QStringLiteral("--version")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("running as root, and nobody cannot run this itembench (its folder is closed to others): "
                  "no unreadable file to try");
    }
    QProcess process;
    // Without root the list holds only the executable, so mid(1) is empty and itembench is started
    // directly.
    process.start(command.first(), command.mid(1) + QStringList{QStringLiteral("check"), QStringLiteral("--only"),
                                                                QStringLiteral("exports"), folder.path()});
    QVERIFY(process.waitForFinished(120000));
    // Reading takes the output out of the process, so it is kept in a variable that serves both
    // the transcript and the comparison of lines.
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QByteArray transcript = (out + QString::fromUtf8(process.readAllStandardError())).toUtf8();
    QVERIFY2(process.exitCode() == 1, transcript.constData());
    const QMap<QString, QString> lines = moduleLines(out, folder.path());
    QCOMPARE(lines.value(QStringLiteral("good.so")), QStringLiteral("1 passed, 0 failed, 0 not applicable"));
    // The file that cannot be read is reported and makes the exit code 1; it is not left out as a
    // file of no interest would be.
    QCOMPARE(lines.value(QStringLiteral("locked.so")), QStringLiteral("not checked \u2014 cannot be read: Permission denied"));
}

void TestCheckFolders::namedPathsThatAreNoLibraryFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("what"); // made in a fresh folder: fifo, folder, kernel (a link to one of its files)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line"); // on standard error, "@" is the path named
    // The two commands word the same finding differently, "@ is a ..." for run and "@: a ..." for
    // check, so both are listed for each kind of path.
    QTest::newRow("run a pipe") << QStringLiteral("run") << QStringLiteral("fifo") << 3
                                << QStringLiteral("itembench run: @ is a named pipe (FIFO), not a library file");
    QTest::newRow("check a pipe") << QStringLiteral("check") << QStringLiteral("fifo") << 3
                                  << QStringLiteral("itembench check: @: a named pipe (FIFO), not a library file");
    QTest::newRow("run a device") << QStringLiteral("run") << QStringLiteral("/dev/null") << 3
                                  << QStringLiteral("itembench run: @ is a character device, not a library file");
    QTest::newRow("check a device") << QStringLiteral("check") << QStringLiteral("/dev/null") << 3
                                    << QStringLiteral("itembench check: @: a character device, not a library file");
    // A file of /proc says it is regular and empty, and some wait for ever.
    QTest::newRow("run a kernel's file") << QStringLiteral("run") << QStringLiteral("kernel") << 3
                                         << QStringLiteral("itembench run: cannot load @: a file of the kernel's (/proc, /sys), "
                                                           "not a library file");
    QTest::newRow("check a kernel's file") << QStringLiteral("check") << QStringLiteral("kernel") << 3
                                           << QStringLiteral("itembench check: @: a file of the kernel's (/proc, /sys), "
                                                             "not a library file");
    // Only for run, since a folder is a proper argument for check. It is wrong usage and so exits
    // with 2, where the other rows exit with 3.
    QTest::newRow("run a folder") << QStringLiteral("run") << QStringLiteral("folder") << 2
                                  << QStringLiteral("itembench run: @ is a folder; run takes one library file "
                                                    "(itembench check @ checks the modules in a folder)");
}

// Said at once, whatever waits behind the path.
void TestCheckFolders::namedPathsThatAreNoLibraryFiles()
{
    QFETCH(QString, command);
    QFETCH(QString, what);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    ModuleFolder folder;
    // A value that is not one of the words below is the path itself, as with /dev/null.
    QString path = what;
    if (what == QLatin1String("fifo")) {
        path = folder.filePath(QStringLiteral("module.so"));
        QCOMPARE(::mkfifo(qPrintable(path), 0600), 0);
    } else if (what == QLatin1String("kernel")) {
        // The link is named like a library and lies in an ordinary folder, so the kernel's file
        // can be recognised only by what the link leads to.
        path = folder.link(QStringLiteral("/proc/version"), QStringLiteral("module.so"));
    } else if (what == QLatin1String("folder")) {
        path = folder.filePath(QStringLiteral("modules"));
        QVERIFY(QDir().mkpath(path));
    }
    // Opening a pipe for reading waits until a writer opens it. The watchdog gets 20 seconds, well
    // within the 60 the process may take, so a run that hangs is told from one that is merely
    // slow. It is made after the pipe exists and before the process starts.
    std::optional<FifoWatchdog> watchdog;
    if (what == QLatin1String("fifo"))
        watchdog.emplace(path, std::chrono::seconds(20));
    QProcess process;
    process.start(QStringLiteral(ITEMBENCH_PATH), {command, path});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Looked at before the exit code: even a right answer does not count if the watchdog had to
    // step in.
    QVERIFY2(!watchdog || !watchdog->rescued(), qPrintable(err));
    QCOMPARE(process.exitCode(), exitCode);
    // check names the file by its absolute path; this one is absolute already.
    QCOMPARE(err, QString(line).replace(QLatin1Char('@'), path) + QLatin1Char('\n'));
}

void TestCheckFolders::linksAreFollowedOnlyWhenAsked()
{
    // A second temporary folder, so the link named "shared" leads out of the folder given on the
    // command line.
    ModuleFolder elsewhere;
    elsewhere.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("outside.so"));
    ModuleFolder folder;
    folder.copy(QStringLiteral(FIXTURE_PLUGIN_PATH), QStringLiteral("inside.so"));
    folder.link(elsewhere.path(), QStringLiteral("shared"));
    // Never entered, asked or not: a file of /proc may block a reader.
    folder.link(QStringLiteral("/proc/self"), QStringLiteral("process"));
    const QStringList arguments{QStringLiteral("--only"), QStringLiteral("exports"), QStringLiteral("--recursive"), folder.path()};

    // A link that is not followed is only noted on standard error; the exit code stays 0.
    const CheckRun inside = runCheck(arguments);
    QVERIFY2(inside.exitCode == 0, inside.transcript());
    QCOMPARE(moduleLines(inside.out, folder.path()).keys(), QStringList{QStringLiteral("inside.so")});
    // contains() allows further lines beside this one. The target is expected in its canonical
    // form, because the temporary folder may itself be reached through a link.
    QVERIFY2(inside.err.contains(QStringLiteral("itembench check: %1/shared: a link to %2, outside the folders named, not followed")
                                     .arg(folder.path(), QFileInfo(elsewhere.path()).canonicalFilePath())),
             inside.transcript());

    const CheckRun followed = runCheck(arguments + QStringList{QStringLiteral("--follow-links")});
    QVERIFY2(followed.exitCode == 0, followed.transcript());
    // The module is reported under the path through the link, not under the place the link leads
    // to.
    QCOMPARE(moduleLines(followed.out, folder.path()).keys(),
             (QStringList{QStringLiteral("inside.so"), QStringLiteral("shared/outside.so")}));
    // Nothing is said even though the link to /proc/self is still there and is not entered.
    QCOMPARE(followed.err, QString());
}

// A sparse file of 10 GiB whose ELF header claims a program header table
// of 16384 entries of 65535 bytes: the sizes are checked, not read.
void TestCheckFolders::madeUpHeaderSizesAreNotRead()
{
    ModuleFolder folder;
    QFile file(folder.filePath(QStringLiteral("huge.so")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray header(64, '\0');
    // The literal is split because a hexadecimal escape takes every hex digit after it: in
    // "\x7fELF" the E would become part of the number.
    header.replace(0, 4, "\x7f" "ELF");
    header[4] = 2;   // 64-bit
    header[5] = 1;           // little-endian
    header[6] = 1;           // version
    header[16] = 3;          // ET_DYN
    header[18] = 62;         // x86-64
    header[20] = 1;
    header[32] = 64;                 // program headers right after this header
    header[52] = 64;                 // header size
    // Both bytes 0xff give 65535, where a 64-bit program header has 56 bytes.
    header[54] = char(0xff);         // entry size 65535
    header[55] = char(0xff);
    // Low byte 0x00 and high byte 0x40 read as 0x4000, which is 16384.
    header[56] = 0x00;               // 16384 entries
    header[57] = 0x40;
    QCOMPARE(file.write(header), header.size());
    // The table would take 16384 * 65535 = 1073725440 bytes, a little under a GiB, and so it fits
    // in this file: comparing it with the file's length alone would not turn it down. The cast
    // comes before the shift because ten GiB do not fit in 32 bits.
    constexpr qint64 kTenGiB = qint64(10) << 30;
    // Makes the file longer without writing data, so on a file system with sparse files it takes
    // hardly any space.
    if (!file.resize(kTenGiB))
        QSKIP("this file system holds no sparse file of 10 GiB");
    // Closed before the run so that the header has surely reached the file when the child reads
    // it.
    file.close();

    const CheckRun run = runCheck({QStringLiteral("--only"), QStringLiteral("exports"), folder.path()});
    QVERIFY2(run.exitCode == 1, run.transcript());
    QCOMPARE(moduleLines(run.out, folder.path()).value(QStringLiteral("huge.so")),
             QStringLiteral("not checked \u2014 an ELF file whose program header table makes no sense (16384 entries "
                            "of 65535 bytes at offset 64 in a file of %1 bytes), not a library")
                 .arg(kTenGiB));
    // Reading the table would have taken a GiB; the whole check takes a
    // small part of it.
    struct rusage usage {};
    // Covers children that have ended and been waited for, which is why it comes after runCheck().
    QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    // ru_maxrss is in KiB on Linux, so the limit is 400 MiB. It is the peak of the largest child
    // and not a sum, and the children of earlier tests in the same process count as well.
    QVERIFY2(usage.ru_maxrss < 400 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
}

void TestCheckFolders::shardUsageErrors_data()
{
    // In K/N, K counts from 1 to N, so with three shards both 0 and 4 are out of range. "2" lacks
    // the count.
    QTest::addColumn<QString>("shard");
    QTest::newRow("zero") << QStringLiteral("0/3");
    QTest::newRow("past the count") << QStringLiteral("4/3");
    QTest::newRow("not a fraction") << QStringLiteral("2");
    QTest::newRow("negative") << QStringLiteral("-1/3");
}

void TestCheckFolders::shardUsageErrors()
{
    QFETCH(QString, shard);
    // The module named is a good one, so the shard is the only thing wrong with the command.
    const CheckRun run = runCheck({QStringLiteral("--shard"), shard, QStringLiteral(FIXTURE_PLUGIN_PATH)});
    // Wrong usage gives 2, which a CI job can tell from the 1 of a failed module.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("--shard takes K/N")), run.transcript());
}

// Runs the slots with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCheckFolders)
#include "tst_checkfolders.moc"
