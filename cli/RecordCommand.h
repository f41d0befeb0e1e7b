#pragma once

#include <QStringList>

// `itembench record`: arguments are what follows "record"; argc and argv
// are the program's, for the application object. Returns the exit status.
int runRecordCommand(const QStringList &arguments, int &argc, char **argv);
