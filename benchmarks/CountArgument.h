#pragma once

#include <cstdlib>
#include <limits>

// A positive count from argument index, fallback when it is absent, -1 when
// it is no positive count.
inline int countArgument(int argc, char **argv, int index, int fallback)
{
    if (argc <= index)
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(argv[index], &end, 10);
    if (*end != '\0' || value <= 0 || value > std::numeric_limits<int>::max())
        return -1;
    return int(value);
}
