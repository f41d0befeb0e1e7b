/*
 * Explains missing entry points by comparing them with the names the library file exports.
 * explainMissingEntryPoints sorts the cases, and the code here gives each kind of hint its
 * sentence with the remedy. missingEntryPointsText only lists the names and does not look at the
 * file.
 */
#include "EntryPointHintText.h"

#include "EntryPointHints.h"

QStringList entryPointHintLines(const QString &libraryPath, const QStringList &missing)
{
    const MissingEntryPointHints found = explainMissingEntryPoints(missing, exportedNamesOfFile(libraryPath));
    QStringList lines;
    // One cause covers every missing name here, so this single line replaces the separate hints.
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
        // All values go into one arg call, which fills both places of %1 and does not replace
        // again inside inserted text. An '&' in the exported parameters means a record taken by
        // reference, so the advice is to pass it by value; otherwise it is to follow the header.
        case EntryPointHint::Kind::OtherParameters:
            lines << QStringLiteral("%1 is exported as the C++ name %2: it takes (%3), not (%4) as item_module_api.h "
                                    "declares it, which makes it a C++ overload of the header's %1; %5")
                         .arg(hint.entryPoint, hint.exportedName, hint.parameters, hint.headerParameters,
                              hint.parameters.contains(QLatin1Char('&'))
                                  ? QStringLiteral("take the record by value")
                                  : QStringLiteral("declare it as the header does"));
            break;
        // Here the exported name comes first and the expected one second, the reverse of the other
        // kinds.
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

QString missingEntryPointsText(const QStringList &missing)
{
    // Only exactly one name takes the singular; an empty list would give the plural heading with
    // nothing after it.
    return (missing.size() == 1 ? QStringLiteral("entry point missing: ") : QStringLiteral("entry points missing: "))
        + missing.join(QStringLiteral(", "));
}
