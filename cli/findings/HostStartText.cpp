/*
 * Turns a HostStartProblem into an English sentence for the command line. The kind selects the
 * sentence and also decides what the other fields mean: path may be a program, a folder or a
 * setting's value, and output may be captured text or a list. Code that fills in a problem must
 * therefore keep to the reading of its kind here.
 */
#include "HostStartText.h"

#include "ConsoleOutput.h"
#include "ConsolePlatform.h"

#include <QStringList>

namespace {

// The system's English description, whatever the locale: the command
// line speaks English.
QString systemError(int error)
{
    // Zero means no system error is known and adds nothing, so the sentence simply ends; otherwise
    // the colon comes with the description, and callers put none of their own before it.
    return error != 0 ? QStringLiteral(": ") + systemErrorText(error) : QString();
}

} // namespace

QString describeStartProblem(const HostStartProblem &problem)
{
    using Kind = HostStartProblem::Kind;
    switch (problem.kind) {
    case Kind::NoWine:
        // The path separates two cases: if set, it is the value of ITEMBENCH_WINE that could not
        // be run; if empty, no Wine was found at all.
        if (!problem.path.isEmpty())
            return QStringLiteral("Windows modules need Wine, and ITEMBENCH_WINE names %1, which is no program "
                                  "that can be run (unset it to use the system's Wine, or install one: %2)")
                .arg(problem.path, wineInstallCommand());
        return QStringLiteral("Windows modules need Wine, and none was found; install it with: %1")
            .arg(wineInstallCommand());
    case Kind::NoThirtyTwoBitMachine:
        return QStringLiteral("this machine runs no 32-bit programs (its kernel or virtual machine lacks IA-32 "
                              "mode), so no 32-bit Windows module can run here; 64-bit Windows modules can");
    case Kind::ThirtyTwoBitWineFailed:
        // Wine's own output is the explanation when there is any; the silent case has its own
        // wording so that the sentence does not end in a bare colon.
        return problem.output.isEmpty()
            ? QStringLiteral("the 32-bit Wine (%1) does not start and says nothing about why").arg(problem.path)
            : QStringLiteral("the 32-bit Wine (%1) does not start: %2").arg(problem.path, problem.output);
    // For this kind, output holds the folders searched, one a line: "/a" and "/b" on two lines
    // become "/a, /b".
    case Kind::NoHostProgram:
        return QStringLiteral("the Windows item host %1 was found in none of %2 (it belongs in windows_host "
                              "beside itembench; ITEMBENCH_WINDOWS_HOST_DIR names another folder)")
            .arg(problem.path, problem.output.split(QLatin1Char('\n')).join(QStringLiteral(", ")));
    case Kind::PrefixFolderNotMade:
        return QStringLiteral("cannot create the folder %1 for Wine's environment%2")
            .arg(problem.path, systemError(problem.error));
    case Kind::PrefixTempNotMade:
        return QStringLiteral("cannot create a folder in %1 to prepare Wine's environment in%2")
            .arg(problem.path, systemError(problem.error));
    case Kind::PrefixNotMade:
        return problem.output.isEmpty()
            ? QStringLiteral("Wine could not make its environment in %1 and said nothing about why").arg(problem.path)
            : QStringLiteral("Wine could not make its environment in %1: %2").arg(problem.path, problem.output);
    // Two folders are involved: path is where the environment was made, target the name it should
    // have received.
    case Kind::PrefixNotRenamed:
        return QStringLiteral("cannot rename the Wine environment made in %1 to %2%3")
            .arg(problem.path, problem.target, systemError(problem.error));
    // The explanation here is the ready text in reason, not a system error number.
    case Kind::ProcessNotStarted:
        return QStringLiteral("cannot start %1: %2").arg(problem.path, problem.reason);
    case Kind::UnknownHostKind:
        return QStringLiteral("no item host exists for this kind of module");
    // None leaves the switch and reaches the general words below, so that a caller always gets
    // some text. With no default label, a compiler can warn about a kind that has no case.
    case Kind::None:
        break;
    }
    return QStringLiteral("for no reason given");
}
