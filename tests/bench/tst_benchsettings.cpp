// The bench's settings file as the window uses it: read at creation,
// written whole at close, and the messages when either fails.
#include "BenchTestSupport.h"
#include "FifoWatchdog.h"
#include "IniFile.h"
#include "RunInputs.h"
#include "SettingsPath.h"
#include "SpinEdit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

// Object names of the spin boxes, which are also their section names in the settings file.
// SpinEdit1 must stay first, because onlyOneEntryGivesDefaultsElsewhere skips it with mid(1).
const QStringList kSpinEdits = {"SpinEdit1", "SpinEdit2", "SEAnswersType", "SEWeightTest", "SESecondsTO",
                                "SEiCurSecForTO"};
// LEText must stay first: roundTripOfEveryEntry clears that one and skips it with mid(1) when it
// checks the others.
const QStringList kLabeledEdits = {"LEText", "LETestImageFN", "LETestSoundFN", "LETestMovieFN", "LEMyScript"};

// Replaces whatever the file held. A failed QVERIFY leaves only this helper: the failure is
// recorded, but the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, the same as an empty one. The callers therefore
// compare with text that is not empty, so a missing file fails them.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name must belong to a SpinEdit in the form, since the result of the lookup is used at once.
int spinValue(TFormMain &form, const QString &name)
{
    return form.findChild<SpinEdit *>(name)->readValue();
}

QString editText(TFormMain &form, const QString &name)
{
    return form.findChild<QLineEdit *>(name)->text();
}

// Gives a path its mode back when the test ends, so the folder can go.
struct ModeRestorer {
    // A constructor of its own: clang 14 takes no parenthesised
    // initialisation of an aggregate (std::optional::emplace needs it).
    ModeRestorer(QString path, mode_t mode) : path(std::move(path)), mode(mode) {}
    // Each object restores its path once; a copy would change the mode a second time when it is
    // destroyed.
    ModeRestorer(const ModeRestorer &) = delete;
    ModeRestorer &operator=(const ModeRestorer &) = delete;
    QString path;
    mode_t mode;
    // Locals are destroyed in reverse order, so a restorer declared after its QTemporaryDir runs
    // first, while the path still exists and before the folder is removed.
    ~ModeRestorer() { chmod(QFile::encodeName(path).constData(), mode); }
};

// What sits at the settings path when the bench starts.
enum class SettingsInPlace {
    NoPermissions, // a settings file with mode 0000
    WriteOnly,     // a settings file with mode 0200
    Directory,
    Fifo,
    LinkToDevZero,
    TooLarge, // a sparse file just above the size limit
};

// Puts it there; the returned guard gives back what the folder's removal needs.
std::shared_ptr<void> placeSettings(SettingsInPlace inPlace, const QString &path)
{
    // The POSIX calls below take the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray encoded = QFile::encodeName(path);
    switch (inPlace) {
    case SettingsInPlace::NoPermissions:
    case SettingsInPlace::WriteOnly:
        // Well-formed settings whose values differ from the design ones. If the window read them
        // after all, SpinEdit1 would show 7 and not 1, and the test would notice.
        writeFile(path, "[SpinEdit1]\nValue=7\n[LEText]\nText=сохранённое\n");
        // The mode is changed only after the contents are written, because a file with mode 0000
        // could no longer be opened for writing by an ordinary user.
        chmod(encoded.constData(), inPlace == SettingsInPlace::WriteOnly ? 0200 : 0000);
        // A shared_ptr<void> made from a ModeRestorer pointer remembers how to delete that type,
        // so its destructor still runs and restores the mode although the caller sees only void.
        return std::shared_ptr<void>(new ModeRestorer{path, 0644});
    case SettingsInPlace::Directory:
        QDir().mkdir(path);
        break;
    case SettingsInPlace::Fifo:
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, so a
        // careless load would hang here. unreadableFile sets a watchdog for this case.
        mkfifo(encoded.constData(), 0644);
        break;
    case SettingsInPlace::LinkToDevZero:
        // Reading /dev/zero never reaches an end, so a loader that reads until end of file would
        // not come back.
        QFile::link(QStringLiteral("/dev/zero"), path);
        break;
    case SettingsInPlace::TooLarge: {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("[SpinEdit1]\nValue=7\n");
            // Growing the file by resize leaves a hole, so it takes hardly any disk space. It
            // starts with a valid entry and is one byte over kMaxIniFileSize, so the size is the
            // reason to refuse it.
            file.resize(kMaxIniFileSize + 1);
        }
        break;
    }
    }
    // The other cases change no permissions, so there is nothing to give back and the guard is
    // null.
    return nullptr;
}

