// Where the bench keeps its settings: beside the executable where a save
// can write in that folder, otherwise in the user's own folder, started
// from the file beside the executable, with a line that says so.
#include "SettingsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr QFileDevice::Permissions kReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::ExeOther;

// An install folder a save cannot write in. On Linux its mode has no write
// bit, which the settings file's rule counts as read-only for root too. A
// Windows program cannot make one under Wine: neither the read-only
// attribute nor an access list keeps files out of a folder there, so the
// test set-up lends one made on the Linux side (ITEMBENCH_READONLY_FOLDER).
class ReadOnlyFolder {
public:
    ReadOnlyFolder()
    {
#ifdef Q_OS_WIN
        path_ = qEnvironmentVariable("ITEMBENCH_READONLY_FOLDER");
#else
        path_ = scratch_.filePath(QStringLiteral("Program Files"));
        QDir().mkdir(path_);
        QFile(QDir(path_).filePath(QStringLiteral("itembench.ini"))).open(QIODevice::WriteOnly);
        QFile::setPermissions(path_, kReadOnlyFolder);
#endif
    }
    ~ReadOnlyFolder()
    {
#ifndef Q_OS_WIN
        QFile::setPermissions(path_, kReadOnlyFolder | QFileDevice::WriteOwner);
#endif
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    QString path() const { return path_; }
    // Whether a file could still be made in it: under Wine, by a user that
    // Wine lets past the folder's mode. On Linux the mode decides.
    bool takesFiles() const
    {
#ifndef Q_OS_WIN
        return false;
#endif
        QFile probe(QDir(path_).filePath(QStringLiteral("probe-of-the-test")));
        if (!probe.open(QIODevice::NewOnly))
            return false;
        probe.remove();
        return true;
    }

private:
    QTemporaryDir scratch_;
    QString path_;
};

} // namespace

class TestSettingsLocation : public QObject {
    Q_OBJECT

private slots:
    void writableFolderKeepsFileBeside();
    void readOnlyFolderUsesUserFolder();
    void noUserFolderKeepsFileBeside();
    void linkToWritableFolderKeepsFileBeside();
    void userSettingsFolderIsTheUsersOwn();
};

void TestSettingsLocation::writableFolderKeepsFileBeside()
{
    QTemporaryDir install;
    QTemporaryDir user;
    const SettingsLocation location
        = settingsLocationForExecutable(install.filePath(QStringLiteral("itembench.exe")), user.path());
    QCOMPARE(location.path, install.filePath(QStringLiteral("itembench.ini")));
    QCOMPARE(location.seedPath, QString());
    QCOMPARE(location.notice, QString());
    // Finding out leaves nothing behind in either folder.
    QCOMPARE(QDir(install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(user.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestSettingsLocation::readOnlyFolderUsesUserFolder()
{
    ReadOnlyFolder install;
    if (install.path().isEmpty())
        QSKIP("no read-only folder was lent to this test (ITEMBENCH_READONLY_FOLDER)");
    if (install.takesFiles())
        QSKIP("the read-only folder takes files for this user: nothing to fall back from");
    QTemporaryDir user;
    const QString userFolder = user.filePath(QStringLiteral("роуминг/itembench"));

    const SettingsLocation location
        = settingsLocationForExecutable(QDir(install.path()).filePath(QStringLiteral("itembench.exe")), userFolder);
    const QString beside = QDir(install.path()).filePath(QStringLiteral("itembench.ini"));
    QCOMPARE(location.path, userFolder + QStringLiteral("/itembench.ini"));
    QCOMPARE(location.seedPath, beside);
    QCOMPARE(location.notice,
             QStringLiteral("Папка программы ") + QDir::toNativeSeparators(install.path())
                 + QStringLiteral(" закрыта для записи, поэтому настройки хранятся в ")
                 + QDir::toNativeSeparators(userFolder + QStringLiteral("/itembench.ini")));
    // Nothing is written before the window's close.
    QVERIFY(!QFileInfo::exists(userFolder));
}

void TestSettingsLocation::noUserFolderKeepsFileBeside()
{
    ReadOnlyFolder install;
    if (install.path().isEmpty())
        QSKIP("no read-only folder was lent to this test (ITEMBENCH_READONLY_FOLDER)");
    const QString executable = QDir(install.path()).filePath(QStringLiteral("itembench.exe"));
    const SettingsLocation location = settingsLocationForExecutable(executable, QString());
    QCOMPARE(location.path, settingsPathForExecutable(executable));
    QCOMPARE(location.seedPath, QString());
}

void TestSettingsLocation::linkToWritableFolderKeepsFileBeside()
{
#ifdef Q_OS_WIN
    QSKIP("a settings file that is a symbolic link is a Linux set-up");
#else
    // Someone who linked the settings file to one of their own wants that one.
    QTemporaryDir kept;
    const QString target = kept.filePath(QStringLiteral("my-settings.ini"));
    ReadOnlyFolder install;
    const QString beside = QDir(install.path()).filePath(QStringLiteral("itembench.ini"));
    QFile::setPermissions(install.path(), kReadOnlyFolder | QFileDevice::WriteOwner);
    QVERIFY(QFile::remove(beside));
    QVERIFY(QFile::link(target, beside));
    QFile::setPermissions(install.path(), kReadOnlyFolder);

    QTemporaryDir user;
    const SettingsLocation location
        = settingsLocationForExecutable(QDir(install.path()).filePath(QStringLiteral("itembench")), user.path());
    QCOMPARE(location.path, beside);
    QCOMPARE(location.notice, QString());
#endif
}

void TestSettingsLocation::userSettingsFolderIsTheUsersOwn()
{
    const QString folder = userSettingsFolder();
    QVERIFY(QDir::isAbsolutePath(folder));
    QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("itembench"));
#ifdef Q_OS_WIN
    QCOMPARE(QDir::toNativeSeparators(folder),
             QDir::toNativeSeparators(qEnvironmentVariable("APPDATA") + QStringLiteral("/itembench")));
#else
    QCOMPARE(folder, qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))
                         + QStringLiteral("/itembench"));
#endif
}

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
