#pragma once

// The HTML report of many modules: DIR/index.html, a table of the modules
// with their verdicts, each linking to the module's own page in a folder
// of its own beside it. Self-contained: no script, nothing fetched.

#include "ModulesReport.h"

bool writeModulesHtml(const QString &dir, const ModulesReport &report, QString *error);

// Where the module's own page is, relative to DIR: "0003-libx.so/index.html".
QString modulePagePath(const ModuleReport &module);