// Enough of what lstat says to tell whether anything replaced or changed
// the entry at a path.
struct FileState {
    // Stays false, with all other fields at their defaults, when lstat fails. Two states of a
    // missing path are therefore equal.
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    QString linkTarget;

    // The inode shows a replacement by another file, and the modification time, compared to the
    // nanosecond, shows a rewrite with the same bytes. timespec has no comparison of its own, so
    // its two parts are compared one by one.
    bool operator==(const FileState &other) const
    {
        return exists == other.exists && mode == other.mode && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && linkTarget == other.linkTarget;
    }
};

// Uses lstat, not stat, so a link is described as itself. For the link to /dev/zero this gives the
// link's own inode and times, and the target is recorded separately.
FileState fileState(const QString &path)
{
    FileState state;
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    // The values are matched to the members by position, so this list has to follow the order in
    // which FileState declares them.
    state = {true, info.st_mode, info.st_ino, info.st_size, info.st_mtim, QFile::symLinkTarget(path)};
    return state;
}

// QCOMPARE finds this overload through the argument's namespace and prints its text when states
// differ. The mode is in octal: a regular file with 0644 shows as 100644. The modification time is
// not printed, so two states that differ only there look the same in the message.
char *toString(const FileState &state)
{
    return QTest::toString(QStringLiteral("exists %1 mode %2 inode %3 size %4 link %5")
                               .arg(state.exists)
                               .arg(state.mode, 0, 8)
                               .arg(state.inode)
                               .arg(state.size)
                               .arg(state.linkTarget));
}

// What a save of an untouched window must write, byte for byte: the twelve sections in this order,
// an empty line between them and none after the last. A new entry, a changed design value or
// another order has to be repeated here.
const QByteArray kDesignFile = "[fnMyDLLFN]\nfnMyDLLFN=\n\n"
                               "[SpinEdit1]\nValue=1\n\n"
                               "[SpinEdit2]\nValue=2\n\n"
                               "[LEText]\nText=Пример Text в записи описания\n\n"
                               "[LETestImageFN]\nText=Пример TestImageFN в записи описания\n\n"
                               "[LETestSoundFN]\nText=Пример TestSoundFN в записи описания\n\n"
                               "[LETestMovieFN]\nText=Пример TestMovieFN в записи описания\n\n"
                               "[SEAnswersType]\nValue=3\n\n"
                               "[SEWeightTest]\nValue=4\n\n"
                               "[SESecondsTO]\nValue=5\n\n"
                               "[LEMyScript]\nText=Пример MyScript в записи описания\n\n"
                               "[SEiCurSecForTO]\nValue=6\n";

} // namespace

// Needed to use the enum as a column of test data; the macro must stand outside the unnamed
// namespace that holds the type.
Q_DECLARE_METATYPE(SettingsInPlace)

class TestBenchSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsPath_data();
    void settingsPath();
    void consoleLessTwinSharesSettings();
    void failureMessageNamesFolder_data();
    void failureMessageNamesFolder();
    void firstStartKeepsDesignAndCloseWritesAll();
    void windowDesignIsTheRunInputsDesign();
    void onlyOneEntryGivesDefaultsElsewhere();
    void integerForms_data();
    void integerForms();
    void roundTripOfEveryEntry();
    void otherSectionsDroppedAtSave();
    void unwritableFolder();
    void readOnlyFileLeftIntact();
    void unreadableFile_data();
    void unreadableFile();
    void unreadableFileRemovedBeforeClose();
    void readOnlyInstallFolder();
    void unreadableFileBesideReadOnlyInstall();
};

// Only the last extension of the file name is replaced: my.bench.exe gives my.bench.ini. A dot in
// a folder name, as in v1.2, is not taken for the start of an extension.
void TestBenchSettings::settingsPath_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("settings");
    QTest::newRow("no extension") << "/opt/bench/itembench" << "/opt/bench/itembench.ini";
    QTest::newRow("extension") << "/opt/bench/itembench.bin" << "/opt/bench/itembench.ini";
    QTest::newRow("last extension only") << "/opt/my.bench.exe" << "/opt/my.bench.ini";
    QTest::newRow("dot in folder") << "/opt/v1.2/itembench" << "/opt/v1.2/itembench.ini";
    QTest::newRow("root folder") << "/itembench" << "/itembench.ini";
}

