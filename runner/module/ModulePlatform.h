#pragma once

// Which module files the bench runs on the system it is built for.

#include <QLatin1StringView>

// Whether Linux libraries of this machine run here (in the Linux host).
bool runsLinuxLibraries();

// What the bench runs, said after a file it cannot.
QLatin1StringView whatThisBenchRuns();
