#pragma once

#include <QStringList>

// `itembench test FILE.toml`: arguments are what follows "test". Returns
// the exit status.
int runTestCommand(const QStringList &arguments);