void TestBenchSettings::settingsPath()
{
    QFETCH(QString, executable);
    QFETCH(QString, settings);
    QCOMPARE(settingsPathForExecutable(executable), settings);
}

// itembenchw.exe, the same program without a console, keeps the settings of
// itembench.exe beside it; a name that merely ends in w keeps its own.
void TestBenchSettings::consoleLessTwinSharesSettings()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Creates an empty file. The executables need only exist under their names; nothing here runs
    // them.
    const auto touch = [&](const QString &name) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("itembench.exe"));
    touch(QStringLiteral("itembenchw.exe"));
    // There is no dra.exe beside it, so the trailing w is part of the name and the settings stay
    // draw.ini. For itembenchw.exe the folder does hold the name without the w.
    touch(QStringLiteral("draw.exe"));
    QCOMPARE(settingsPathForExecutable(folder.filePath(QStringLiteral("itembenchw.exe"))),
             folder.filePath(QStringLiteral("itembench.ini")));
    QCOMPARE(settingsPathForExecutable(folder.filePath(QStringLiteral("itembench.exe"))),
             folder.filePath(QStringLiteral("itembench.ini")));
    QCOMPARE(settingsPathForExecutable(folder.filePath(QStringLiteral("draw.exe"))),
             folder.filePath(QStringLiteral("draw.ini")));
}

// The root rows guard against a doubled separator: the folder of /itembench.ini is "/", not "//".
// The relative row expects the current folder, since the message gives absolute paths.
void TestBenchSettings::failureMessageNamesFolder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("root folder") << "SaveMyParam" << "/itembench.ini" << "/";
    QTest::newRow("root folder, load") << "LoadMyParam" << "/itembench.ini" << "/";
    QTest::newRow("nested folder") << "SaveMyParam" << "/opt/bench/itembench.ini" << "/opt/bench/";
    QTest::newRow("relative path") << "LoadMyParam" << "itembench.ini" << QDir::currentPath() + "/";
}

void TestBenchSettings::failureMessageNamesFolder()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // The folder part ends with exactly one separator.
    QCOMPARE(settingsFailureMessage(operation, path),
             QStringLiteral("Ошибка ") + operation + "(" + fullPath + QStringLiteral("). Проверьте доступность папки ")
                 + folder);
}

// Without a settings file the window keeps its design values, and closing it writes all twelve
// entries although nobody changed one.
void TestBenchSettings::firstStartKeepsDesignAndCloseWritesAll()
{
    BenchWindow bench;
    const QString path = bench.form->settingsPath();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(spinValue(*bench.form, "SpinEdit1"), 1);
    QCOMPARE(editText(*bench.form, "LEText"), QStringLiteral("Пример Text в записи описания"));
    QCOMPARE(editText(*bench.form, "LEFN"), QString());

    bench.form->show();
    // close() returns false when the window ignores the close event, so this also checks that the
    // window agreed to close.
    QVERIFY(bench.form->close());
    QCOMPARE(readFile(path), kDesignFile);
}

// The command line starts from RunInputs' design values; they must stay
// those of the window.
void TestBenchSettings::windowDesignIsTheRunInputsDesign()
{
    BenchWindow bench;
    QVERIFY(bench.form->runInputs() == RunInputs{});
}

// A settings file that exists replaces the design values as a whole: an entry it lacks becomes 0
// or empty and does not keep its design value. SpinEdit2, for one, goes from 2 to 0. Only a
// missing file leaves the design in place.
void TestBenchSettings::onlyOneEntryGivesDefaultsElsewhere()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("itembench.ini");
    writeFile(path, "[SpinEdit1]\nValue=7\n");
    TFormMain form(path);
    QCOMPARE(spinValue(form, "SpinEdit1"), 7);
    for (const QString &name : kSpinEdits.mid(1))
        QCOMPARE(spinValue(form, name), 0);
    for (const QString &name : kLabeledEdits)
        QCOMPARE(editText(form, name), QString());
    QCOMPARE(form.fnMyDLLFN, QString());
}

// Text that is no integer gives 0, and so does a number out of range: 2147483648 is one more than
// a 32-bit int holds and is not cut down to the largest value. The design value of SESecondsTO is
// 5, so a 0 can't be a leftover.
void TestBenchSettings::integerForms_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("value");
    QTest::newRow("hex") << QByteArray("0x10") << 16;
    QTest::newRow("hex upper X") << QByteArray("0X1f") << 31;
    QTest::newRow("negative") << QByteArray("-12") << -12;
    QTest::newRow("no integer") << QByteArray("abc") << 0;
    QTest::newRow("out of range") << QByteArray("2147483648") << 0;
}

