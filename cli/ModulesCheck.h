#pragma once

// `itembench check` of several libraries and folders: every module found
// is checked with one bound on the item hosts of all of them together,
// and reported as a line each, a JSON entry each and a JUnit suite each.

#include "CheckOptions.h"

// Returns the exit status: 0 when nothing failed, 1 when a check failed, a
// module could not be checked or a path named nothing to check.
int checkModules(const CheckOptions &options);
