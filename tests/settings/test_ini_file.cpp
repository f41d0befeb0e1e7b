// The settings file on disk, on every platform: what reading refuses, and
// how a write replaces the file.
#include "IniFileTestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A file of the given size that takes no room on disk, with text at its start.
bool makeSparseFile(const QString &path, qint64 size, const QByteArray &start)
{
    QFile file(path);
    // Opening for writing empties an earlier file, so the helper can be called again on the same
    // path. Growing the file fills the rest with zero bytes; the start should end in a line feed
    // to keep them out of its last entry.
    return file.open(QIODevice::WriteOnly) && file.write(start) == start.size() && file.resize(size);
}

} // namespace

// Each test works in a temporary folder of its own. Written files are checked through plain bytes
// and the folder's listing, so a fault shared by the codec's reader and writer can't hide.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void atomicWriteCreatesFile();
    void atomicWriteReplacesContent();
    void atomicWriteFailsWithoutFolder_data();
    void atomicWriteFailsWithoutFolder();
    void readFailsOnDirectory();
    void readsUpToTheSizeLimit();
};

void TestIniFile::atomicWriteCreatesFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));

    QString error;
    QVERIFY2(writeIniFileAtomically(path, sampleSettings(), &error), qPrintable(error));
    // Read around readIniFile; an unreadable file gives a marker text that differs from the
    // expected bytes.
    QCOMPARE(readBytes(path), sampleSettings().serialize());
    // The target has to be the only entry, so a temporary file left behind by the write fails
    // here.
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
    // Comparing all the bytes shows that nothing of the old, longer text is left after the new
    // end.
    QCOMPARE(readBytes(path), sampleSettings().serialize());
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
    // In the first row this path is never created; in the second it is a regular file, so nothing
    // can be placed beneath it.
    const QString folder = dir.filePath(QStringLiteral("sub"));
    if (fileInPlaceOfFolder)
        QVERIFY(writeBytes(folder, "not a folder"));
    // Taken before the attempt: a failed write may neither create the missing folder nor leave a
    // file beside it.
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
    // The path exists but is a folder, so a check for existence alone would not refuse it.
    QVERIFY(QDir().mkdir(path));

    IniFile ini;
    QString error;
    QVERIFY(!readIniFile(path, ini, &error));
    QVERIFY(!error.isEmpty());
}

void TestIniFile::readsUpToTheSizeLimit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bench.ini"));
    // Exactly the limit is still accepted, and the zero bytes after the entry don't disturb its
    // value.
    QVERIFY(makeSparseFile(path, kMaxIniFileSize, "[SpinEdit1]\nValue=7\n"));

    IniFile ini;
    QString error;
    QVERIFY2(readIniFile(path, ini, &error), qPrintable(error));
    QCOMPARE(ini.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 0), 7);

    // One byte more and it is no settings file any longer.
    QVERIFY(makeSparseFile(path, kMaxIniFileSize + 1, "[SpinEdit1]\nValue=7\n"));
    // A fresh object, since ini already holds the 7 from the first read.
    IniFile tooLarge;
    QVERIFY(!readIniFile(path, tooLarge, &error));
    QVERIFY(!error.isEmpty());
    // The file begins with a valid Value=7, so getting the default 0 shows that a refused read
    // hands over no part of it.
    QCOMPARE(tooLarge.readInteger(QStringLiteral("SpinEdit1"), QStringLiteral("Value"), 0), 0);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
