#pragma once

#include <QString>

// Standard output and error of the commands: UTF-8 whatever the locale,
// flushed at once so a script sees each run as it ends.
void writeOut(const QString &text);
// One line on standard error, "itembench run: " or "itembench: " first.
void writeErrorLine(const QString &prefix, const QString &message);
