#pragma once

#include <QStringList>

#include <optional>

// The DLLs a PE image (i386 or x86-64) imports from, as its import table
// names them, read from the file. nullopt when the file is not a PE image
// or its table is out of shape.
std::optional<QStringList> peImportedDllNames(const QString &path);

// Of those, the ones found in none of folders (a DLL's own folder, the
// system's): the DLLs a load that failed with "module not found" lacks.
// API sets (api-ms-*, ext-ms-*) are the loader's own and never missing.
QStringList missingImportedDlls(const QString &path, const QStringList &folders);
