// The command line speaks English: what the lower layers report (a host
// that cannot start, a module's exception, a missing library) reaches it
// as values and is worded there, never in the bench's Russian.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The header of a PE DLL for a machine: enough for the bench to pick a
// Windows host, nothing that would load.
QByteArray peDllHeader(quint16 machine)
{
    QByteArray bytes(512, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3c] = char(0x80);
    bytes.replace(0x80, 4, QByteArray("PE\0\0", 4));
    bytes[0x84] = char(machine & 0xff);
    bytes[0x85] = char(machine >> 8);
    bytes[0x84 + 18] = char(0x22); // executable image, DLL
    bytes[0x84 + 19] = char(0x20);
    return bytes;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestEnglishWords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noRussianOnTheCommandLine_data();
    void noRussianOnTheCommandLine();
    void systemMessagesInEnglishUnderARussianLocale_data();
    void systemMessagesInEnglishUnderARussianLocale();

private:
    QTemporaryDir scratch_;
};

void TestEnglishWords::initTestCase()
{
    QVERIFY(scratch_.isValid());
    QVERIFY(write(scratch_.filePath(QStringLiteral("module64.dll")), peDllHeader(0x8664)));
    QVERIFY(write(scratch_.filePath(QStringLiteral("module32.dll")), peDllHeader(0x014c)));
    QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("empty"))));
    QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("hosts"))));
    QVERIFY(write(scratch_.filePath(QStringLiteral("hosts/item-host-64.exe")), QByteArray("not run")));
    // A copy of the program with no windows_host folder beside it, so that
    // only the folder the test names is searched.
    QVERIFY(QDir().mkpath(scratch_.filePath(QStringLiteral("bin"))));
    QVERIFY(QFile::copy(QStringLiteral(ITEMBENCH_PATH), scratch_.filePath(QStringLiteral("bin/itembench"))));
    QFile::setPermissions(scratch_.filePath(QStringLiteral("bin/itembench")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestEnglishWords::noRussianOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // The module's own text, which is passed on as it is.
    QTest::addColumn<QString>("moduleText");

    const QString throwing = QStringLiteral(FIXTURE_THROWING_PATH);
    const QString thrown = QStringLiteral("Сбой модуля: окно не создано");
    QTest::newRow("run: C++ exception")
        << QStringList{QStringLiteral("run"), throwing} << QStringList() << 5
        << QStringLiteral("the module crashed in PrepareAndShowModal: an uncaught C++ exception: ") + thrown << thrown;
    QTest::newRow("check: C++ exception")
        << QStringList{QStringLiteral("check"), throwing, QStringLiteral("--only"), QStringLiteral("destroy")}
        << QStringList() << 1 << QStringLiteral("crashed in PrepareAndShowModal (an uncaught C++ exception: ") + thrown
        << thrown;
    QTest::newRow("run: no library file")
        << QStringList{QStringLiteral("run"), QStringLiteral("module-that-is-not-there.so")} << QStringList() << 3
        << QStringLiteral("no library file at module-that-is-not-there.so") << QString();
    QTest::newRow("run: no Wine")
        << QStringList{QStringLiteral("run"), QStringLiteral("module64.dll")}
        << QStringList{QStringLiteral("ITEMBENCH_WINE=/nonexistent/wine")} << 3
        << QStringLiteral("Windows modules need Wine, and ITEMBENCH_WINE names /nonexistent/wine") << QString();
    QTest::newRow("run: no Windows host program")
        << QStringList{QStringLiteral("run"), QStringLiteral("module64.dll")}
        << QStringList{QStringLiteral("ITEMBENCH_WINE=/bin/true"), QStringLiteral("ITEMBENCH_WINDOWS_HOST_DIR=empty")}
        << 3 << QStringLiteral("the Windows item host item-host-64.exe was found in none of ") << QString();
    // Without a host, check reads the exports from the file itself; this
    // hand-made header has no export table to read.
    QTest::newRow("check: no Windows host program")
        << QStringList{QStringLiteral("check"), QStringLiteral("module64.dll")}
        << QStringList{QStringLiteral("ITEMBENCH_WINE=/bin/true"), QStringLiteral("ITEMBENCH_WINDOWS_HOST_DIR=empty")}
        << 3 << QStringLiteral("module64.dll: the export table cannot be read") << QString();
    QTest::newRow("run: 32-bit Wine that does not start")
        << QStringList{QStringLiteral("run"), QStringLiteral("module32.dll")}
        << QStringList{QStringLiteral("ITEMBENCH_WINE=/bin/false")} << 3
        << QStringLiteral("the 32-bit Wine (/bin/false) does not start") << QString();
    QTest::newRow("run: Wine makes no prefix")
        << QStringList{QStringLiteral("run"), QStringLiteral("module64.dll")}
        << QStringList{QStringLiteral("ITEMBENCH_WINE=/bin/false"), QStringLiteral("ITEMBENCH_WINDOWS_HOST_DIR=hosts"),
                       QStringLiteral("XDG_DATA_HOME=data")}
        << 3 << QStringLiteral("Wine could not make its environment in ") << QString();
    QTest::newRow("run: no folder for the prefix")
        << QStringList{QStringLiteral("run"), QStringLiteral("module64.dll")}
        << QStringList{QStringLiteral("ITEMBENCH_WINE=/bin/false"), QStringLiteral("ITEMBENCH_WINDOWS_HOST_DIR=hosts"),
                       QStringLiteral("XDG_DATA_HOME=/dev/null/data")}
        << 3 << QStringLiteral("cannot create the folder /dev/null/data/itembench for Wine's environment: Not a directory")
        << QString();
}

void TestEnglishWords::noRussianOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, moduleText);

    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : environment) {
        QString value = variable.section(u'=', 1);
        // Folders of the test's own, made absolute: XDG_DATA_HOME must be.
        if (!value.startsWith(u'/'))
            value = scratch_.filePath(value);
        variables.insert(variable.section(u'=', 0, 0), value);
    }
    QProcess process;
    process.setWorkingDirectory(scratch_.path());
    process.setProcessEnvironment(variables);
    process.start(scratch_.filePath(QStringLiteral("bin/itembench")), arguments);
    QVERIFY(process.waitForFinished(90000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
    QString ours = output;
    if (!moduleText.isEmpty())
        ours.remove(moduleText);
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QVERIFY2(!ours.contains(cyrillic), qPrintable(output));
}

void TestEnglishWords::systemMessagesInEnglishUnderARussianLocale_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // The loader's error comes from the item host, the write error from
    // the command itself.
    QTest::newRow("run: the loader's error") << QStringList{QStringLiteral("run"), QStringLiteral("short.so")} << 3
                                             << QStringLiteral("short.so: file too short");
    QTest::newRow("check: the loader's error") << QStringList{QStringLiteral("check"), QStringLiteral("short.so")} << 3
                                               << QStringLiteral("short.so: file too short");
    QTest::newRow("run: a write error")
        << QStringList{QStringLiteral("run"), QStringLiteral(ITEM_MODULE_PLUGIN_PATH), QStringLiteral("--junit"),
                       QStringLiteral("/dev/full")}
        << 8 << QStringLiteral("cannot write /dev/full: No space left on device");
}

