#pragma once

#include "ItemEntryPoints.h"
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

// Writes the sixteen report lines, calling each getter just after the line
// that names it and copying every text at once.
void writeRunReport(std::int32_t mmodres, const ItemEntryPoints &module, const LogLineSink &addLine);

// One item through the module: PrepareStartT, PrepareAndShowModal, the
// report, DestroyMyDLGForm. Returns the value that ended the window.
std::int32_t runItem(const ItemEntryPoints &module, const RunRecords &run, const LogLineSink &addLine);
