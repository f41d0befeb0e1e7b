/*
 * Records an item test by running a child program and waiting for it while the bench keeps
 * repainting. The output path is asked for first, so cancelling starts nothing. The inputs then
 * travel as command-line options, and a local event loop runs until the child ends. Its exit
 * status decides between an error box with the child's own words and a line in the log.
 */
#include "ItemTestRecording.h"

#include "Dialogs.h"
#include "RunInputBlocker.h"
#include "RunInputs.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

namespace {

// The inputs as run's options take them; the lesson starts as it runs, as
// "Форма из DLL" starts it.
QStringList inputOptions(const RunInputs &in)
{
    const auto number = [](std::int32_t value) { return QString::number(value); };
    // Each value is an argument of its own, so spaces and quotes need no escaping here, and an
    // empty text still holds its place after its option.
    return {QStringLiteral("--id"),           number(in.ID),
            QStringLiteral("--test-type"),    number(in.MyTestType),
            QStringLiteral("--text"),         in.Text,
            QStringLiteral("--image"),        in.TestImageFN,
            QStringLiteral("--sound"),        in.TestSoundFN,
            QStringLiteral("--movie"),        in.TestMovieFN,
            QStringLiteral("--answers-type"), number(in.AnswersType),
            QStringLiteral("--weight"),       number(in.WeightTest),
            QStringLiteral("--seconds"),      number(in.SecondsTO),
            QStringLiteral("--script"),       in.MyScript,
            QStringLiteral("--lesson-seconds"), number(in.iCurSecForTO),
            QStringLiteral("--lesson-type"),  number(in.myLessonType)};
}

} // namespace

bool recordItemTest(QWidget *window, const QString &program, const RunInputs &inputs,
                    const std::function<void(const QString &)> &log)
{
    // Only the last suffix is dropped: /x/libm.1.so suggests libm.1-тест.toml in the home folder.
    const QString suggested = QDir(QDir::homePath())
                                  .filePath(QFileInfo(inputs.fnMyDLLFN).completeBaseName() + QStringLiteral("-тест.toml"));
    const std::optional<QString> chosen =
        BenchDialogs::getSaveFileName(window, {QStringLiteral("Тесты (*.toml)")}, suggested);
    if (!chosen)
        return false;
    QString path = *chosen;
    // Only a name without a suffix is completed; another suffix the user typed is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".toml");

    QProcess record;
    record.setProgram(program);
    record.setArguments(QStringList{QStringLiteral("record"), inputs.fnMyDLLFN, QStringLiteral("--output"), path}
                        + inputOptions(inputs));
    QEventLoop wait;
    QObject::connect(&record, &QProcess::finished, &wait, &QEventLoop::quit);
    // A failed start emits no finished signal, so it must end the wait itself. A crash is followed
    // by finished and needs nothing here.
    QObject::connect(&record, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            wait.quit();
    });
    record.start();
    {
        // As while a run's window is up: the bench takes no input, but repaints.
        RunInputBlocker blocker(window);
        // When the start fails at once, quit has already been called on a loop not yet running and
        // has no effect; entering exec then would wait for a signal that does not come.
        if (record.state() != QProcess::NotRunning)
            wait.exec();
    }
    const QString said = QString::fromUtf8(record.readAllStandardError()).trimmed();
    // The exit code means something only after a normal exit, so the other two conditions are
    // tested before it.
    if (record.error() == QProcess::FailedToStart || record.exitStatus() != QProcess::NormalExit
        || record.exitCode() != 0) {
        // The child's standard error explains the failure best; QProcess's own text serves when
        // the child said nothing, as when it did not start.
        BenchDialogs::showError(window,
                                QStringLiteral("Не удалось записать тест модуля %1.").arg(inputs.fnMyDLLFN),
                                said.isEmpty() ? record.errorString() : said);
        return false;
    }
    log(QStringLiteral("Тест записан в %1").arg(path));
    return true;
}
