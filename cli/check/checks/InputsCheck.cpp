// inputs: a module must survive every record a caller may pass, not only
// the design values: empty and 64 K texts, astral and right-to-left
// characters, odd file names, extreme integers, impossible dates, and then
// random records from a seed. Each input gets a fresh load and a window
// answered at once; a crash, a hang, a result other than 1, 2 or 5 or a
// broken text fails the check, naming the input and how to replay it.
#include "CheckHost.h"
#include "Checks.h"
#include "InputRecords.h"
#include "OutputFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace {

// An answered window ends at once; this long is plenty.
constexpr qint64 kAnsweredWindowMs = 5000;
// 13 s for the whole check of the bench's own module on a busy 2-core machine.
constexpr int kDefaultRandomInputs = 500;
// Past this many failing inputs the rest are only counted.
constexpr int kReportedFailures = 5;
// A failing input is tried this many times more before it is blamed: a
// failure it does not bring back is not the input's (a thread the module
// left behind crashed in the next load, the machine was slow).
constexpr int kReplays = 3;

struct Trial {
    enum class Kind { Passed, Failed, Undriven };
    Kind kind = Kind::Passed;
    QString finding;
    std::optional<std::int32_t> startReturn;
    QDateTime startCalledAt; // when PrepareStartT was called
};

bool hasLoneSurrogates(const InputsRecord &record)
{
    const ShowModalArgs &r = record.item;
    return hasLoneSurrogate(r.Text) || hasLoneSurrogate(r.TestImageFN) || hasLoneSurrogate(r.TestSoundFN)
        || hasLoneSurrogate(r.TestMovieFN) || hasLoneSurrogate(r.MyScript);
}

// One input in a fresh load: PrepareStartT, the window answered ok at once,
// the text getters, DestroyMyDLGForm, release. False with *stop filled
// when the library cannot be loaded at all.
Trial tryInput(CheckHost &host, const InputsRecord &record, CheckResult *stop)
{
    Trial trial;
    const auto failed = [&](const QString &finding) {
        trial.kind = Trial::Kind::Failed;
        trial.finding = finding;
        return trial;
    };
    CheckResult loadResult;
    if (!host.load(&loadResult)) {
        if (loadResult.startError)
            *stop = loadResult;
        return failed(loadResult.reason);
    }
    trial.startCalledAt = QDateTime::currentDateTime();
    trial.startReturn = host.session().prepareStartT(record.start);
    if (!trial.startReturn)
        return failed(host.takeFailure());
    ShowModalArgs item = record.item;
    item.answer = IHP_ANSWER_OK;
    item.answerAfterMs = 0;
    const std::optional<CallReply> reply = host.session().prepareAndShowModal(item);
    if (!reply) {
        const QString failure = host.takeFailure();
        if (host.lastFailureTimedOut()) {
            trial.kind = Trial::Kind::Undriven;
            trial.finding = QStringLiteral("the window answered ok stayed open (%1)").arg(failure);
            return trial;
        }
        return failed(failure);
    }
    QStringList findings;
    if (reply->value != ITEM_RESULT_DONE && reply->value != ITEM_RESULT_DONT_KNOW && reply->value != ITEM_RESULT_LEAVE_TEST)
        findings << QStringLiteral("PrepareAndShowModal returned %1, not 1, 2 or 5").arg(reply->value);
    // A module may well give back a lone surrogate it was given.
    const bool loneSurrogatesSent = hasLoneSurrogates(record);
    for (int call : textGetterCalls()) {
        const std::optional<CallReply> text = host.session().call(call);
        if (!text)
            return failed(host.takeFailure());
        const QString finding = loneSurrogatesSent ? (text->text.isOk() ? QString() : describeText(text->text))
                                                   : textFinding(text->text);
        if (!finding.isEmpty())
            findings << QStringLiteral("%1 returned %2").arg(callName(call), finding);
    }
    if (!host.session().call(IHP_CALL_DestroyMyDLGForm) || !host.unload())
        return failed(host.takeFailure());
    if (!findings.isEmpty())
        return failed(findings.join(QStringLiteral("; ")));
    return trial;
}

QString shellQuoted(const QString &text)
{
    static const QString plain = QStringLiteral("-_./=:,+@%");
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return (c.unicode() < 128 && c.isLetterOrNumber()) || plain.contains(c);
        }))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Where the replays of one inputs check go: the report's "replays" folder
