#pragma once

// Which module files the bench runs on the system it is built for.

#include "ModuleFormat.h"

#include <QLatin1StringView>

// Whether Linux libraries of this machine run here (in the Linux host).
bool runsLinuxLibraries();

// What the bench runs, said after a file it cannot.
QLatin1StringView whatThisBenchRuns();

// The kind of module this process loads itself (--in-process): its own
// size and system.
HostKind inProcessKind();

// Why a module of another kind runs only in its item host.
QLatin1StringView whyOnlyInItsHost();
