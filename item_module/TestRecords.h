#pragma once

#include "item_module_api.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Description of one test item with owned texts. MyScript is 8-bit text in
// the system's code page (AnsiCodePage.h); the other texts are UTF-16.
struct TRecTest {
    std::int32_t ID = 0;
    std::int32_t MyTestType = 0;
    QString Text;
    QString TestImageFN;
    QString TestSoundFN;
    QString TestMovieFN;
    std::int32_t AnswersType = 0;
    std::int32_t WeightTest = 0;
    std::int32_t SecondsTO = 0;
    QByteArray MyScript;
    std::int32_t iidw1 = 0;
    std::int32_t iidw2 = 0;

    friend bool operator==(const TRecTest &, const TRecTest &) = default;
};

// A flat record together with the widened MyScript it points to. The four
// other text pointers borrow from the TRecTest it was made from, which must
// stay alive and unchanged while the flat record is used.
struct TRecTestPCharHolder {
    TRecTestPChar rec{};
    QString myScriptWide;

    TRecTestPCharHolder() = default;
    // Copying would leave rec pointing at the other holder's script.
    TRecTestPCharHolder(const TRecTestPCharHolder &) = delete;
    TRecTestPCharHolder &operator=(const TRecTestPCharHolder &) = delete;
};

// Null pointers give empty texts. MyScript is narrowed to the system's code
// page, characters it cannot hold replaced by '?'.
void TRecTestPCharToTRecTest(const TRecTestPChar &source, TRecTest &dest);

// Never stores a null text pointer: empty texts point at an empty string.
void TRecTestToTRecTestPChar(const TRecTest &source, TRecTestPCharHolder &dest);

void CopyTRecTest(const TRecTest &source, TRecTest &dest);

// The characters of a zero-terminated UTF-16 string; null reads as empty.
QString textFromItemChars(const ItemChar16 *text);
// Points at the characters of text, zero-terminated; never null.
const ItemChar16 *itemCharsOf(const QString &text);
