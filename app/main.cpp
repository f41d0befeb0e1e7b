// Program start: a command (cli/), or the application with the bench window
// as main window and the message loop until that window closes.
#include "BenchApplication.h"
#include "CommandLine.h"
#include "Fonts.h"
#include "FormMain.h"
#include "LinuxItemHost.h"
#include "SettingsPath.h"
#include "StackSymbolizer.h"
#include "TerminationSignals.h"

#include <QByteArray>

#include <cstdio>

namespace {

// Without a display the toolkit would abort with a message of its own;
// say plainly what is missing and how to get round it.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    keepSymbolLookupLocal();
    if (isItemHostCommandLine(argc, argv))
        return runLinuxItemHost(argc, argv);
    if (isCommandLine(argc, argv))
        return runCommandLine(argc, argv);

    if (!displayAvailable()) {
        std::fprintf(stderr, "itembench: no display found (DISPLAY is not set); "
                             "start it under a virtual display: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }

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
