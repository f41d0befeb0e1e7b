#include "NativeFrameNames.h"

// Windows: every host is a Windows host; its frames are named by
// nameWindowsFrames.

void nameNativeFrames(QList<StackFrame> &, const QByteArray &)
{
}
