#pragma once

#include "ItemExpectation.h"
#include "LessonStart.h"
#include "RunInputs.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// How long one module call of a run may take before the run ends with
// exit 6, and what that limit came from, so that the message can say it.
struct RunLimit {
    enum class Source {
        Given,       // --timeout SECONDS
        None,        // --timeout none: a person answers by hand
        ItemLimit,   // the item limit (--seconds) plus the margin
        LessonLimit, // what is left of the lesson limit plus the margin
        AnswerAfter, // the scripted answer's delay plus the margin
        StepWaits,   // the longest the wait steps may take together, plus the margin
        Default,     // no limit in the inputs: the fixed default
    };
    Source source = Source::Default;
    qint64 ms = 0;      // the limit of one call; 0: none
    qint64 basisMs = 0; // the input limit it was derived from
};

// What the derived limits allow beyond the longest limit in the inputs:
// a window that ends on its limit is done well within it.
constexpr qint64 kRunLimitMarginMs = 30000;
// A run whose inputs set no limit at all.
constexpr qint64 kDefaultRunLimitMs = 60000;

// What `itembench run` was asked to do.
struct RunOptions {
    enum class Format { Text, Json };

    QString library; // empty with builtIn
    bool builtIn = false;
    bool inProcess = false; // LIBRARY loaded into this process, not an item host
    bool verbose = false;   // the host's frames and output traced on standard error
    RunInputs inputs;                       // design values, then --settings, then each option
    std::optional<LessonStart> lessonStart; // unset: the moment of each run
    // Set (a replayed record): the lesson started this long before each run.
    std::optional<qint64> lessonStartedBeforeRunMs;
    std::int32_t iidw1 = 0;                 // no option of their own; --inputs-file sets them
    std::int32_t iidw2 = 0;
    std::uint32_t answer = 0;               // IHP_ANSWER_...
    QString answerName;                     // as given: ok, dont-know, leave, close, wait
    std::uint32_t answerAfterMs = 0;
    QStringList steps;                      // --step, as given, in order; then no scripted answer
    bool showSteps = false;                 // --show: on the display, a pause before each step
    QList<ItemExpectation> expectations;    // --expect
    RunLimit limit;
    QByteArray codePage; // iconv's name of --code-page; empty: the system's
    qint64 limitMarginMs = kRunLimitMarginMs; // what derived limits add
    Format format = Format::Text;
    QString junitPath;
    QString screenshotPath; // empty: no picture of the item window
    std::uint32_t screenshotAfterMs = 0;
    QString endScreenshotPath; // empty: no picture of the window as it ended
    int repeat = 1;
    bool repeatGiven = false; // then a summary line, and JSON as an array
    int heartbeatMs = 250;
    int notRespondingMs = 5000;
    int hostStartMs = 0; // 0: 30 s, or the timeout when longer
};

struct ParsedRunCommand {
    std::optional<RunOptions> options; // unset on help or error
    bool help = false;
    QString error; // one line, without the program name
};

// arguments: what follows `run` on the command line.
ParsedRunCommand parseRunCommand(const QStringList &arguments);

QString runHelpText();
