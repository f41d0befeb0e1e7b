#pragma once

// The command line of `itembench test FILE.toml`.

#include "CheckOptions.h"

#include <QString>

#include <optional>

struct TestOptions {
    QString file;
    // --module: an absolute path put in place of the file's top-level
    // module, so that one file tests another build; empty: the file's.
    QString module;
    int jobs = 1;       // cases, and so item hosts, at a time
    CheckShard shard;   // the cases of one part, by their order in the file
    bool json = false;
    QString junitPath;
    QString reportDir;
    bool verbose = false; // the runs' traces on standard error
    bool show = false;    // --show: the steps on the display, slowed, one case at a time
};

struct ParsedTestCommand {
    std::optional<TestOptions> options; // unset on help or error
    bool help = false;
    QString error; // one line, without the program name
};

// arguments: what follows `test` on the command line.
ParsedTestCommand parseTestCommand(const QStringList &arguments);

QString testHelpText();
