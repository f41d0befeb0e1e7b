#pragma once

// The records the inputs check feeds a module: the bench's design values,
// a table of edge cases, and random records drawn from a seed. The same
// seed and index always give the same record, so a failure can be drawn
// again.

#include "InputsRecord.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct InputCase {
    QString field;    // "Text", "lessonStart", ...
    QString what;     // "65535 characters", "29 February of a leap year", ...
    InputsRecord record;
};

// The bench window's design values with the lesson starting at lessonStart;
// MyScript as the system's code page gives it back.
InputsRecord baselineRecord(const TMyStartRecord &lessonStart);

// Each edge case changes one field of the baseline.
std::vector<InputCase> edgeCases(const InputsRecord &baseline);

// Random record number index (1-based) of seed: any field may differ from
// the baseline, texts of any length up to 64 K, dates valid or not.
InputsRecord randomRecord(std::uint64_t seed, int index, const InputsRecord &baseline);

// The fields in which record differs from baseline, as "Text = ..." parts.
QStringList differingFields(const InputsRecord &record, const InputsRecord &baseline);
// record with one field (a name differingFields uses) put back to baseline's.
InputsRecord withFieldOf(const InputsRecord &record, const QString &field, const InputsRecord &baseline);
QStringList recordFieldNames();

// A value as a failure names it: short texts quoted with escapes for what
// cannot be shown, long ones by length and beginning.
QString describeValue(const QString &text);
// Whether a text holds a surrogate that is not half of a pair.
bool hasLoneSurrogate(const QString &text);
