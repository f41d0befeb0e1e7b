#pragma once

#include <QString>

// The settings file of the executable at executablePath: same folder, same
// base name, extension ".ini" in place of the last one, or appended when
// the executable has none.
QString settingsPathForExecutable(const QString &executablePath);

// The text shown when the settings file at path could not be read
// (operation "LoadMyParam") or written ("SaveMyParam").
QString settingsFailureMessage(const QString &operation, const QString &path);

// The text shown at close when the settings file that could not be read at
// start is left as it was instead of being written.
QString settingsNotSavedMessage(const QString &path);

// Whether anything at all is at path: a file of any kind, or a symbolic
// link even when it leads nowhere.
bool somethingAt(const QString &path);
