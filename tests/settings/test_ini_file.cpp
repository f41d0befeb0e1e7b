// The settings file on disk: what reading refuses, and how a write replaces
// the file.
#include "FifoWatchdog.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Everything in the folder, hidden files included, so a leftover temporary
// file of the atomic write shows up.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// A file of the given size that takes no room on disk, with text at its start.
bool makeSparseFile(const QString &path, qint64 size, const QByteArray &start)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(start) == start.size() && file.resize(size);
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
        return makeFifo(path + QStringLiteral(".fifo")) && QFile::link(path + QStringLiteral(".fifo"), path);
    case NotRegular::LinkToDevice:
        return QFile::link(device, path);
    }
    return false;
}

// Type, identity and link target of the entry at path, without following it.
QString entryIdentity(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("<none>");
    return QStringLiteral("mode %1 inode %2 -> %3")
        .arg(info.st_mode, 0, 8)
        .arg(info.st_ino)
        .arg(QFile::symLinkTarget(path));
}

IniFile sampleSettings()
{
    IniFile ini;
    ini.writeInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 5);
    ini.writeString(QStringLiteral("LEText"), QStringLiteral("Text"), QStringLiteral("Привет"));
    return ini;
}

} // namespace

Q_DECLARE_METATYPE(NotRegular)

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void atomicWriteCreatesFile();
    void atomicWriteReplacesContent();
    void atomicWriteRefusesReadOnlyFile();
    void atomicWriteRefusesFolderWithoutWriteBits();
    void atomicWriteFailsWithoutFolder_data();
    void atomicWriteFailsWithoutFolder();
    void readFailsOnDirectory();
    void readFailsOnFileWithoutReadBits();
    void readRefusesWhatIsNoRegularFile_data();
    void readRefusesWhatIsNoRegularFile();
    void readsUpToTheSizeLimit();
    void readsThroughLinkToRegularFile();
    void atomicWriteRefusesWhatIsNoRegularFile_data();
    void atomicWriteRefusesWhatIsNoRegularFile();
    void atomicWriteThroughLinkReplacesTarget();
};


void TestIniFile::atomicWriteCreatesFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));

    QString error;
    QVERIFY2(writeIniFileAtomically(path, sampleSettings(), &error), qPrintable(error));
    QCOMPARE(readBytes(path), sampleSettings().serialize());
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bench.ini")});

    IniFile read;
    QVERIFY2(readIniFile(path, read, &error), qPrintable(error));
    QCOMPARE(read.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 0), 5);
    QCOMPARE(read.readString(QStringLiteral("LEText"), QStringLiteral("Text"), QString()), QStringLiteral("Привет"));
}

void TestIniFile::atomicWriteReplacesContent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    // Longer than the new content, so leftovers of it would show.
    QVERIFY(writeBytes(path, "[Old]\nText=" + QByteArray(500, 'o') + "\n"));

    QString error;
    QVERIFY2(writeIniFileAtomically(path, sampleSettings(), &error), qPrintable(error));
    QCOMPARE(readBytes(path), sampleSettings().serialize());
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bench.ini")});
}

void TestIniFile::atomicWriteRefusesReadOnlyFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    const QByteArray original("[Old]\nValue=1\n");
    QVERIFY(writeBytes(path, original));
    QVERIFY(setMode(path, 0444));
    const auto restore = qScopeGuard([&] { setMode(path, 0644); });

    QString error;
    QVERIFY(!writeIniFileAtomically(path, sampleSettings(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(path), original);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bench.ini")});
}

void TestIniFile::atomicWriteRefusesFolderWithoutWriteBits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    const QByteArray original("[Old]\nValue=1\n");
    QVERIFY(writeBytes(path, original));
    QVERIFY(setMode(dir.path(), 0555));
    const auto restore = qScopeGuard([&] { setMode(dir.path(), 0755); });

    QString error;
    QVERIFY(!writeIniFileAtomically(path, sampleSettings(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(path), original);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("bench.ini")});
}

