// The settings file of the bench window: which entries, in which order.
#include "FormMain.h"

#include "Dialogs.h"
#include "IniFile.h"
#include "SettingsPath.h"
#include "ui_FormMain.h"

#include <QFileInfo>

namespace {

const QString kValue = QStringLiteral("Value");
const QString kText = QStringLiteral("Text");

} // namespace

bool TFormMain::LoadMyParam(const QString &fn)
{
    // No file yet: the window keeps its design values.
    if (!QFileInfo::exists(fn))
        return true;

    IniFile ini;
    if (!readIniFile(fn, ini)) {
        BenchDialogs::showMessage(this, settingsFailureMessage(QStringLiteral("LoadMyParam"), fn));
        return false;
    }

    // A missing entry takes its default, not the design value.
    fnMyDLLFN = ini.readString(QStringLiteral("fnMyDLLFN"), QStringLiteral("fnMyDLLFN"), QString());
    ui->SpinEdit1->setValue(ini.readInteger(QStringLiteral("SpinEdit1"), kValue, 0));
    ui->SpinEdit2->setValue(ini.readInteger(QStringLiteral("SpinEdit2"), kValue, 0));
    ui->LEText->setText(ini.readString(QStringLiteral("LEText"), kText, QString()));
    ui->LETestImageFN->setText(ini.readString(QStringLiteral("LETestImageFN"), kText, QString()));
    ui->LETestSoundFN->setText(ini.readString(QStringLiteral("LETestSoundFN"), kText, QString()));
    ui->LETestMovieFN->setText(ini.readString(QStringLiteral("LETestMovieFN"), kText, QString()));
    ui->SEAnswersType->setValue(ini.readInteger(QStringLiteral("SEAnswersType"), kValue, 0));
    ui->SEWeightTest->setValue(ini.readInteger(QStringLiteral("SEWeightTest"), kValue, 0));
    ui->SESecondsTO->setValue(ini.readInteger(QStringLiteral("SESecondsTO"), kValue, 0));
    ui->LEMyScript->setText(ini.readString(QStringLiteral("LEMyScript"), kText, QString()));
    ui->SEiCurSecForTO->setValue(ini.readInteger(QStringLiteral("SEiCurSecForTO"), kValue, 0));
    return true;
}

bool TFormMain::SaveMyParam(const QString &fn)
{
    // The file is written whole, so entries of other sections go away.
    IniFile ini;
    ini.writeString(QStringLiteral("fnMyDLLFN"), QStringLiteral("fnMyDLLFN"), fnMyDLLFN);
    ini.writeInteger(QStringLiteral("SpinEdit1"), kValue, ui->SpinEdit1->readValue());
    ini.writeInteger(QStringLiteral("SpinEdit2"), kValue, ui->SpinEdit2->readValue());
    ini.writeString(QStringLiteral("LEText"), kText, ui->LEText->text());
    ini.writeString(QStringLiteral("LETestImageFN"), kText, ui->LETestImageFN->text());
    ini.writeString(QStringLiteral("LETestSoundFN"), kText, ui->LETestSoundFN->text());
    ini.writeString(QStringLiteral("LETestMovieFN"), kText, ui->LETestMovieFN->text());
    ini.writeInteger(QStringLiteral("SEAnswersType"), kValue, ui->SEAnswersType->readValue());
    ini.writeInteger(QStringLiteral("SEWeightTest"), kValue, ui->SEWeightTest->readValue());
    ini.writeInteger(QStringLiteral("SESecondsTO"), kValue, ui->SESecondsTO->readValue());
    ini.writeString(QStringLiteral("LEMyScript"), kText, ui->LEMyScript->text());
    ini.writeInteger(QStringLiteral("SEiCurSecForTO"), kValue, ui->SEiCurSecForTO->readValue());

    if (!writeIniFileAtomically(fn, ini)) {
        BenchDialogs::showMessage(this, settingsFailureMessage(QStringLiteral("SaveMyParam"), fn));
        return false;
    }
    return true;
}
