#pragma once

#include <QByteArray>

// The suppressions of memcheck.supp, built into the program so that an
// installed itembench needs no data file for them.
QByteArray memcheckSuppressions();