void TestBenchSettings::integerForms()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, value);
    QTemporaryDir folder;
    const QString path = folder.filePath("itembench.ini");
    // Written with CR LF line ends, unlike the other files in these tests, so the rows also show
    // that the CR does not become part of the value.
    writeFile(path, "[SESecondsTO]\r\nValue=" + stored + "\r\n");
    TFormMain form(path);
    QCOMPARE(spinValue(form, "SESecondsTO"), value);
}

// One window writes and a second one reads. The inner block destroys the first before the second
// is built, so the values can only have come through the file.
void TestBenchSettings::roundTripOfEveryEntry()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("itembench.ini");
    {
        TFormMain form(path);
        form.fnMyDLLFN = QStringLiteral("/opt/модули/libitem.so");
        int value = -3;
        // Multiplying by 7 from -3 gives each box a value of its own: -21, -147, -1029, -7203,
        // -50421 and -352947. Mixed-up entries and lost signs would both show.
        for (const QString &name : kSpinEdits)
            form.findChild<SpinEdit *>(name)->setValue(value *= 7);
        // Outer spaces, quotes, a semicolon and an equals sign are what an INI reader might trim
        // or take for syntax. The control's name in the text tells the entries apart.
        for (const QString &name : kLabeledEdits)
            form.findChild<QLineEdit *>(name)->setText(QStringLiteral(" \"%1: текст ; = \" ").arg(name));
        // Cleared after the loop has filled it, so one entry is saved empty. It must come back
        // empty and not as its design text.
        form.findChild<QLineEdit *>("LEText")->clear();
        form.show();
        QVERIFY(form.close());
    }
    TFormMain form(path);
    QCOMPARE(form.fnMyDLLFN, QStringLiteral("/opt/модули/libitem.so"));
    QCOMPARE(editText(form, "LEFN"), QStringLiteral("/opt/модули/libitem.so"));
    int value = -3;
    // Starts again from -3 and walks the boxes in the same order, so the same numbers come out.
    // The macro evaluates its argument once, so the multiplication happens once for each box.
    for (const QString &name : kSpinEdits)
        QCOMPARE(spinValue(form, name), value *= 7);
    QCOMPARE(editText(form, "LEText"), QString());
    for (const QString &name : kLabeledEdits.mid(1))
        QCOMPARE(editText(form, name), QStringLiteral(" \"%1: текст ; = \" ").arg(name));
}

// The file starts as exactly what a save would write plus one foreign section. The save must give
// back the first part alone, which shows that the file is written anew and not patched.
void TestBenchSettings::otherSectionsDroppedAtSave()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("itembench.ini");
    writeFile(path, QByteArray(kDesignFile) + "\n[Handmade]\nKey=1\n");
    TFormMain form(path);
    form.show();
    QVERIFY(form.close());
    QCOMPARE(readFile(path), kDesignFile);
}

// Only the folder is locked, while the file in it keeps its own permissions. The save must still
// fail, report it once, leave the old contents whole and let the window close.
void TestBenchSettings::unwritableFolder()
{
    QTemporaryDir root;
    const QString folder = root.filePath("locked");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/itembench.ini";
    writeFile(path, "[SpinEdit1]\nValue=9\n");
    QVERIFY(chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    // Declared after root, so it unlocks the folder before root tries to delete what is in it.
    ModeRestorer restore{folder, 0755};

    // Created before the form, so it catches messages from the form's constructor too, and it is
    // destroyed after the form.
    RecordedMessages messages;
    TFormMain form(path);
    form.show();
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().second,
             QStringLiteral("Ошибка SaveMyParam(") + path + QStringLiteral("). Проверьте доступность папки ")
                 + folder + QStringLiteral("/"));
    QCOMPARE(readFile(path), QByteArray("[SpinEdit1]\nValue=9\n"));
}

