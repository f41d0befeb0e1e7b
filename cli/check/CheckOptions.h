#pragma once

// The command line of `itembench check`: what it checks, how, and where
// the reports go.

#include "checks/Check.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// --shard K/N: this run checks the K-th of N parts of the modules.
struct CheckShard {
    int index = 1; // from 1
    int count = 1;
    bool given = false;
};

struct CheckOptions {
    QStringList paths; // libraries and folders as named
    bool builtIn = false;
    bool recursive = false;
    bool followLinks = false; // a recursive walk goes where links out of the folders named lead
    CheckShard shard;
    QString reportDir;
    QString junitPath;
    bool json = false;
    QList<const CheckDefinition *> checks;
    qint64 timeoutMs = 10000;
    int jobs = 1; // host processes at a time, across every module
    int repeat = 1; // rounds of the chosen checks (one library named)
    bool verbose = false; // the hosts of every check traced on standard error
    QString worker; // the first check a worker process runs
    bool workerReadsMore = false; // then the checks named on its standard input
    std::optional<std::uint64_t> seed; // the inputs check's; unset: a fresh one
    int randomInputs = -1;             // -1: the inputs check's default
    bool pictures = false; // a worker keeps pictures of the item window for the report
};

// "itembench check: message" on standard error.
void printCheckError(const QString &message);

// Parses the command line after the word "check"; nullopt with the exit
// status when the command ends here (help, usage error).
std::optional<CheckOptions> parseCheckOptions(const QStringList &arguments, int *exitStatus);

// Marks the modules to be checked as never an output, and says whether
// --junit still names one that can be written (printing why not).
bool keepModulesFromOutputs(const CheckOptions &options, const QStringList &modules);

// Whether the paths name one library only, checked as before folders were
// taken: its checks line by line, exit 3 or 4 when it cannot be checked.
bool namesOneLibrary(const CheckOptions &options);
