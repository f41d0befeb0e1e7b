/*
 * Carries the inputs of a run between RunInputs and an IniFile, and builds from them the two
 * records a run needs. Reading and writing are mirror images that share section and key names, so
 * a name changed in one must change in the other. The record builders work on RunInputs alone and
 * do not touch the settings.
 */
#include "RunInputs.h"

#include "AnsiCodePage.h"
#include "IniFile.h"

namespace {

// Integers are stored under Value and texts under Text, each in a section of its own.
const QString kValue = QStringLiteral("Value");
const QString kText = QStringLiteral("Text");
// Serves as both section and key, so the entry reads [fnMyDLLFN] and then fnMyDLLFN=path.
const QString kLibrarySection = QStringLiteral("fnMyDLLFN");

} // namespace

// Each field is overwritten even when its entry is absent or, for a number, does not parse. Texts
// come through readString and are therefore cut at 2047 units.
void readRunInputs(const IniFile &ini, RunInputs &inputs)
{
    inputs.fnMyDLLFN = ini.readString(kLibrarySection, kLibrarySection, QString());
    inputs.ID = ini.readInteger(QStringLiteral("SpinEdit1"), kValue, 0);
    inputs.MyTestType = ini.readInteger(QStringLiteral("SpinEdit2"), kValue, 0);
    inputs.Text = ini.readString(QStringLiteral("LEText"), kText, QString());
    inputs.TestImageFN = ini.readString(QStringLiteral("LETestImageFN"), kText, QString());
    inputs.TestSoundFN = ini.readString(QStringLiteral("LETestSoundFN"), kText, QString());
    inputs.TestMovieFN = ini.readString(QStringLiteral("LETestMovieFN"), kText, QString());
    inputs.AnswersType = ini.readInteger(QStringLiteral("SEAnswersType"), kValue, 0);
    inputs.WeightTest = ini.readInteger(QStringLiteral("SEWeightTest"), kValue, 0);
    inputs.SecondsTO = ini.readInteger(QStringLiteral("SESecondsTO"), kValue, 0);
    inputs.MyScript = ini.readString(QStringLiteral("LEMyScript"), kText, QString());
    inputs.iCurSecForTO = ini.readInteger(QStringLiteral("SEiCurSecForTO"), kValue, 0);
}

// Entries already in ini are replaced where they stand and other sections are kept, so the order
// of calls shapes the file only for sections that are new.
void writeRunInputs(IniFile &ini, const RunInputs &inputs)
{
    ini.writeString(kLibrarySection, kLibrarySection, inputs.fnMyDLLFN);
    ini.writeInteger(QStringLiteral("SpinEdit1"), kValue, inputs.ID);
    ini.writeInteger(QStringLiteral("SpinEdit2"), kValue, inputs.MyTestType);
    ini.writeString(QStringLiteral("LEText"), kText, inputs.Text);
    ini.writeString(QStringLiteral("LETestImageFN"), kText, inputs.TestImageFN);
    ini.writeString(QStringLiteral("LETestSoundFN"), kText, inputs.TestSoundFN);
    ini.writeString(QStringLiteral("LETestMovieFN"), kText, inputs.TestMovieFN);
    ini.writeInteger(QStringLiteral("SEAnswersType"), kValue, inputs.AnswersType);
    ini.writeInteger(QStringLiteral("SEWeightTest"), kValue, inputs.WeightTest);
    ini.writeInteger(QStringLiteral("SESecondsTO"), kValue, inputs.SecondsTO);
    ini.writeString(QStringLiteral("LEMyScript"), kText, inputs.MyScript);
    ini.writeInteger(QStringLiteral("SEiCurSecForTO"), kValue, inputs.iCurSecForTO);
}

TRecTest testRecordOf(const RunInputs &inputs)
{
    TRecTest r;
    r.ID = inputs.ID;
    r.MyTestType = inputs.MyTestType;
    r.Text = inputs.Text;
    r.TestImageFN = inputs.TestImageFN;
    r.TestSoundFN = inputs.TestSoundFN;
    r.TestMovieFN = inputs.TestMovieFN;
    r.AnswersType = inputs.AnswersType;
    r.WeightTest = inputs.WeightTest;
    r.SecondsTO = inputs.SecondsTO;
    // The script is the one text converted here; the others are assigned as they are.
    r.MyScript = AnsiCodePage::fromWide(inputs.MyScript);
    r.iidw1 = 0;
    r.iidw2 = 0;
    return r;
}

TMyStartRecord startRecordOf(const RunInputs &inputs, itemdt::TDateTime lessonStart)
{
    // The two decode calls fill these by reference, so both must run before the copying below.
    // They take the same lessonStart, so date and time belong to one moment.
    std::uint16_t wy, wm, wd, wh, wmin, ws, wms;
    itemdt::DecodeDate(lessonStart, wy, wm, wd);
    itemdt::DecodeTime(lessonStart, wh, wmin, ws, wms);

    // The braces initialise the whole record, so a member not assigned below does not hold
    // leftover stack contents.
    TMyStartRecord sr{};
    sr.iCurSecForTO = inputs.iCurSecForTO;
    sr.myLessonType = inputs.myLessonType;
    sr.idtSLYear = wy;
    sr.idtSLMonth = wm;
    sr.idtSLDay = wd;
    sr.idtSLHour = wh;
    sr.idtSLMin = wmin;
    sr.idtSLSec = ws;
    sr.idtSLmSec = wms;
    return sr;
}
