#pragma once

#include <QStringList>

// `itembench run`: arguments are what follows "run"; argc and argv are the
// program's, for the application object. Returns the exit status.
int runRunCommand(const QStringList &arguments, int &argc, char **argv);