void TestIniFile::atomicWriteFailsWithoutFolder_data()
{
    QTest::addColumn<bool>("fileInPlaceOfFolder");

    QTest::newRow("missing folder") << false;
    QTest::newRow("regular file in place of the folder") << true;
}

void TestIniFile::atomicWriteFailsWithoutFolder()
{
    QFETCH(bool, fileInPlaceOfFolder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("sub"));
    if (fileInPlaceOfFolder)
        QVERIFY(writeBytes(folder, "not a folder"));
    const QStringList before = folderEntries(dir.path());

    QString error;
    QVERIFY(!writeIniFileAtomically(folder + QStringLiteral("/bench.ini"), sampleSettings(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(folderEntries(dir.path()), before);
}

void TestIniFile::readFailsOnDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(QDir().mkdir(path));

    IniFile ini;
    QString error;
    QVERIFY(!readIniFile(path, ini, &error));
    QVERIFY(!error.isEmpty());
}

void TestIniFile::readFailsOnFileWithoutReadBits()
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

void TestIniFile::readRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<NotRegular>("kind");
    QTest::addColumn<QString>("device");

    QTest::newRow("FIFO") << NotRegular::Fifo << QString();
    QTest::newRow("link to a FIFO") << NotRegular::LinkToFifo << QString();
    QTest::newRow("link to /dev/zero") << NotRegular::LinkToDevice << QStringLiteral("/dev/zero");
    QTest::newRow("link to /dev/null") << NotRegular::LinkToDevice << QStringLiteral("/dev/null");
}

// A FIFO must neither block the read nor a device feed it without end.
void TestIniFile::readRefusesWhatIsNoRegularFile()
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
        if (kind != NotRegular::LinkToDevice)
            watchdog.emplace(QFileInfo(path).canonicalFilePath(), std::chrono::seconds(5));
        read = readIniFile(path, ini, &error);
        QVERIFY2(!watchdog || !watchdog->rescued(), "the read blocked on the FIFO");
    }
    QVERIFY(!read);
    QVERIFY(!error.isEmpty());
}

void TestIniFile::readsUpToTheSizeLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(makeSparseFile(path, kMaxIniFileSize, "[SpinEdit1]\nValue=7\n"));

    IniFile ini;
    QString error;
    QVERIFY2(readIniFile(path, ini, &error), qPrintable(error));
    QCOMPARE(ini.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 0), 7);

    // One byte more and it is no settings file any longer.
    QVERIFY(makeSparseFile(path, kMaxIniFileSize + 1, "[SpinEdit1]\nValue=7\n"));
    IniFile tooLarge;
    QVERIFY(!readIniFile(path, tooLarge, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(tooLarge.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 0), 0);
}

void TestIniFile::readsThroughLinkToRegularFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("kept.ini")), "[SpinEdit1]\nValue=7\n"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("kept.ini")), path));

    IniFile ini;
    QString error;
    QVERIFY2(readIniFile(path, ini, &error), qPrintable(error));
    QCOMPARE(ini.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 0), 7);
}

void TestIniFile::atomicWriteRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<NotRegular>("kind");
    QTest::addColumn<QString>("device");

    QTest::newRow("FIFO") << NotRegular::Fifo << QString();
    QTest::newRow("link to a FIFO") << NotRegular::LinkToFifo << QString();
    QTest::newRow("link to /dev/null") << NotRegular::LinkToDevice << QStringLiteral("/dev/null");
}

// Neither the entry at the path nor what a link there leads to is replaced.
void TestIniFile::atomicWriteRefusesWhatIsNoRegularFile()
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
void TestIniFile::atomicWriteThroughLinkReplacesTarget()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("kept")));
    const QString target = dir.filePath(QStringLiteral("kept/bench.ini"));
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    QVERIFY(writeBytes(target, "[Old]\nValue=1\n"));
    QVERIFY(QFile::link(target, path));

    QString error;
    QVERIFY2(writeIniFileAtomically(path, sampleSettings(), &error), qPrintable(error));
    QCOMPARE(QFile::symLinkTarget(path), target);
    QCOMPARE(readBytes(target), sampleSettings().serialize());
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("kept"))), QStringList{QStringLiteral("bench.ini")});
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
