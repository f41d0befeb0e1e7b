#pragma once

// Keeps warnings of Qt's platform plug-in that say nothing about a module
// off standard error: the offscreen platform warns on every window that it
// cannot propagate size hints. Every other message passes on unchanged.
void filterPlatformWarnings();
