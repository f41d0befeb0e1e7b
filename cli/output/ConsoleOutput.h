#pragma once

#include <QString>

// Standard output and error of the commands: UTF-8 whatever the locale,
// flushed at once so a script sees each run as it ends.
void writeOut(const QString &text);
// Keeps standard output's descriptor for it even when the caller closed
// it, so that no file opened later takes its place; writing to it then fails.
void guardStandardOutput();
// Why writing to standard output failed (its first failure); empty when
// everything written reached it.
QString standardOutputFailure();

// One line on standard error, "itembench run: " or "itembench: " first.
void writeErrorLine(const QString &prefix, const QString &message);
