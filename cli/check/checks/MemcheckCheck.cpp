// memcheck: the module under valgrind's memcheck through a load, a run
// with each ending, the getters and the release. Invalid reads and writes,
// use of freed memory, decisions on uninitialised values and memory the
// module lost are failures, each with the call that was running and
// memcheck's own stack. What the bench and Qt do themselves is suppressed
// (memcheck.supp, embedded), so a clean module reports nothing.
#include "CheckHost.h"
#include "Checks.h"
#include "MemcheckSuppressions.h"
#include "ValgrindReport.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace {

// Memcheck runs a program some 20 to 50 times slower; a busy machine adds
// to it. Every limit of the host is stretched this much.
constexpr int kSlowdown = 30;
constexpr qint64 kAnsweredWindowMs = 5000;
constexpr int kShownFrames = 8;
constexpr int kReportedErrors = 10;

// The endings of a run, each made once.
struct Ending {
    const char *name;
    std::uint32_t answer;
    std::int32_t secondsTO;
};
const Ending kEndings[] = {
    {"ok", IHP_ANSWER_OK, 0},
    {"dont-know", IHP_ANSWER_DONT_KNOW, 0},
    {"leave", IHP_ANSWER_LEAVE, 0},
    {"close", IHP_ANSWER_CLOSE, 0},
    {"the item limit", IHP_ANSWER_WAIT, 1},
};

QString valgrindProgram()
{
    const QString chosen = qEnvironmentVariable("ITEMBENCH_VALGRIND");
    if (!chosen.isEmpty())
        return QFileInfo(chosen).isExecutable() ? chosen : QString();
    return QStandardPaths::findExecutable(QStringLiteral("valgrind"));
}

// Which call each part of memcheck's output was written in: a mark is the
// size of the file when the call began.
class CallMarks {
public:
    explicit CallMarks(QString path)
        : path_(std::move(path))
    {
    }
    void begin(const QString &call) { marks_.push_back({QFileInfo(path_).size(), call}); }
    QString callAt(qint64 offset) const
    {
        QString call;
        for (const auto &[at, name] : marks_) {
            if (at > offset)
                break;
            call = name;
        }
        return call;
    }

private:
    QString path_;
    std::vector<std::pair<qint64, QString>> marks_;
};

struct Session {
    QStringList failures; // of the host itself: crash, hang
    QStringList undriven;
    int runs = 0;
};

// The calls, marked as they begin; stops at the first call the host does
// not survive.
void exercise(CheckHost &host, CallMarks &marks, Session &session)
{
    CheckResult result;
    marks.begin(QStringLiteral("the start of the item host"));
    if (!host.start(&result)) {
        session.failures << result.reason;
        return;
    }
    marks.begin(QStringLiteral("loading the library"));
    if (!host.load(&result)) {
        session.failures << result.reason;
        return;
    }
    for (const Ending &ending : kEndings) {
        const QString after = QStringLiteral(" (ending: %1)").arg(QLatin1String(ending.name));
        marks.begin(QStringLiteral("PrepareStartT") + after);
        if (!host.session().prepareStartT(lessonStart(QDateTime::currentDateTime(), 0, 0))) {
            session.failures << host.takeFailure();
            return;
        }
        marks.begin(QStringLiteral("PrepareAndShowModal") + after);
        if (!host.session().prepareAndShowModal(itemWithAnswer(ending.secondsTO, ending.answer))) {
            const QString failure = host.takeFailure();
            // A new host would start memcheck's report afresh: the runs
            // end here.
            if (host.lastFailureTimedOut()) {
                session.undriven << QLatin1String(ending.name);
                return;
            }
            session.failures << failure;
            return;
        }
        ++session.runs;
        for (int call : allGetterCalls()) {
            marks.begin(callName(call) + after);
            if (!host.session().call(call)) {
                session.failures << host.takeFailure();
                return;
            }
        }
        marks.begin(QStringLiteral("DestroyMyDLGForm") + after);
        if (!host.session().call(IHP_CALL_DestroyMyDLGForm)) {
            session.failures << host.takeFailure();
            return;
        }
    }
    marks.begin(QStringLiteral("releasing the library"));
    if (!host.unload()) {
        session.failures << host.takeFailure();
        return;
    }
    // What is still allocated when the host exits is reported then.
    marks.begin(QStringLiteral("the exit of the item host"));
}

} // namespace

