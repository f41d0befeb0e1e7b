#include "SystemMessages.h"

// Windows: the system's messages are asked for in English where they are
// read (FormatMessage with LANG_ENGLISH); the C library's are English.

void systemMessagesInEnglish()
{
}
