#include "HostStartText.h"

// Linux: Windows modules run under Wine, whose prefix is made on first use.

#include "ConsoleOutput.h"
#include "WineHost.h"

void reportWinePrefixOnStandardError()
{
    setWinePrefixProgressHandler([](const WinePrefixProgress &progress) {
        const QString prefix = QStringLiteral("itembench: ");
        switch (progress.stage) {
        case WinePrefixProgress::Stage::Started:
            writeErrorLine(prefix, QStringLiteral("first Windows module: preparing Wine in %1 (about 15 s, longer on a busy machine)...")
                                       .arg(progress.prefix));
            break;
        case WinePrefixProgress::Stage::Finished:
            writeErrorLine(prefix, QStringLiteral("Wine ready in %1 s").arg(progress.elapsedMs / 1000));
            break;
        case WinePrefixProgress::Stage::Failed:
            // The run that needed it says why.
            writeErrorLine(prefix, QStringLiteral("Wine could not be prepared"));
            break;
        case WinePrefixProgress::Stage::Running:
            break;
        }
    });
}