// The C library's messages (strerror, dlerror) follow the locale; under a
// Russian one the command line still says them in English.
void TestEnglishWords::systemMessagesInEnglishUnderARussianLocale()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (!QFile::exists(QStringLiteral("/usr/share/locale/ru/LC_MESSAGES/libc.mo")))
        QSKIP("the C library's Russian messages are not installed (Debian: libc-l10n)");
    const QString locales = scratch_.filePath(QStringLiteral("locales"));
    if (!QFile::exists(locales + QStringLiteral("/ru_RU.UTF-8"))) {
        QVERIFY(QDir().mkpath(locales));
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                         locales + QStringLiteral("/ru_RU.UTF-8")});
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
            QSKIP("no Russian locale can be made here (Debian: locales)");
    }
    // A 64-bit x86 header cut short: the bench takes it for a library, the
    // loader rejects it in words of its own.
    QVERIFY(write(scratch_.filePath(QStringLiteral("short.so")),
                  QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20)));

    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.remove(QStringLiteral("LC_ALL"));
    variables.remove(QStringLiteral("LC_MESSAGES"));
    variables.remove(QStringLiteral("LANGUAGE"));
    variables.insert(QStringLiteral("LOCPATH"), locales);
    variables.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    QProcess process;
    process.setWorkingDirectory(scratch_.path());
    process.setProcessEnvironment(variables);
    process.start(scratch_.filePath(QStringLiteral("bin/itembench")), arguments);
    QVERIFY(process.waitForFinished(90000));
    // What the module reports goes to standard output in its own words.
    const QString output = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QVERIFY2(!output.contains(cyrillic), qPrintable(output));
}

QTEST_MAIN(TestEnglishWords)
#include "tst_englishwords.moc"
