#pragma once

// The platform's part of standard output.

#include <QString>

// Keeps standard output's place when the caller closed it (see
// guardStandardOutput()); true when it was closed.
bool keepStandardOutputDescriptor();

// The system's English words for an errno value.
QString systemErrorText(int error);
