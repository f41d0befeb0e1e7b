#pragma once

// What a module started and left running. A process that calls setsid()
// leaves its host's process group, so ending the group does not reach it;
// made the reaper of its orphaned descendants, this process gets every one
// of them as a child once their parent is gone, and can end them after a
// run.

#include <QByteArray>
#include <QList>
#include <QString>

struct LeftoverProcess {
    qint64 pid = 0;
    QString command; // its command line, shortened; its name when that is unreadable
};

// Makes this process the one its orphaned descendants are handed to, so
// that what outlives an item host is taken as the module's. Neither this
// process nor its hosts then start a session bus on demand: without one,
// the platform's start-up (accessibility, input methods) would launch a
// bus daemon that outlives the host without the module having done
// anything. A session bus that is already there is used as it is.
// False where the system refuses.
bool adoptOrphans();
// Whether adoptOrphans() is in force for this process.
bool adoptsOrphans();

// Ends every child of this process that is not a running item host, with
// everything it started, reaps them, and returns those that still ran.
// Wine's own lingering processes (its server and services) are left alone.
// Does nothing unless this process adopts orphans: elsewhere its children
// may be of others' making.
QList<LeftoverProcess> endLeftoverProcesses();


// Whether a process is one of Wine's own lingering ones (a service of the
// prefix or the keeper of Wine's desktop), from its command line (the
// arguments; none while it ends) and the name the kernel keeps for it.
bool isWineOwnCommand(const QList<QByteArray> &arguments, const QByteArray &kernelName);
