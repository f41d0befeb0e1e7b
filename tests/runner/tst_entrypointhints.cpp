// Why entry points are missing, told from what a library file exports:
// modules built with the usual slips, Linux and Windows, the DLLs read
// from the file without running anything of them.
#include "EntryPointHints.h"
#include "ItemEntryPoints.h"
#include "PeExports.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Takes the names a library file exports, works out which of the ten entry points are absent, and
// compares what explainMissingEntryPoints says about them with the expected hints. entryPointNames
// and missingFrom supply the absent names for the tests that read fixture files. nearMisses and
// cxxNames pass invented names straight to the explainer, so they need no library. The last two
// tests exercise peExportedNames alone, on whole DLLs and on shortened copies. QTest calls each
// _data slot ahead of its namesake and runs that test once per row.
const QString kWindowsFixtures = QStringLiteral(WINDOWS_FIXTURE_DIR);

QStringList entryPointNames()
{
    // The names keep the order of kItemEntryPointNames, and missingFrom passes that order on to
    // its callers.
    QStringList names;
    for (const char *name : kItemEntryPointNames)
        names << QLatin1String(name);
    return names;
}

// The entry points a library's file does not export under their names.
QStringList missingFrom(const QStringList &exported)
{
    // The match is exact and case-sensitive, so a mangled, decorated or misspelt export still
    // leaves its entry point in the result. With no exports at all, the result is the full list.
    QStringList missing;
    for (const QString &name : entryPointNames()) {
        if (!exported.contains(name))
            missing << name;
    }
    return missing;
}

} // namespace

using Kind = EntryPointHint::Kind;
// QTest stores column values by their meta type, so Kind is declared as one here, at global scope
// and ahead of the first addColumn<Kind>.
Q_DECLARE_METATYPE(EntryPointHint::Kind)

class TestEntryPointHints : public QObject {
    Q_OBJECT

private slots:
    void slipsOfRealModules_data();
    void slipsOfRealModules();
    void nearMisses_data();
    void nearMisses();
    void cxxNames_data();
    void cxxNames();
    void dllExportsReadFromTheFile_data();
    void dllExportsReadFromTheFile();
    void brokenDllsGiveNothing();
};

void TestEntryPointHints::slipsOfRealModules_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("missing");      // how many of the ten
    // Separate from the count above: a library can lack all ten names and still export others, as
    // the first row does with its mangled ones.
    QTest::addColumn<bool>("nothingExported");
    QTest::addColumn<int>("hinted");       // how many hints of that kind
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("entryPoint"); // one of them
    QTest::addColumn<QString>("exportedName");

    // In the mangled name each identifier follows its length: 13 for PrepareStartT, then 14 for
    // TMyStartRecord, the type of its parameter.
    QTest::newRow("C++ without extern \"C\"")
        << QStringLiteral(FIXTURE_WITHOUT_EXTERN_C_PATH) << 10 << false << 10 << Kind::WithoutExternC
        << "PrepareStartT" << "_Z13PrepareStartT14TMyStartRecord";
    QTest::newRow("misspelt") << QStringLiteral(FIXTURE_MISSPELT_PATH) << 1 << false << 1 << Kind::NearMiss
                              << "GetMyCorrectAnswer" << "GetMyCorectAnswer";
    // With no hints expected, the kind given here is never compared and the empty names skip the
    // lookup.
    QTest::newRow("hidden visibility") << QStringLiteral(FIXTURE_HIDDEN_PATH) << 10 << true << 0 << Kind::NearMiss
                                       << QString() << QString();
    // The stdcall suffix counts the bytes of the parameters: a record of nine 32-bit integers
    // passed by value makes 9 * 4 = 36.
    QTest::newRow("32-bit DLL without --kill-at")
        << kWindowsFixtures + QStringLiteral("/item_fixture_decorated_32.dll") << 10 << false << 10
        << Kind::Decorated << "PrepareStartT" << "PrepareStartT@36";
}

void TestEntryPointHints::slipsOfRealModules()
{
    QFETCH(QString, library);
    QFETCH(int, missing);
    QFETCH(bool, nothingExported);
    QFETCH(int, hinted);
    QFETCH(Kind, kind);
    QFETCH(QString, entryPoint);
    QFETCH(QString, exportedName);
    QVERIFY2(QFile::exists(library), qPrintable(library));

    const QStringList exported = exportedNamesOfFile(library);
    const QStringList absent = missingFrom(exported);
    QCOMPARE(absent.size(), missing);
    const MissingEntryPointHints found = explainMissingEntryPoints(absent, exported);
    QCOMPARE(found.nothingExported, nothingExported);
    QCOMPARE(found.hints.size(), hinted);
    // All hints of a row must be of one kind, so a single export explained in another way fails
    // the row even if the total is right.
    for (const EntryPointHint &hint : found.hints)
        QCOMPARE(hint.kind, kind);
    // The hint is searched for by entry point, so the order of hints does not matter. The iterator
    // is checked before it is dereferenced.
    if (!entryPoint.isEmpty()) {
        const auto it = std::find_if(found.hints.begin(), found.hints.end(),
                                     [&](const EntryPointHint &hint) { return hint.entryPoint == entryPoint; });
        QVERIFY(it != found.hints.end());
        QCOMPARE(it->exportedName, exportedName);
    }
}

