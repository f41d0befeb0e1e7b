/*
 * Turns the names of missing entry points into advice on how the library was built. The library's
 * exported names are read and matched by explainMissingEntryPoints, and each hint it finds becomes
 * one line here, in the order found.
 */
#include "EntryPointHintText.h"

#include "EntryPointHints.h"

QStringList entryPointHintLines(const QString &libraryPath, const QStringList &missing)
{
    const MissingEntryPointHints found = explainMissingEntryPoints(missing, exportedNamesOfFile(libraryPath));
    QStringList lines;
    // This line stands alone: with no exported name there is nothing to compare a missing entry
    // point with.
    if (found.nothingExported) {
        lines << QStringLiteral("the library exports no function at all: built with hidden visibility, the "
                                "entry points lack the header's export macro (ITEM_EXPORT from "
                                "item_module_api.h)");
        return lines;
    }
    for (const EntryPointHint &hint : found.hints) {
        switch (hint.kind) {
        case EntryPointHint::Kind::WithoutExternC:
            lines << QStringLiteral("%1 is exported as the C++ name %2: declared without extern \"C\"; "
                                    "include item_module_api.h")
                         .arg(hint.entryPoint, hint.exportedName);
            break;
        // The order of names is reversed here: the exported name comes first, as the likely
        // misspelling, and the expected one second.
        case EntryPointHint::Kind::NearMiss:
            lines << QStringLiteral("the library exports %1: did you mean %2?").arg(hint.exportedName, hint.entryPoint);
            break;
        case EntryPointHint::Kind::Decorated:
            lines << QStringLiteral("%1 is exported as the decorated name %2: link with --kill-at (or use "
                                    "item_module_add_plugin)")
                         .arg(hint.entryPoint, hint.exportedName);
            break;
        }
    }
    return lines;
}
