/*
 * Converts a test item between the flat record that crosses the module boundary and TRecTest,
 * which owns its texts. Inbound, every text is copied, so the result outlives the caller's
 * pointers. Outbound, only the script is converted into new storage and the other texts are lent
 * from the source.
 */
#include "TestRecords.h"

#include "AnsiCodePage.h"

QString textFromItemChars(const ItemChar16 *text)
{
    if (!text)
        return QString();
    // No length is passed, so reading stops at the first zero unit: a text holding "a", zero, "b"
    // comes back as "a".
    return QString::fromUtf16(text);
}

const ItemChar16 *itemCharsOf(const QString &text)
{
    // The literal has static storage, so this pointer stays valid whatever happens to text.
    if (text.isEmpty())
        return u"";
    return reinterpret_cast<const ItemChar16 *>(text.utf16());
}

void TRecTestPCharToTRecTest(const TRecTestPChar &source, TRecTest &dest)
{
    dest.ID = source.ID;
    dest.MyTestType = source.MyTestType;
    dest.Text = textFromItemChars(source.Text);
    dest.TestImageFN = textFromItemChars(source.TestImageFN);
    dest.TestSoundFN = textFromItemChars(source.TestSoundFN);
    dest.TestMovieFN = textFromItemChars(source.TestMovieFN);
    dest.AnswersType = source.AnswersType;
    dest.WeightTest = source.WeightTest;
    dest.SecondsTO = source.SecondsTO;
    dest.MyScript = AnsiCodePage::fromWide(textFromItemChars(source.MyScript));
    dest.iidw1 = source.iidw1;
    dest.iidw2 = source.iidw2;
}

void TRecTestToTRecTestPChar(const TRecTest &source, TRecTestPCharHolder &dest)
{
    // Kept in dest before its pointer is taken: rec.MyScript points into this string, and a local
    // one would be gone on return.
    dest.myScriptWide = AnsiCodePage::toWide(source.MyScript);
    TRecTestPChar &rec = dest.rec;
    rec.ID = source.ID;
    rec.MyTestType = source.MyTestType;
    rec.Text = itemCharsOf(source.Text);
    rec.TestImageFN = itemCharsOf(source.TestImageFN);
    rec.TestSoundFN = itemCharsOf(source.TestSoundFN);
    rec.TestMovieFN = itemCharsOf(source.TestMovieFN);
    rec.AnswersType = source.AnswersType;
    rec.WeightTest = source.WeightTest;
    rec.SecondsTO = source.SecondsTO;
    rec.MyScript = itemCharsOf(dest.myScriptWide);
    rec.iidw1 = source.iidw1;
    rec.iidw2 = source.iidw2;
}

void CopyTRecTest(const TRecTest &source, TRecTest &dest)
{
    // QString and QByteArray copy on write: later changes to source do not
    // reach dest.
    dest = source;
}
