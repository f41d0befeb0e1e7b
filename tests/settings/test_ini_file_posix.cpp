// The settings file on disk where files have modes, links, FIFOs and
// devices: what reading refuses, and what a write leaves alone.
#include "FifoWatchdog.h"
#include "IniFileTestFiles.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace {

// Runs the settings reader and the atomic writer against real entries in a temporary folder, one
// fresh folder per test or data row. Small helpers set modes, create FIFOs and links, and take a
// text snapshot of a directory entry. Each refusal test prepares its entry, makes the call, then
// checks that it returned false with an error text; the write tests also compare file bytes or
// snapshots and the folder listing with what was there before. Two further tests check that a link
// to a regular file still works for reading and writing.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// What sits at a settings path other than a regular file.
enum class NotRegular {
    Fifo,
    LinkToFifo,
    LinkToDevice, // link to /dev/zero or /dev/null
};

// Puts it at path; a FIFO a link leads to goes beside it in the same folder.
bool placeNotRegular(NotRegular kind, const QString &path, const QString &device)
{
    switch (kind) {
    case NotRegular::Fifo:
        return makeFifo(path);
    case NotRegular::LinkToFifo:
        // For bench.ini the FIFO becomes bench.ini.fifo. It is made first, and the link is tried
        // only if that worked.
        return makeFifo(path + QStringLiteral(".fifo")) && QFile::link(path + QStringLiteral(".fifo"), path);
    case NotRegular::LinkToDevice:
        return QFile::link(device, path);
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about an unhandled new kind.
    return false;
}

// Type, identity and link target of the entry at path, without following it.
QString entryIdentity(const QString &path)
{
    // lstat describes a link itself, where stat would describe what it leads to and miss a link
    // swapped for a file.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("<none>");
    // The octal mode includes the file type bits, so a FIFO with permissions 0644 reads as 10644.
    // A file renamed over the entry shows up as another inode even when the mode is the same.
    return QStringLiteral("mode %1 inode %2 -> %3")
        .arg(info.st_mode, 0, 8)
        .arg(info.st_ino)
        .arg(QFile::symLinkTarget(path));
}

} // namespace

// Lets QVariant-based test columns carry the enum. It specializes a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(NotRegular)

class TestIniFilePosix : public QObject
{
    Q_OBJECT

private slots:
    void atomicWriteRefusesReadOnlyFile();
    void atomicWriteRefusesFolderWithoutWriteBits();
    void readFailsOnFileWithoutReadBits();
    // Qt Test calls the _data slot first, then runs the slot of the same name without the suffix
    // once for each row.
    void readRefusesWhatIsNoRegularFile_data();
    void readRefusesWhatIsNoRegularFile();
    void readsThroughLinkToRegularFile();
    void atomicWriteRefusesWhatIsNoRegularFile_data();
    void atomicWriteRefusesWhatIsNoRegularFile();
    void atomicWriteThroughLinkReplacesTarget();
};

