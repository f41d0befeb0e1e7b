#pragma once

// The processes of one item host: the host and everything its module
// starts, owned from the host's start on, so that ending the host ends
// them all and nothing of a module outlives this program.

#include <QProcess>

#include <memory>

class HostProcessGroup {
public:
    HostProcessGroup();
    // What still runs of the group is left to endLeftoverProcesses() where
    // this process takes leftovers (adoptOrphans()); else it is ended.
    ~HostProcessGroup();
    HostProcessGroup(const HostProcessGroup &) = delete;
    HostProcessGroup &operator=(const HostProcessGroup &) = delete;

    // Before process.start(): how the host is to be started.
    void prepare(QProcess &process);
    // Right after process.start(), while the host has not run yet.
    void started(QProcess &process);
    // Ends the host and everything it started, now.
    void killAll();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
