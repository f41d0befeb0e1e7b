#pragma once

// Why no item host could be started, in the command line's words.

#include "HostStartProblem.h"

#include <QString>

// One clause, e.g. "Windows modules need Wine, and none was found; ...".
QString describeStartProblem(const HostStartProblem &problem);

// Shows the first-use preparation of Wine as lines on standard error: the
// user learns why the first run takes a minute.
void reportWinePrefixOnStandardError();
