#pragma once

// The inputs of one item run as one record: the item record's values and
// the lesson start record, exactly as sent to the module. `run --format
// json` prints it under "inputs"; `run --inputs-file` reads it back, so a
// run can be repeated with the very same values.

#include "ItemHostSession.h" // ShowModalArgs

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

struct InputsRecord {
    ShowModalArgs item; // the record's fields; answer fields unused here
    TMyStartRecord start{};
    // Set: the lesson started this long before PrepareStartT was called
    // (negative: after), and a replay starts it as long before its own
    // call; start then only says when the record was made. Unset: start
    // is replayed as it is (an edge case's date, an older record).
    std::optional<qint64> lessonStartedBeforeCallMs;
};

// "2025-10-09T11:46:42.500"; fields outside their range are written as
// they are ("2025-13-00T..."), so that an invalid start survives a replay.
QString lessonStartText(const TMyStartRecord &start);

QJsonObject inputsRecordJson(const InputsRecord &record);

// Reads a record from JSON: the "inputs" object itself, a run's JSON
// object that holds one, or an array of runs (the first). Every field of
// the record must be there. nullopt with *error saying what is wrong.
std::optional<InputsRecord> inputsRecordFromJson(const QByteArray &json, QString *error);
