#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The names a PE DLL (i386 or x86-64) exports, read from the export table
// in the file: nothing of it runs, so it works for a DLL this machine could
// not load. nullopt when the file is not a PE image or its tables are out
// of shape; an empty list when it exports nothing.
std::optional<QStringList> peExportedNames(const QString &path);