void TestEntryPointHints::nearMisses_data()
{
    QTest::addColumn<QString>("exported");
    QTest::addColumn<QString>("hintFor"); // empty: no hint

    QTest::newRow("case") << "getmyresult" << "GetMyResult";
    QTest::newRow("one letter short") << "GetMyResul" << "GetMyResult";
    QTest::newRow("two letters swapped") << "GetMyReuslt" << "GetMyResult";
    QTest::newRow("an underscore more") << "GetMy_Result" << "GetMyResult";
    // Both decorations at once: the leading underscore, and @0 for a function without parameters.
    QTest::newRow("stdcall decoration") << "_GetMyResult@0" << "GetMyResult";
    // Dropping the final u, l and t is already too far for a hint, while the one letter dropped
    // above is not.
    QTest::newRow("three letters off") << "GetMyRes" << QString();
    QTest::newRow("another name") << "helper" << QString();
}

void TestEntryPointHints::nearMisses()
{
    QFETCH(QString, exported);
    QFETCH(QString, hintFor);
    // PrepareStartT is exported but not reported absent, so it must draw no hint. Every row
    // therefore expects either no hint or exactly one.
    const MissingEntryPointHints found =
        explainMissingEntryPoints({QStringLiteral("GetMyResult")}, {exported, QStringLiteral("PrepareStartT")});
    QVERIFY(!found.nothingExported);
    // Leaves before first() is reached, which must not be called on an empty list.
    if (hintFor.isEmpty()) {
        QVERIFY(found.hints.isEmpty());
        return;
    }
    QCOMPARE(found.hints.size(), 1);
    QCOMPARE(found.hints.first().entryPoint, hintFor);
    QCOMPARE(found.hints.first().exportedName, exported);
}

void TestEntryPointHints::cxxNames_data()
{
    QTest::addColumn<QString>("entryPoint");
    QTest::addColumn<QString>("exported");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("parameters"); // for OtherParameters

    // The header left out: the same function with C++ linkage.
    QTest::newRow("no extern C") << "PrepareStartT" << "_Z13PrepareStartT14TMyStartRecord" << Kind::WithoutExternC
                                 << QString();
    // The closing v encodes an empty parameter list. That agrees with the entry point, so only the
    // linkage differs.
    QTest::newRow("no extern C, no parameters") << "GetMyResult" << "_Z11GetMyResultv" << Kind::WithoutExternC
                                                << QString();
    // The header included, the record taken by reference: an overload.
    QTest::newRow("by const reference") << "PrepareStartT" << "_Z13PrepareStartTRK14TMyStartRecord"
                                        << Kind::OtherParameters << "TMyStartRecord const&";
    // P marks a pointer, as RK in the row above marks a reference to const; the hint spells the
    // type out in C++ form.
    QTest::newRow("by pointer") << "PrepareAndShowModal" << "_Z19PrepareAndShowModalP13TRecTestPChar"
                                << Kind::OtherParameters << "TRecTestPChar*";
    QTest::newRow("a parameter too many") << "GetMyResult" << "_Z11GetMyResulti" << Kind::OtherParameters << "int";
}

void TestEntryPointHints::cxxNames()
{
    QFETCH(QString, entryPoint);
    QFETCH(QString, exported);
    QFETCH(Kind, kind);
    QFETCH(QString, parameters);
    const MissingEntryPointHints found = explainMissingEntryPoints({entryPoint}, {exported});
    QCOMPARE(found.hints.size(), 1);
    QCOMPARE(found.hints.first().kind, kind);
    QCOMPARE(found.hints.first().exportedName, exported);
    // Rows of the WithoutExternC kind expect an empty text here, since their parameters are the
    // right ones.
    QCOMPARE(found.hints.first().parameters, parameters);
}

void TestEntryPointHints::dllExportsReadFromTheFile_data()
{
    QTest::addColumn<QString>("dll");
    QTest::addColumn<QStringList>("lacking");
    QTest::newRow("32-bit") << QStringLiteral("item_fixture_echo_32.dll") << QStringList();
    QTest::newRow("64-bit") << QStringLiteral("item_fixture_echo_64.dll") << QStringList();
    QTest::newRow("32-bit without GetMyResult") << QStringLiteral("item_fixture_no_result_32.dll")
                                                << QStringList{"GetMyResult"};
}

void TestEntryPointHints::dllExportsReadFromTheFile()
{
    QFETCH(QString, dll);
    QFETCH(QStringList, lacking);
    const std::optional<QStringList> exported = peExportedNames(kWindowsFixtures + QLatin1Char('/') + dll);
    // An empty optional means no export table could be read, which is different from a table
    // without names, and it must be ruled out before the dereference below.
    QVERIFY(exported);
    // Compares lists, not sets: a row lacking several names would have to give them in the order
    // of kItemEntryPointNames.
    QCOMPARE(missingFrom(*exported), lacking);
}

void TestEntryPointHints::brokenDllsGiveNothing()
{
    QFile good(kWindowsFixtures + QStringLiteral("/item_fixture_echo_32.dll"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    QTemporaryDir dir;
    // Cut short anywhere, the file gives no names rather than wrong ones.
    for (const qsizetype size : {qsizetype(2), qsizetype(0x40), qsizetype(0x100), bytes.size() / 2, bytes.size() - 1}) {
        // The size is part of the name, so each cut gets a file of its own in the temporary
        // directory.
        const QString path = dir.filePath(QStringLiteral("cut-%1.dll").arg(size));
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(size));
        // Closing flushes the bytes to disk before peExportedNames opens the same path.
        cut.close();
        const std::optional<QStringList> names = peExportedNames(path);
        // Three outcomes pass: no list, a list with none of the ten names, or one with all ten. A
        // list lacking between one and nine of them would be a partly read table and fails.
        QVERIFY2(!names || missingFrom(*names).size() == 10 || missingFrom(*names).isEmpty(),
                 qPrintable(QString::number(size)));
    }
    // The result must be an empty optional here; an empty list inside it would count as a value
    // and fail.
    QVERIFY(!peExportedNames(QStringLiteral(FIXTURE_PLUGIN_PATH)));
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestEntryPointHints)
#include "tst_entrypointhints.moc"
