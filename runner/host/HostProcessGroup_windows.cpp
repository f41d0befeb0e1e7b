#include "HostProcessGroup.h"

// Windows: the host starts suspended and is put into a Job Object of its
// own before it runs, so every process its module starts is in the job
// too; closing the job's last handle ends them all (kill on close), also
// when this program ends unexpectedly.

#include "HostJobs_windows.h"
#include "LeftoverProcesses.h"

#include <windows.h>
#include <tlhelp32.h>

namespace {

// The host's threads: only its first, as it starts suspended.
void resumeThreadsOf(DWORD pid)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (bool more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid)
            continue;
        if (const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

} // namespace

struct HostProcessGroup::Private {
    HANDLE job = nullptr;
    DWORD pid = 0;
};

HostProcessGroup::HostProcessGroup()
    : d(std::make_unique<Private>())
{
}

HostProcessGroup::~HostProcessGroup()
{
    if (!d->job)
        return;
    if (adoptsOrphans())
        keepEndedHostJob({d->job, d->pid});
    else
        CloseHandle(d->job);
}

void HostProcessGroup::prepare(QProcess &process)
{
    d->job = CreateJobObjectW(nullptr, nullptr);
    if (d->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(d->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_SUSPENDED;
    });
}

void HostProcessGroup::started(QProcess &process)
{
    d->pid = DWORD(process.processId());
    if (d->job) {
        if (const HANDLE host = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, d->pid)) {
            AssignProcessToJobObject(d->job, host);
            CloseHandle(host);
        }
    }
    resumeThreadsOf(d->pid);
}

void HostProcessGroup::killAll()
{
    if (d->job)
        TerminateJobObject(d->job, 1);
    if (const HANDLE host = OpenProcess(PROCESS_TERMINATE, FALSE, d->pid)) {
        TerminateProcess(host, 1);
        CloseHandle(host);
    }
}
