#pragma once

// The Job Objects of Windows hosts that have ended, kept until
// endLeftoverProcesses() names what still runs in them and ends it.

#include <windows.h>

#include <vector>

struct EndedHostJob {
    HANDLE job = nullptr;
    DWORD hostPid = 0;
};

// Takes over the job handle.
void keepEndedHostJob(const EndedHostJob &job);
std::vector<EndedHostJob> takeEndedHostJobs();