// The mirror case of unwritableFolder: the folder allows writing and the file does not. Replacing
// the file by a rename would be possible here, so the test holds the bench to respecting the
// file's own mode.
void TestBenchSettings::readOnlyFileLeftIntact()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("itembench.ini");
    const QByteArray old = "[LEText]\nText=старое\n";
    writeFile(path, old);
    QVERIFY(chmod(QFile::encodeName(path).constData(), 0444) == 0);
    ModeRestorer restore{path, 0644};

    RecordedMessages messages;
    TFormMain form(path);
    QCOMPARE(editText(form, "LEText"), QStringLiteral("старое"));
    // Changes a value, so that a save that went through in spite of the mode would show in the
    // file's contents.
    form.findChild<QLineEdit *>("LEText")->setText(QStringLiteral("новое"));
    form.show();
    QVERIFY(form.close());

    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().second,
             QStringLiteral("Ошибка SaveMyParam(") + path + QStringLiteral("). Проверьте доступность папки ")
                 + folder.path() + QStringLiteral("/"));
    QCOMPARE(readFile(path), old);
}

// Each row is something that exists at the settings path but can't be loaded as settings. The file
// that is writable but not readable matters most for the close: an overwrite would succeed there
// and lose the contents.
void TestBenchSettings::unreadableFile_data()
{
    QTest::addColumn<SettingsInPlace>("inPlace");
    QTest::newRow("no permission bits") << SettingsInPlace::NoPermissions;
    QTest::newRow("writable, not readable") << SettingsInPlace::WriteOnly;
    QTest::newRow("directory in its place") << SettingsInPlace::Directory;
    QTest::newRow("FIFO in its place") << SettingsInPlace::Fifo;
    QTest::newRow("link to /dev/zero") << SettingsInPlace::LinkToDevZero;
    QTest::newRow("larger than the limit") << SettingsInPlace::TooLarge;
}

// Two stages: the failed load is reported and the design values stay; then the close refuses to
// save, says why and leaves the entry as it was. The number of messages is checked after each
// stage, so an extra box fails the test too.
void TestBenchSettings::unreadableFile()
{
    QFETCH(SettingsInPlace, inPlace);
    QTemporaryDir folder;
    const QString path = folder.filePath("itembench.ini");
    // Must be declared after the folder, so that the mode is restored before the folder is
    // removed.
    const auto cleanUp = placeSettings(inPlace, path);
    // Taken once the entry is in place and before the window exists, so the comparison at the end
    // covers the load as well as the close.
    const FileState before = fileState(path);

    RecordedMessages messages;
    // Engaged only for the FIFO row. If the start had to be rescued within the watchdog's terms,
    // the test fails with a message instead of hanging.
    std::optional<FifoWatchdog> watchdog;
    if (inPlace == SettingsInPlace::Fifo)
        watchdog.emplace(path, std::chrono::seconds(5));
    TFormMain form(path);
    QVERIFY2(!watchdog || !watchdog->rescued(), "the start blocked on the FIFO");
    // Ends the watch here, so it covers the start alone and not the close further down.
    watchdog.reset();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().second,
             QStringLiteral("Ошибка LoadMyParam(") + path + QStringLiteral("). Проверьте доступность папки ")
                 + folder.path() + QStringLiteral("/"));
    // The bench runs on with its design values.
    QCOMPARE(spinValue(form, "SpinEdit1"), 1);
    QCOMPARE(editText(form, "LEText"), QStringLiteral("Пример Text в записи описания"));

    // The close must not put the window's values in place of settings it
    // never saw, and it says so; the window closes all the same.
    form.findChild<QLineEdit *>("LEText")->setText(QStringLiteral("новое"));
    form.show();
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown.at(1).second,
             QStringLiteral("Настройки не сохранены: файл настроек ") + path
                 + QStringLiteral(" не удалось прочитать при запуске, поэтому он оставлен как был."));
    // Equality includes inode and modification time, so even a rewrite with the same contents
    // would be found.
    QCOMPARE(fileState(path), before);
}

// The refusal to save after a failed load holds only as long as something is at the path. Once the
// file is gone, the close writes a new one and shows no second message.
void TestBenchSettings::unreadableFileRemovedBeforeClose()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("itembench.ini");
    // The guard acts on the path, not on a particular file, so at the end it sets the mode of the
    // file the close has newly written.
    const auto cleanUp = placeSettings(SettingsInPlace::WriteOnly, path);

    RecordedMessages messages;
    TFormMain form(path);
    QCOMPARE(messages.shown.size(), 1);
    // Nothing is left to protect once the user has removed the file.
    QVERIFY(QFile::remove(path));
    // Neither the stored 7 nor the design value 1, so finding 42 in the file proves that the
    // window's own value was saved.
    form.findChild<SpinEdit *>("SpinEdit1")->setValue(42);
    form.show();
    QVERIFY(form.close());
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(readFile(path).contains("[SpinEdit1]\nValue=42\n"));
}

