#pragma once

// The HTML report of one module's checks: a page that opens offline in any
// browser, with no script, the pictures of the item window beside it. A
// run over several modules writes one such page per module and links them.

#include "CheckReport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class OutputFolder;

struct ModulePage {
    QString library;  // the file checked, absolute
    // Where the page of all modules is, relative to this page; empty when
    // this module was checked alone.
    QString indexLink;
    QString hostKind; // "linux", "windows-32", "windows-64"
    // What the library exports, as far as it could be read here, and which
    // of the ten entry points are missing.
    QStringList exports;
    bool exportsKnown = false;
    QStringList missingEntryPoints;
    // Why no check could run (the library cannot be loaded); then outcomes is empty.
    QString notCheckedReason;
    QList<CheckOutcome> outcomes;
    int exitCode = 0;
    QString benchVersion;
    QDateTime checkedAt;
    qint64 durationMs = -1; // unknown: not shown
    std::optional<std::uint64_t> seed; // the inputs check's random records', shown when it ran
};

// A page for library with what this bench knows of it before any check:
// its host, what it exports (read from the file where the format allows),
// the bench's version and now.
ModulePage modulePageFor(const QString &library, std::optional<HostKind> hostKind);

// A reason as a table shows it: its start when it is long (the page's
// section on the check gives it whole).
QString tableReason(const QString &reason);

// The page's file name for a module page that is not the folder's index:
// "libx.so" -> "libx.so.html".
QString modulePageName(const QString &library);

// Writes folder/pageName and the module's pictures beside it, named after
// the page ("index-answers-ok-lesson-type-0.png"); makes the folder when it
// is not there. The page is replaced whole, never left half written. False
// with error filled when something could not be written.
bool writeModuleReportPage(const QString &folder, const ModulePage &report, QString *error,
                           const QString &pageName = QStringLiteral("index.html"));
// The same into a folder already open.
bool writeModuleReportPage(const OutputFolder &folder, const ModulePage &report, QString *error,
                           const QString &pageName = QStringLiteral("index.html"));

// The page as text, with the pictures' file names it links to (for tests
// and for a writer that puts the pictures elsewhere).
struct ModuleReportHtml {
    QString html;
    struct Picture {
        QString fileName;
        QByteArray png;
    };
    QList<Picture> pictures;
};
ModuleReportHtml moduleReportHtml(const ModulePage &report, const QString &pageName);
