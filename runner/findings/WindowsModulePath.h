#pragma once

// Where a Windows host's module, named by its path as the host saw it, is
// on this system's file system.

#include <QString>

// Empty when the file is not reachable from here.
QString localPathOfWindowsModule(const QString &hostPath);