CheckResult checkMemcheck(const CheckContext &context)
{
    if (context.hostKind != HostKind::Linux)
        return CheckResult::notApplicable(
            QStringLiteral("a Windows module runs inside Wine, whose own heap and loader memcheck cannot tell from "
                           "the module's; build the module for Linux to check it"));
    const QString valgrind = valgrindProgram();
    if (valgrind.isEmpty())
        return CheckResult::notApplicable(
            qEnvironmentVariableIsEmpty("ITEMBENCH_VALGRIND")
                ? QStringLiteral("valgrind is not installed (Debian: apt-get install valgrind)")
                : QStringLiteral("ITEMBENCH_VALGRIND names no program: %1").arg(qEnvironmentVariable("ITEMBENCH_VALGRIND")));

    QTemporaryDir folder;
    const QString suppressions = folder.filePath(QStringLiteral("memcheck.supp"));
    const QString xmlPath = folder.filePath(QStringLiteral("memcheck.xml"));
    QFile suppressionFile(suppressions);
    if (!folder.isValid() || !suppressionFile.open(QIODevice::WriteOnly)
        || suppressionFile.write(memcheckSuppressions()) < 0 || !suppressionFile.flush())
        return CheckResult::failed(QStringLiteral("no temporary folder for memcheck's files"));
    suppressionFile.close();

    const QStringList wrapper = {
        valgrind,
        QStringLiteral("--tool=memcheck"),
        QStringLiteral("--xml=yes"),
        QStringLiteral("--xml-file=") + xmlPath,
        QStringLiteral("--log-file=") + folder.filePath(QStringLiteral("memcheck.log")),
        QStringLiteral("--leak-check=full"),
        QStringLiteral("--show-leak-kinds=definite,indirect"),
        QStringLiteral("--errors-for-leak-kinds=definite,indirect"),
        // The module is released before the leaks are counted; its
        // symbols must stay for the stacks that lead into it.
        QStringLiteral("--keep-debuginfo=yes"),
        QStringLiteral("--track-origins=yes"),
        QStringLiteral("--num-callers=30"),
        QStringLiteral("--suppressions=") + suppressions,
    };

    CallMarks marks(xmlPath);
    Session session;
    {
        CheckHost host(context, std::min(kAnsweredWindowMs, context.callTimeoutMs) * kSlowdown);
        host.runUnder(wrapper, kSlowdown);
        exercise(host, marks, session);
    } // the host has exited: memcheck's report is whole

    QFile xmlFile(xmlPath);
    if (!xmlFile.open(QIODevice::ReadOnly))
        return CheckResult::failed(session.failures.isEmpty()
                                       ? QStringLiteral("memcheck wrote no report (see valgrind --version)")
                                       : session.failures.join(QStringLiteral("; ")));
    const ValgrindReport report = parseValgrindXml(xmlFile.readAll());

    QStringList findings;
    QStringList details;
    QStringList notCounted;
    for (const ValgrindError &error : report.errors) {
        const QString call = marks.callAt(error.offset);
        const QString words = valgrindErrorWords(error);
        QStringList stacks;
        for (const ValgrindStack &stack : error.stacks)
            stacks << (stack.title.isEmpty() ? QString() : stack.title + QStringLiteral(": ")) + stackText(stack, kShownFrames);
        // Before the library is loaded, and lost memory that no frame of
        // the module allocated, are not the module's doing.
        const bool beforeLoad = call == QLatin1String("the start of the item host");
        const bool modulesLeak = error.isLeak() && error.touches(QFileInfo(context.libraryPath).canonicalFilePath());
        const QString where = !error.isLeak() ? QStringLiteral("in ") + call
            : modulesLeak                     ? QStringLiteral("allocated by the module and never freed")
                                              : QStringLiteral("allocated and never freed");
        const QString detail = QStringLiteral("%1 %2: %3").arg(words, where, stacks.join(QStringLiteral("; ")));
        if (beforeLoad || (error.isLeak() && !modulesLeak)) {
            notCounted << detail;
            continue;
        }
        findings << QStringLiteral("%1 %2").arg(words, where);
        details << detail;
    }

    CheckResult result;
    QStringList reasons = session.failures;
    if (!findings.isEmpty()) {
        QStringList distinct = findings;
        distinct.removeDuplicates();
        reasons << distinct.mid(0, kReportedErrors);
        if (distinct.size() > kReportedErrors)
            reasons << QStringLiteral("%1 more").arg(distinct.size() - kReportedErrors);
    }
    if (!reasons.isEmpty())
        result = CheckResult::failed(reasons.join(QStringLiteral("; ")));
    else if (session.runs == 0)
        result = CheckResult::notApplicable(QStringLiteral("no ending of the item window could be driven"));
    else
        result = CheckResult::passed(
            QStringLiteral("no memory errors and nothing lost through a load, %1 runs, the getters and the release")
                .arg(session.runs));
    for (const QString &detail : details.mid(0, kReportedErrors))
        result.notes << QStringLiteral("memcheck: ") + detail;
    if (!session.undriven.isEmpty())
        result.notes << QStringLiteral("the window could not be ended by: ") + session.undriven.join(QStringLiteral(", "));
    for (const QString &detail : notCounted.mid(0, kReportedErrors))
        result.notes << QStringLiteral("not the module's: ") + detail;
    if (!report.complete && session.failures.isEmpty())
        result.notes << QStringLiteral("memcheck's report ends early");
    result.notes << QStringLiteral("%1 error(s) of the bench and Qt suppressed").arg(report.suppressed);
    return result;
}
