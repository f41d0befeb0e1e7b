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

bool hasDisplay()
{
    return true;
}

QString noDisplayText(const QString &why)
{
    return QStringLiteral("%1, and this session has no desktop to show it on").arg(why);
}
