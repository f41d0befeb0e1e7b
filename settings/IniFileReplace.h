#pragma once

#include "IniFile.h"

#include <QString>

// What both platforms' file access share: a failure with its reason, and
// the replacing of a file once its platform has found that it may.
bool setIniFileError(QString *error, const QString &reason);

// Writes ini to a temporary file beside target and renames it over target;
// errors name path, the file the caller was asked to write.
bool replaceIniFile(const QString &target, const QString &path, const IniFile &ini, QString *error);