// when there is a report, else a folder of the user's own made for them;
// either is made when the first replay is written. Files are made anew and
// put in place, never written through what is there (OutputFile.h).
class ReplayFiles {
public:
    explicit ReplayFiles(const CheckContext &context)
        : context_(context)
    {
        // Modules of one name from different folders share a report folder.
        const QString path = QFileInfo(context.libraryPath).absoluteFilePath();
        stem_ = QStringLiteral("inputs-%1-%2-")
                    .arg(QFileInfo(path).fileName(),
                         QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256)
                                                 .toHex()
                                                 .left(8)));
    }

    // Writes the record; the command that replays it, or empty with
    // *error saying why it could not be written.
    QString write(const InputsRecord &record, const QString &tag, QString *error)
    {
        if (!folder_ && !open(error))
            return QString();
        const QString name = stem_ + tag + QStringLiteral(".json");
        const QByteArray json = QJsonDocument(inputsRecordJson(record)).toJson(QJsonDocument::Indented);
        if (!folder_->write(name, json, error))
            return QString();
        return QStringLiteral("%1 run %2 --inputs-file %3 --answer ok --timeout %4")
            .arg(shellQuoted(QCoreApplication::applicationFilePath()), shellQuoted(context_.libraryPath),
                 shellQuoted(folder_->filePath(name)),
                 QString::number(double(std::min(kAnsweredWindowMs, context_.callTimeoutMs)) / 1000.0));
    }

private:
    bool open(QString *error)
    {
        if (context_.reportFolder.isEmpty()) {
            folder_ = OutputFolder::makePrivate(QStringLiteral("itembench-replays-"), error);
        } else if (const std::optional<OutputFolder> report = OutputFolder::open(context_.reportFolder, error)) {
            folder_ = report->subfolder(QStringLiteral("replays"), error);
        }
        return folder_.has_value();
    }

    const CheckContext &context_;
    QString stem_;
    std::optional<OutputFolder> folder_;
};

class InputsRun {
public:
    explicit InputsRun(const CheckContext &context)
        : context_(context)
        , host_(context, std::min(kAnsweredWindowMs, context.callTimeoutMs))
        , replays_(context)
    {
    }

    CheckResult run()
    {
        lessonStartedAt_ = QDateTime::currentDateTime();
        const InputsRecord baseline = baselineRecord(lessonStart(lessonStartedAt_, 0, 0));
        baselineStart_ = baseline.start;
        // The design values first: a module that fails on them is the
        // other checks' finding, and this one has nothing to add.
        const Trial first = tryInput(host_, baseline, &stop_);
        if (stop_.startError)
            return stop_;
        if (first.kind == Trial::Kind::Undriven)
            return CheckResult::notApplicable(QStringLiteral("the item window did not end when answered ok"));
        if (first.kind == Trial::Kind::Failed)
            return CheckResult::notApplicable(QStringLiteral("the design values already fail (%1); the other checks tell more")
                                                  .arg(first.finding));

        const std::vector<InputCase> cases = edgeCases(baseline);
        QStringList startReturns;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const InputCase &c = cases[i];
            const Trial trial = tryInput(host_, c.record, &stop_);
            if (stop_.startError)
                return stop_;
            if (c.field == QLatin1String("lessonStart"))
                startReturns << QStringLiteral("%1 for %2").arg(trial.startReturn ? QString::number(*trial.startReturn) : QStringLiteral("nothing"), c.what);
            if (trial.kind != Trial::Kind::Passed)
                fail(QStringLiteral("edge case %1").arg(i + 1),
                     QStringLiteral("edge case %1 of %2, %3 = %4 (%5)")
                         .arg(i + 1)
                         .arg(cases.size())
                         .arg(c.field, describedField(c.record, baseline, c.field), c.what),
                     trial, c.record, QStringLiteral("edge%1").arg(i + 1));
        }

        const int count = context_.randomInputs >= 0 ? context_.randomInputs : kDefaultRandomInputs;
        for (int index = 1; index <= count; ++index) {
            const InputsRecord record = randomRecord(context_.seed, index, baseline);
            const Trial trial = tryInput(host_, record, &stop_);
            if (stop_.startError)
                return stop_;
            if (trial.kind == Trial::Kind::Passed)
                continue;
            if (failures_.size() >= kReportedFailures) {
                ++unreported_;
                continue;
            }
            // Fields that do not matter are put back, so that the input
            // named is the one that breaks the module.
            const InputsRecord smallest = narrowed(record, baseline);
            const QString name = QStringLiteral("random record %1 of seed %2").arg(index).arg(context_.seed);
            fail(name, name + QStringLiteral(", ") + differingFields(smallest, baseline).join(QStringLiteral(", ")),
                 trial, smallest, QStringLiteral("s%1-%2").arg(context_.seed).arg(index));
        }

