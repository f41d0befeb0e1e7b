#pragma once

// The program's arguments after its name, as the user typed them.

#include <QStringList>

QStringList commandArguments(int argc, char **argv);
