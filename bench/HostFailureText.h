#pragma once

// What a person is told when an item host failed, in the bench's language.

#include "ItemHostSession.h"
#include "LeftoverProcesses.h"

#include <QString>

// One sentence naming the library, what became of its host and the call it
// was in, e.g. "Модуль /x/libm.so аварийно завершён сигналом SIGSEGV (11);
// вызов: PrepareAndShowModal."
QString hostFailureText(const QString &library, const HostFailure &failure);

// Where the module crashed, for the details of the message: the fault
// address and the crashed thread's frames, one a line; empty without a
// crash report.
QString hostCrashDetails(const HostFailure &failure);

// The question asked when a host stops responding inside a call.
QString notRespondingQuestion(const QString &library, int ihpCall);

// "SIGSEGV" for 11 and so on; "сигнал N" for a number without a name.
QString signalName(int signal);

// The name a message gives a call: "PrepareAndShowModal", "загрузка библиотеки", ...
QString hostCallName(int ihpCall);

// Why no host could be started, e.g. "не найдена программа item-host-64.exe (...)".
QString hostStartProblemText(const HostStartProblem &problem);

// What the bench says when a Windows module needs a Wine that is not
// there, with the command that installs it.
QString wineNeededMessage();

// What the bench says on a machine that cannot run 32-bit programs at all.
QString thirtyTwoBitUnsupportedMessage();

// What a module left running after its host ended, now ended, for the log:
// "Модуль оставил запущенные процессы (2), они завершены: sleep 302 (pid 4711), ...".
QString leftoverProcessesText(const QList<LeftoverProcess> &processes);