// An install folder no save can write in (mode 0555, read-only for root
// too by the settings file's rule), holding the bench and its settings.
struct ReadOnlyInstall {
    // The order of the members matters. The paths below are built from root and folder in the
    // order of declaration, and root, as the first member, is destroyed last.
    QTemporaryDir root;
    QString folder = root.filePath("Program Files/itembench");
    QString beside = folder + "/itembench.ini";
    // Only named here, not created, so a save that goes there has to make the missing folders
    // itself.
    QString userFolder = root.filePath("home/.config/itembench");
    // Filled in by the constructor only after the folder is locked. As the last member it is
    // destroyed first and unlocks the folder before root is removed.
    std::optional<ModeRestorer> restore;

    explicit ReadOnlyInstall(const QByteArray &besideContents)
    {
        QDir().mkpath(folder);
        writeFile(beside, besideContents);
        // Comes last of the three steps: once the folder has mode 0555, an ordinary user could no
        // longer create the settings file in it.
        chmod(QFile::encodeName(folder).constData(), 0555);
        restore.emplace(folder, mode_t(0755));
    }
    // Works the location out anew at each call, as each start of the program would. A second call
    // can therefore find the user's file that an earlier window has saved.
    SettingsLocation location() const { return settingsLocationForExecutable(folder + "/itembench", userFolder); }
};

// Follows one value through two starts: 7 is read from the install folder, changed to 8 and saved
// to the user's folder, and the second start reads 8. The installed file keeps its 7.
void TestBenchSettings::readOnlyInstallFolder()
{
    const QByteArray installed = "[SpinEdit1]\nValue=7\n[LEText]\nText=из папки программы\n";
    ReadOnlyInstall install(installed);
    const QString userFile = install.userFolder + "/itembench.ini";
    const QString notice = QStringLiteral("Папка программы ") + install.folder
        + QStringLiteral(" закрыта для записи, поэтому настройки хранятся в ") + userFile;
    RecordedMessages messages;
    {
        // The first start begins with what the install folder holds.
        TFormMain form(install.location());
        QCOMPARE(spinValue(form, "SpinEdit1"), 7);
        QCOMPARE(editText(form, "LEText"), QStringLiteral("из папки программы"));
        // The list must match as a whole, so the notice is the only line in the log. It belongs in
        // the log and not in a message box, as the count of 0 below checks.
        QCOMPARE(logLines(form), QStringList{notice});
        form.findChild<SpinEdit *>("SpinEdit1")->setValue(8);
        form.show();
        QVERIFY(form.close());
    }
    QCOMPARE(messages.shown.size(), 0);
    QVERIFY(readFile(userFile).contains("[SpinEdit1]\nValue=8\n"));
    QCOMPARE(readFile(install.beside), installed);

    // Later starts read the user's own file.
    TFormMain form(install.location());
    QCOMPARE(spinValue(form, "SpinEdit1"), 8);
    QCOMPARE(logLines(form), QStringList{notice});
    QCOMPARE(messages.shown.size(), 0);
}

// The file beside the program exists but can't be read, and the user has none yet. Unlike in
// unreadableFile, the close does save, because it writes to another path than the one that failed
// to load.
void TestBenchSettings::unreadableFileBesideReadOnlyInstall()
{
    ReadOnlyInstall install("[SpinEdit1]\nValue=7\n");
    // Possible although the folder is already locked: changing the mode of an existing file needs
    // no write permission on its folder.
    chmod(QFile::encodeName(install.beside).constData(), 0000);
    // Declared after install, so the file gets its mode back first and the folder is unlocked
    // after it.
    ModeRestorer restoreFile{install.beside, 0644};
    const FileState before = fileState(install.beside);

    RecordedMessages messages;
    TFormMain form(install.location());
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown.first().second,
             QStringLiteral("Ошибка LoadMyParam(") + install.beside + QStringLiteral("). Проверьте доступность папки ")
                 + install.folder + QStringLiteral("/"));
    QCOMPARE(spinValue(form, "SpinEdit1"), 1);
    // The close writes the user's file, which was never there to lose; the
    // unreadable one stays as it was.
    form.show();
    QVERIFY(form.close());
    // Still the one message from the start: this close neither fails nor refuses to save.
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(readFile(install.userFolder + "/itembench.ini").contains("[SpinEdit1]\nValue=1\n"));
    QCOMPARE(fileState(install.beside), before);
}

// Creates the QApplication that the form and the other widgets need before the first test runs.
QTEST_MAIN(TestBenchSettings)
#include "tst_benchsettings.moc"