void TestIniFilePosix::atomicWriteRefusesReadOnlyFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    const QByteArray original("[Old]\nValue=1\n");
    QVERIFY(writeBytes(path, original));
    // The folder stays writable, so a rename over the file would succeed by POSIX rules; the
    // refusal has to come from the file's own mode.
    QVERIFY(setMode(path, 0444));
    const auto restore = qScopeGuard([&] { setMode(path, 0644); });

    QString error;
    QVERIFY(!writeIniFileAtomically(path, sampleSettings(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(path), original);
    // A temporary file left behind by the refused write would appear here as a second entry.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bench.ini")});
}

void TestIniFilePosix::atomicWriteRefusesFolderWithoutWriteBits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    const QByteArray original("[Old]\nValue=1\n");
    QVERIFY(writeBytes(path, original));
    // 0555 keeps the read and search bits, so the checks below can still list the folder and read
    // the file.
    QVERIFY(setMode(dir.path(), 0555));
    // Declared after dir, so it runs first on every exit, including a failed check; without write
    // bits on the folder its contents could not be removed.
    const auto restore = qScopeGuard([&] { setMode(dir.path(), 0755); });

    QString error;
    QVERIFY(!writeIniFileAtomically(path, sampleSettings(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(path), original);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bench.ini")});
}

void TestIniFilePosix::readFailsOnFileWithoutReadBits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(writeBytes(path, "[SpinEdit1]\nValue=7\n"));
    QVERIFY(setMode(path, 0000));
    const auto restore = qScopeGuard([&] { setMode(path, 0644); });

    IniFile ini;
    QString error;
    QVERIFY(!readIniFile(path, ini, &error));
    QVERIFY(!error.isEmpty());
}

void TestIniFilePosix::readRefusesWhatIsNoRegularFile_data()
{
    // The column names and types must match the QFETCH calls in the test.
    QTest::addColumn<NotRegular>("kind");
    QTest::addColumn<QString>("device");

    QTest::newRow("FIFO") << NotRegular::Fifo << QString();
    QTest::newRow("link to a FIFO") << NotRegular::LinkToFifo << QString();
    QTest::newRow("link to /dev/zero") << NotRegular::LinkToDevice << QStringLiteral("/dev/zero");
    // /dev/null reports end of file at once, so without a type check it would pass for an empty
    // settings file.
    QTest::newRow("link to /dev/null") << NotRegular::LinkToDevice << QStringLiteral("/dev/null");
}

// A FIFO must neither block the read nor a device feed it without end.
void TestIniFilePosix::readRefusesWhatIsNoRegularFile()
{
    QFETCH(NotRegular, kind);
    QFETCH(QString, device);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(placeNotRegular(kind, path, device));

    IniFile ini;
    QString error;
    bool read = false;
    {
        std::optional<FifoWatchdog> watchdog;
        // The watchdog starts counting here, so it must exist before the read. It gets the
        // resolved path, which for a link is the FIFO itself; devices need none.
        if (kind != NotRegular::LinkToDevice)
            watchdog.emplace(QFileInfo(path).canonicalFilePath(), std::chrono::seconds(5));
        read = readIniFile(path, ini, &error);
        // After a rescue the read may well return false as expected, so only this check tells a
        // prompt refusal from a read that hung for five seconds.
        QVERIFY2(!watchdog || !watchdog->rescued(), "the read blocked on the FIFO");
    }
    QVERIFY(!read);
    QVERIFY(!error.isEmpty());
}

void TestIniFilePosix::readsThroughLinkToRegularFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("kept.ini")), "[SpinEdit1]\nValue=7\n"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("kept.ini")), path));

    IniFile ini;
    QString error;
    QVERIFY2(readIniFile(path, ini, &error), qPrintable(error));
    // The default is 0, so 7 can only come from the file behind the link.
    QCOMPARE(ini.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 0), 7);
}

void TestIniFilePosix::atomicWriteRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<NotRegular>("kind");
    QTest::addColumn<QString>("device");

    QTest::newRow("FIFO") << NotRegular::Fifo << QString();
    QTest::newRow("link to a FIFO") << NotRegular::LinkToFifo << QString();
    QTest::newRow("link to /dev/null") << NotRegular::LinkToDevice << QStringLiteral("/dev/null");
}

// Neither the entry at the path nor what a link there leads to is replaced.
void TestIniFilePosix::atomicWriteRefusesWhatIsNoRegularFile()
{
    QFETCH(NotRegular, kind);
    QFETCH(QString, device);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(placeNotRegular(kind, path, device));
    const QString target = QFile::symLinkTarget(path);
    const QString pathBefore = entryIdentity(path);
    const QString targetBefore = entryIdentity(target);
    const QStringList entriesBefore = folderEntries(dir.path());

    QString error;
    QVERIFY(!writeIniFileAtomically(path, sampleSettings(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(entryIdentity(path), pathBefore);
    QCOMPARE(entryIdentity(target), targetBefore);
    QCOMPARE(folderEntries(dir.path()), entriesBefore);
}

// A settings file kept elsewhere through a link stays there and the link
// stays a link.
void TestIniFilePosix::atomicWriteThroughLinkReplacesTarget()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("kept")));
    const QString target = dir.filePath(QStringLiteral("kept/bench.ini"));
    // The link and its target have the same file name in different folders, so each folder can be
    // checked on its own.
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(writeBytes(target, "[Old]\nValue=1\n"));
    QVERIFY(QFile::link(target, path));

    QString error;
    QVERIFY2(writeIniFileAtomically(path, sampleSettings(), &error), qPrintable(error));
    QCOMPARE(QFile::symLinkTarget(path), target);
    // Read by the target's own path, so new contents put in place of the link would not satisfy
    // it.
    QCOMPARE(readBytes(target), sampleSettings().serialize());
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("kept"))), QStringList{QStringLiteral("bench.ini")});
}

// Supplies main() with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestIniFilePosix)
#include "test_ini_file_posix.moc"
