// The settings file of the bench window: read at creation, written at close.
#include "FormMain.h"

#include "Dialogs.h"
#include "IniFile.h"
#include "RunInputs.h"
#include "SettingsPath.h"
#include "ui_FormMain.h"

#include <QDir>
#include <QFileInfo>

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
    RunInputs inputs = runInputs();
    readRunInputs(ini, inputs);
    fnMyDLLFN = inputs.fnMyDLLFN;
    showInputs(inputs);
    return true;
}

bool TFormMain::SaveMyParam(const QString &fn)
{
    // The file is written whole, so entries of other sections go away.
    IniFile ini;
    writeRunInputs(ini, runInputs());
    // The user's folder is made at the first save that goes there.
    if (!settings_.seedPath.isEmpty() && fn == settings_.path)
        QDir().mkpath(QFileInfo(fn).absolutePath());

    if (!writeIniFileAtomically(fn, ini)) {
        BenchDialogs::showMessage(this, settingsFailureMessage(QStringLiteral("SaveMyParam"), fn));
        return false;
    }
    return true;
}
