#include "BenchStart.h"

#include "BenchApplication.h"
#include "Fonts.h"
#include "FormMain.h"
#include "SettingsPath.h"
#include "TerminationSignals.h"

int runBench(int argc, char **argv)
{
    BenchApplication app(argc, argv);
    useTahomaWhereAvailable();
    // A library runs in an item host process unless the developer wants it
    // inside the bench, e.g. to debug it there.
    LibraryRunOptions libraryRun;
    libraryRun.isolated = !app.arguments().contains(QStringLiteral("--in-process"));
    TFormMain::setDefaultLibraryRunOptions(libraryRun);
    TFormMain FormMain(settingsLocationForExecutable(QCoreApplication::applicationFilePath(), userSettingsFolder()));
    closeOnTerminationSignals(&FormMain);
    FormMain.show();
    return app.exec();
}
