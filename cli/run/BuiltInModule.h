#pragma once

#include <QString>
#include <QStringList>

// The plug-in build of the bench's own item module, libitem_module.so, where
// the build or an installation puts it relative to the executable; empty
// when it is in none of the places searched (listed in searched).
QString builtInModulePath(QStringList *searched);