        const int total = int(cases.size()) + count + 1;
        CheckResult result;
        if (failures_.isEmpty()) {
            result = CheckResult::passed(QStringLiteral("%1 inputs: the design values, %2 edge cases, %3 random records")
                                             .arg(total)
                                             .arg(cases.size())
                                             .arg(count));
        } else {
            // The first in the reason, every one in the notes.
            result = CheckResult::failed(failures_.constFirst());
            const int more = int(failures_.size()) - 1 + unreported_;
            if (more > 0)
                result.reason += QStringLiteral(" (and %1 more failing input%2)").arg(more).arg(more == 1 ? QString() : QStringLiteral("s"));
        }
        result.notes << QStringLiteral("seed %1 (--seed %1 draws the same records)").arg(context_.seed);
        result.notes << QStringLiteral("PrepareStartT returned ") + startReturns.join(QStringLiteral(", "));
        result.notes << replayNotes_;
        if (unreported_ > 0)
            result.notes << (unreported_ == 1 ? QStringLiteral("1 more failing input, not named")
                                              : QStringLiteral("%1 more failing inputs, not named").arg(unreported_));
        return result;
    }

private:
    static QString describedField(const InputsRecord &record, const InputsRecord &baseline, const QString &field)
    {
        for (const QString &part : differingFields(record, baseline)) {
            if (part.startsWith(field + QStringLiteral(" = ")))
                return part.mid(field.size() + 3);
        }
        // The same as the design value, as lesson type 0 is.
        return QStringLiteral("the design value");
    }

    // name: "edge case 3"; input: the name with the fields that matter.
    void fail(const QString &name, const QString &input, const Trial &trial, const InputsRecord &record,
              const QString &fileTag)
    {
        if (failures_.size() >= kReportedFailures) {
            ++unreported_;
            return;
        }
        const int failing = failingReplays(record);
        if (failing == 0) {
            failures_ << QStringLiteral("%1: %2, not tied to the input: it passed %3 replays of %3")
                             .arg(input, trial.finding)
                             .arg(kReplays);
            if (failures_.size() > 1)
                replayNotes_ << failures_.constLast();
            return;
        }
        failures_ << QStringLiteral("%1: %2 (fails %3 of %4 replays)").arg(input, trial.finding).arg(failing).arg(kReplays);
        if (failures_.size() > 1)
            replayNotes_ << failures_.constLast();
        InputsRecord replayed = record;
        // The lesson of the design values started when the check did: the
        // replay starts it as long before its own call, so that a replay
        // made later does not find the lesson limit run out.
        if (lessonStartedAt_.isValid() && lessonStartText(record.start) == lessonStartText(baselineStart_))
            replayed.lessonStartedBeforeCallMs = lessonStartedAt_.msecsTo(trial.startCalledAt);
        QString error;
        const QString command = replays_.write(replayed, fileTag, &error);
        replayNotes_ << (command.isEmpty() ? QStringLiteral("%1: the record could not be written for a replay: %2").arg(name, error)
                                           : QStringLiteral("replay %1: %2").arg(name, command));
    }

    // How many of kReplays fresh tries of the input fail.
    int failingReplays(const InputsRecord &record)
    {
        // The input's own crash was noted; its replays would count it again.
        host_.noteCrashes(false);
        int failing = 0;
        for (int replay = 0; replay < kReplays; ++replay) {
            CheckResult ignored;
            failing += tryInput(host_, record, &ignored).kind != Trial::Kind::Passed;
        }
        host_.noteCrashes(true);
        return failing;
    }

    // Puts each field back to its design value while the input still fails.
    InputsRecord narrowed(const InputsRecord &record, const InputsRecord &baseline)
    {
        InputsRecord smallest = record;
        // The input's own crash was noted; its narrower kin would count it again.
        host_.noteCrashes(false);
        for (const QString &field : recordFieldNames()) {
            const InputsRecord candidate = withFieldOf(smallest, field, baseline);
            if (differingFields(candidate, baseline).size() == differingFields(smallest, baseline).size())
                continue;
            if (differingFields(candidate, baseline).isEmpty())
                break;
            CheckResult ignored;
            if (tryInput(host_, candidate, &ignored).kind != Trial::Kind::Passed)
                smallest = candidate;
        }
        host_.noteCrashes(true);
        return smallest;
    }

    const CheckContext &context_;
    CheckHost host_;
    ReplayFiles replays_;
    QDateTime lessonStartedAt_;
    TMyStartRecord baselineStart_{};
    CheckResult stop_;
    QStringList failures_;
    QStringList replayNotes_;
    int unreported_ = 0;
};

} // namespace

CheckResult checkInputs(const CheckContext &context)
{
    return InputsRun(context).run();
}
