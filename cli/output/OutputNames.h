#pragma once

// What both platforms' OutputFile share.

#include <QString>

// A name of ours inside a report folder: one part, no way out of it.
bool isPlainOutputName(const QString &name);
