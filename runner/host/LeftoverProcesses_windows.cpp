#include "LeftoverProcesses.h"

// Windows: each host runs in a Job Object of its own, which whatever its
// module starts joins; what is still in the job once the host has ended
// was left running by the module.

#include "HostJobs_windows.h"

#include <QFileInfo>

#include <windows.h>

#include <atomic>

namespace {

// More than a module starts; a job that holds more is ended all the same.
constexpr DWORD kMostListed = 256;

std::atomic<bool> takesLeftovers{false};

std::vector<EndedHostJob> &endedJobs()
{
    static std::vector<EndedHostJob> jobs;
    return jobs;
}

// The program's file name: Windows keeps no command line that another
// process may read without reading its memory.
QString programOf(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return QStringLiteral("?");
    wchar_t path[MAX_PATH * 2];
    DWORD size = DWORD(std::size(path));
    const bool known = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    return known ? QFileInfo(QString::fromWCharArray(path, int(size))).fileName() : QStringLiteral("?");
}

// The console host Windows starts beside a console program is the
// system's, not the module's.
bool isSystemsOwn(const QString &program)
{
    return program.compare(QLatin1String("conhost.exe"), Qt::CaseInsensitive) == 0;
}

} // namespace

void keepEndedHostJob(const EndedHostJob &job)
{
    endedJobs().push_back(job);
}

std::vector<EndedHostJob> takeEndedHostJobs()
{
    return std::exchange(endedJobs(), {});
}

bool adoptOrphans()
{
    takesLeftovers = true;
    return true;
}

bool adoptsOrphans()
{
    return takesLeftovers;
}

QList<LeftoverProcess> endLeftoverProcesses()
{
    QList<LeftoverProcess> ended;
    for (const EndedHostJob &job : takeEndedHostJobs()) {
        struct {
            JOBOBJECT_BASIC_PROCESS_ID_LIST list;
            ULONG_PTR more[kMostListed];
        } listed {};
        if (QueryInformationJobObject(job.job, JobObjectBasicProcessIdList, &listed, sizeof listed, nullptr)) {
            for (DWORD i = 0; i < listed.list.NumberOfProcessIdsInList && i < kMostListed; ++i) {
                const auto pid = DWORD(listed.list.ProcessIdList[i]);
                if (pid == job.hostPid)
                    continue;
                const QString program = programOf(pid);
                if (!isSystemsOwn(program))
                    ended << LeftoverProcess{qint64(pid), program};
            }
        }
        TerminateJobObject(job.job, 1);
        CloseHandle(job.job);
    }
    return ended;
}
