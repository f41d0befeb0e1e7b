#pragma once

#include "LessonStart.h"
#include "RunInputs.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What `itembench run` was asked to do.
struct RunOptions {
    enum class Format { Text, Json };

    QString library; // empty with builtIn
    bool builtIn = false;
    bool inProcess = false; // LIBRARY loaded into this process, not an item host
    RunInputs inputs;                       // design values, then --settings, then each option
    std::optional<LessonStart> lessonStart; // unset: the moment of each run
    std::uint32_t answer = 0;               // IHP_ANSWER_...
    QString answerName;                     // as given: ok, dont-know, leave, close, wait
    std::uint32_t answerAfterMs = 0;
    qint64 timeoutMs = 0; // 0: no limit
    Format format = Format::Text;
    QString junitPath;
    int repeat = 1;
    bool repeatGiven = false; // then a summary line, and JSON as an array
    int heartbeatMs = 250;
    int notRespondingMs = 5000;
};

struct ParsedRunCommand {
    std::optional<RunOptions> options; // unset on help or error
    bool help = false;
    QString error; // one line, without the program name
};

// arguments: what follows `run` on the command line.
ParsedRunCommand parseRunCommand(const QStringList &arguments);

QString runHelpText();
