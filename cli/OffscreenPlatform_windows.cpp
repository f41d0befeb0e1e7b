#include "OffscreenPlatform.h"

// Windows: every session has a desktop to show windows on, and Qt keeps
// its runtime files in the user's own folders; -platform offscreen on the
// command line still hides them.

void useOffscreenPlatformWithoutDisplay()
{
}

void provideRuntimeFolder()
{
}
