// The bench's own Wine prefix: made on first use under XDG_DATA_HOME with
// progress reported from start to finish, never half-made, made once.
// This test also prepares the prefix that the other Windows tests share.
#include "WineHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the slots in the order of their declaration. The one that makes the shared prefix
// stands last and leaves it in place; the earlier ones only compute paths or work in a temporary
// folder.
class TestWinePrefix : public QObject {
    Q_OBJECT

private slots:
    void prefixPathFollowsXdgDataHome_data();
    void prefixPathFollowsXdgDataHome();
    void windowsPathOfLinuxPath_data();
    void windowsPathOfLinuxPath();
    void failedCreationLeavesNothing();
    void firstUseCreatesPrefixWithProgress();
};

void TestWinePrefix::prefixPathFollowsXdgDataHome_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("set") << QByteArray("/srv/data") << QStringLiteral("/srv/data/itembench/wine");
    QTest::newRow("unset") << QByteArray() << home + QStringLiteral("/.local/share/itembench/wine");
    // A relative value is invalid by the XDG rules and ignored.
    QTest::newRow("relative") << QByteArray("data") << home + QStringLiteral("/.local/share/itembench/wine");
}

// Changes the variable only while the two paths are computed, then compares the prefix path with
// the one Wine would be given.
void TestWinePrefix::prefixPathFollowsXdgDataHome()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // An empty value in the row stands for a variable that is not set.
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    const QString path = winePrefixPath();
    // Starts from an empty environment, so the WINEPREFIX found in the result was put there by
    // wineEnvironment().
    const QProcessEnvironment environment = wineEnvironment(QProcessEnvironment());
    // Put back before the checks, because a failing check returns at once and would leave the
    // wrong folder to the tests after it.
    qputenv("XDG_DATA_HOME", saved);
    QCOMPARE(path, expected);
    QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), expected);
    // The person's own Wine prefix must stay out of reach in all three cases.
    QVERIFY(path != QDir::homePath() + QStringLiteral("/.wine"));
}

void TestWinePrefix::windowsPathOfLinuxPath_data()
{
    QTest::addColumn<QString>("linux");
    QTest::addColumn<QString>("windows");
    QTest::newRow("plain") << "/opt/modules/item.dll" << "Z:\\opt\\modules\\item.dll";
    QTest::newRow("spaces and Cyrillic") << "/home/user/мои модули/тест 1.dll"
                                         << "Z:\\home\\user\\мои модули\\тест 1.dll";
    // The "a/.." pair cancels out and the single dot is dropped, leaving /opt/b/item.dll, and only
    // then do the drive and the backslashes come in.
    QTest::newRow("dots folded") << "/opt/a/../b/./item.dll" << "Z:\\opt\\b\\item.dll";
}

void TestWinePrefix::windowsPathOfLinuxPath()
{
    QFETCH(QString, linux);
    QFETCH(QString, windows);
    QCOMPARE(windowsPathOf(linux), windows);
}

// Makes the creation fail in a folder of its own and checks that the failure is reported twice
// alike, through the returned problem and through the progress, and that nothing stays on the
// disk.
void TestWinePrefix::failedCreationLeavesNothing()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    WineInstallation broken;
    // This program does nothing but exit with a failure status, so each use of the loader fails at
    // once.
    broken.loader32 = broken.loader64 = QStringLiteral("/bin/false");
    QList<WinePrefixProgress> seen;
    setWinePrefixProgressHandler([&](const WinePrefixProgress &progress) { seen << progress; });
    HostStartProblem problem;
    const bool made = ensureWinePrefix(broken, &problem);
    // The handler refers to the local list, so it is taken away before a failing check can leave
    // the function.
    setWinePrefixProgressHandler(nullptr);
    qputenv("XDG_DATA_HOME", saved);

    QVERIFY(!made);
    QCOMPARE(int(problem.kind), int(HostStartProblem::Kind::PrefixNotMade));
    QCOMPARE(problem.path, QDir::cleanPath(dataHome.path() + QStringLiteral("/itembench/wine")));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(int(seen.first().stage), int(WinePrefixProgress::Stage::Started));
    QCOMPARE(int(seen.last().stage), int(WinePrefixProgress::Stage::Failed));
    QCOMPARE(int(seen.last().problem.kind), int(problem.kind));
    // Neither a prefix that looks ready nor a half-made one is left.
    QCOMPARE(QDir(dataHome.path() + QStringLiteral("/itembench")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

// Deletes the run's prefix, makes it again and keeps it, then asks for it a second time to see
// that nothing is redone.
void TestWinePrefix::firstUseCreatesPrefixWithProgress()
{
    // The run's own data folder (CTest sets XDG_DATA_HOME): made afresh.
    const QString prefix = winePrefixPath();
    // Has to come before the removal below: without the variable the path would lie in the
    // person's home folder, and a prefix in use there would be deleted.
    QVERIFY2(!qEnvironmentVariable("XDG_DATA_HOME").isEmpty(), "XDG_DATA_HOME must point into the build");
    QDir(prefix).removeRecursively();

    QList<WinePrefixProgress> seen;
    setWinePrefixProgressHandler([&](const WinePrefixProgress &progress) { seen << progress; });
    HostStartProblem problem;
    QVERIFY2(ensureWinePrefix(findWine(), &problem), qPrintable(problem.output));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(int(seen.first().stage), int(WinePrefixProgress::Stage::Started));
    QCOMPARE(int(seen.last().stage), int(WinePrefixProgress::Stage::Finished));
    QCOMPARE(seen.last().prefix, prefix);
    QVERIFY(seen.last().elapsedMs > 0);
    qInfo("Wine prefix made in %lld ms", seen.last().elapsedMs);

    QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/system.reg")));
    // The Z: paths given to the modules hold only while this drive leads to the Linux root.
    QCOMPARE(QFileInfo(prefix + QStringLiteral("/dosdevices/z:")).symLinkTarget(), QStringLiteral("/"));
    QFile userRegistry(prefix + QStringLiteral("/user.reg"));
    QVERIFY(userRegistry.open(QIODevice::ReadOnly));
    // The value lists the drivers in the order they are tried: X11 first, then the one without a
    // display.
    QVERIFY2(userRegistry.readAll().contains("\"Graphics\"=\"x11,null\""),
             "Wine's headless driver is not the fallback");

    // Made once: the second use finds it and reports nothing.
    seen.clear();
    QVERIFY(ensureWinePrefix(findWine(), &problem));
    QVERIFY(seen.isEmpty());
    setWinePrefixProgressHandler(nullptr);
    // A prefix under construction has a name of this pattern beside the final one; none may remain
    // after success.
    QCOMPARE(QDir(QFileInfo(prefix).absolutePath()).entryList({QStringLiteral("wine-creating-*")},
                                                             QDir::AllEntries | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(TestWinePrefix)
#include "tst_wineprefix.moc"
