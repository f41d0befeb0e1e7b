#pragma once

// Why entry points are missing, in the command line's words: one finding a
// line, from what the library file exports.

#include <QString>
#include <QStringList>

QStringList entryPointHintLines(const QString &libraryPath, const QStringList &missing);

// "entry point missing: GetMyResult", "entry points missing: A, B".
QString missingEntryPointsText(const QStringList &missing);
