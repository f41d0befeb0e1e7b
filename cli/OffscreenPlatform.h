#pragma once

#include <QString>

// Without any display, commands use Qt's offscreen platform, and so do the
// item hosts they start, which inherit the environment. A platform chosen
// by the user is left alone; with a display, item windows are shown.
void useOffscreenPlatformWithoutDisplay();

// Whether windows reach a screen: a display is set and no platform
// without one (offscreen, minimal) is forced.
bool hasDisplay();

// The one line that says a command needs a display a person sees.
QString noDisplayText(const QString &why);

// Without XDG_RUNTIME_DIR (containers, CI jobs) Qt falls back to a folder
// of its own but says so on standard error in every process, the command's
// and each host's. The command sets that same folder up front, so its
// standard error holds only what it has to say.
void provideRuntimeFolder();
