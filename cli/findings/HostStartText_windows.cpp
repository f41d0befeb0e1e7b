#include "HostStartText.h"

// Windows: the hosts start directly; nothing is prepared on first use.

void reportWinePrefixOnStandardError()
{
}
