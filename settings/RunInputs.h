#pragma once

#include "DateTime.h"
#include "TestRecords.h"

#include <QString>

#include <cstdint>

class IniFile;

// The inputs of one run as the bench window holds them, starting from the
// window's design values. The settings file keeps the library path and the
// eleven values below it; the lesson type is not kept.
struct RunInputs {
    QString fnMyDLLFN;
    std::int32_t ID = 1;
    std::int32_t MyTestType = 2;
    QString Text = QStringLiteral("Пример Text в записи описания");
    QString TestImageFN = QStringLiteral("Пример TestImageFN в записи описания");
    QString TestSoundFN = QStringLiteral("Пример TestSoundFN в записи описания");
    QString TestMovieFN = QStringLiteral("Пример TestMovieFN в записи описания");
    std::int32_t AnswersType = 3;
    std::int32_t WeightTest = 4;
    std::int32_t SecondsTO = 5;
    QString MyScript = QStringLiteral("Пример MyScript в записи описания"); // as typed, UTF-16
    std::int32_t iCurSecForTO = 6;
    std::int32_t myLessonType = 0;

    friend bool operator==(const RunInputs &, const RunInputs &) = default;
};

// The twelve entries of the settings file, in the order they are read and
// written. A missing entry reads as 0 or empty, not as the design value;
// myLessonType is left as it is in inputs.
void readRunInputs(const IniFile &ini, RunInputs &inputs);
void writeRunInputs(IniFile &ini, const RunInputs &inputs);

// The item record of a run: MyScript narrowed to the system's code page;
// iidw1 and iidw2, which have no input, are 0.
TRecTest testRecordOf(const RunInputs &inputs);

// The lesson start record of a run that starts at lessonStart.
TMyStartRecord startRecordOf(const RunInputs &inputs, itemdt::TDateTime lessonStart);
