#pragma once

#include <QString>
#include <QStringList>

// The names an ELF shared object of this machine defines in its dynamic
// symbol table (functions and data alike), read from the file. Best effort:
// a file that is not such an object, or is out of shape, gives an empty list.
QStringList elfExportedNames(const QString &path);
