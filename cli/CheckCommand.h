#pragma once

#include <QStringList>

// `itembench check LIBRARY | --built-in [options]`: runs the checks of the
// item module contract against a library, each in host processes of its
// own, and reports each as passed, failed or not applicable. arguments
// start after the word "check". Needs a QCoreApplication. Returns the exit
// status (ExitCodes.h).
int runCheckCommand(const QStringList &arguments);
