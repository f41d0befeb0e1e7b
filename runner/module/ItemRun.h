#pragma once

#include "ItemEntryPoints.h"
#include "RunValues.h"
#include "TestRecords.h"

#include <QString>

#include <cstdint>
#include <functional>

// Everything one run hands to an item module. The flat record borrows the
// texts of r and owns the widened script, so the three live and die
// together for the whole run.
struct RunRecords {
    TRecTest r;
    TRecTestPCharHolder rpch;
    TMyStartRecord sr{};

    RunRecords() = default;
    RunRecords(const RunRecords &) = delete;
    RunRecords &operator=(const RunRecords &) = delete;
};

using LogLineSink = std::function<void(const QString &)>;

// The first line of a run report for the value that ended the item window.
QString outcomeLine(std::int32_t mmodres);

// Where a report's values come from, each asked for just after the line
// that names it.
struct RunReportSource {
    std::function<QString()> question;
    std::function<QString()> scriptForReturn;
    std::function<std::int32_t()> returnIntValue1;
    std::function<std::int32_t()> returnIntValue2;
    std::function<QString()> entAnswer;
    std::function<QString()> correctAnswer;
    std::function<std::int32_t()> result;
};

// Writes the sixteen report lines.
void writeRunReport(std::int32_t mmodres, const RunReportSource &source, const LogLineSink &addLine);

// The same from a module in this process: each getter is called just after
// the line that names it, and every text is copied at once.
void writeRunReport(std::int32_t mmodres, const ItemEntryPoints &module, const LogLineSink &addLine);

// The same from the values an item host read. A null text reads as empty,
// as it does from a module in this process.
void writeRunReport(std::int32_t mmodres, const RunValues &values, const LogLineSink &addLine);

// One item through the module: PrepareStartT, PrepareAndShowModal, the
// report, DestroyMyDLGForm. Returns the value that ended the window.
std::int32_t runItem(const ItemEntryPoints &module, const RunRecords &run, const LogLineSink &addLine);
