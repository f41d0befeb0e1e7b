#pragma once

// Files the commands write (JUnit reports). A regular file, or one that
// does not exist yet, is replaced whole once complete, so a CI job never
// reads half of it; anything else that is already there (a FIFO, a
// terminal, /dev/null, /dev/stdout) is written through as it is, never
// replaced by a file of ours.

#include <QByteArray>
#include <QString>

// Why path cannot take a report, as one line ("/tmp is a folder"); empty
// when it can. For the command line's checks before any work is done.
QString outputFileProblem(const QString &path);

// Writes bytes to path as above; false with error set when it failed.
bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error);
