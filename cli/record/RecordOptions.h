#pragma once

#include "RunOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

// What `itembench record` was asked to do: a run of LIBRARY with run's
// input options, answered by a person.
struct RecordOptions {
    RunOptions run;     // answer IHP_ANSWER_RECORD; no limit unless --timeout
    QString outputPath; // --output; empty: standard output
};

struct ParsedRecordCommand {
    std::optional<RecordOptions> options; // unset on help or error
    bool help = false;
    QString error; // one line, without the program name
};

// arguments: what follows `record` on the command line.
ParsedRecordCommand parseRecordCommand(const QStringList &arguments);

QString recordHelpText();
