#pragma once

#include <QString>

// The settings file of the executable at executablePath: same folder, same
// base name, extension ".ini" in place of the last one, or appended when
// the executable has none.
QString settingsPathForExecutable(const QString &executablePath);

// Where the bench window keeps its settings.
struct SettingsLocation {
    // Read at start when anything is there, written at close.
    QString path;
    // Read at start while nothing is at path yet; empty for none.
    QString seedPath;
    // Said once in the window's log at start; empty when nothing needs saying.
    QString notice;
};

// The settings file beside the executable at executablePath, as
// settingsPathForExecutable names it; where a save could not write in that
// folder (an install in Program Files or /usr/bin), the file of the same
// name in userFolder instead, started from the one beside the executable
// until it exists. The one beside the executable is then never written.
SettingsLocation settingsLocationForExecutable(const QString &executablePath, const QString &userFolder);

// The user's own folder for the bench's settings: %APPDATA%\itembench on
// Windows, $XDG_CONFIG_HOME/itembench (~/.config/itembench) on Linux.
QString userSettingsFolder();

// The text shown when the settings file at path could not be read
// (operation "LoadMyParam") or written ("SaveMyParam").
QString settingsFailureMessage(const QString &operation, const QString &path);

// The text shown at close when the settings file that could not be read at
// start is left as it was instead of being written.
QString settingsNotSavedMessage(const QString &path);

// Whether anything at all is at path: a file of any kind, or a symbolic
// link even when it leads nowhere.
bool somethingAt(const QString &path);
