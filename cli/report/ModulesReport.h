#pragma once

// What `itembench check` reports when it checks many modules: a line per
// module and a total as text, one JSON document with an entry per module,
// and one JUnit file with a suite per module.

#include "CheckOptions.h"
#include "CheckReport.h"
#include "ModuleFinder.h"
#include "ModuleVerdict.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct ModuleReport {
    FoundModule module;
    qsizetype number = 0; // from 1, in the sorted list of all shards' modules
    QList<CheckOutcome> outcomes; // settled (ModuleVerdict.h); empty when it could not be checked
    ModuleVerdict verdict;
    QString notChecked; // why no check could say anything about it; empty when checked

    bool failed() const { return !notChecked.isEmpty() || verdict.exitCode != 0; }
};

// The modules of one run and the shard they are.
struct ModulesReport {
    QList<ModuleReport> modules;
    QList<PathProblem> problems;
    CheckShard shard;
    qsizetype modulesInAllShards = 0;
    int exitCode = 0;
    QString reportDir; // --report: the JUnit suites name each module's page in it
    std::optional<std::uint64_t> seed; // the inputs check's, for the pages
};

// "mods/a.so: 9 passed, 0 failed, 0 not applicable", each failed check
// indented below it; or "mods/b.so: not checked — reason".
QString moduleReportText(const ModuleReport &report);
// "3 modules: 2 passed, 1 failed; checks: 17 passed, 1 failed, 0 not applicable".
QString modulesTotalText(const ModulesReport &report);
// The line for a problem with a path (no such path, a folder without modules, ...).
QString pathProblemText(const PathProblem &problem);
// Why a file that was listed is no module that can be checked.
QString foundModuleProblemText(const FoundModule &module);

QByteArray modulesReportJson(const ModulesReport &report);
// junitPath: where it goes, which the links to the module pages are relative to.
QByteArray modulesReportJUnit(const ModulesReport &report, const QString &junitPath);
