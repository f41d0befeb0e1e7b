#include "Cancellation.h"

// Windows: the console's control events. Ctrl+C and Ctrl+Break ask to stop
// as SIGINT and SIGBREAK would, closing the console window, logging off
// and shutting down as SIGTERM; the handler runs on a thread of the
// system's, and hands the request to this object's thread.

#include <QMetaObject>

#include <csignal>

#include <windows.h>

namespace {

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        Cancellation::instance().request(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        Cancellation::instance().request(SIGBREAK);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Cancellation::instance().request(SIGTERM);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

bool Cancellation::catchTerminationSignals()
{
    static const bool set = SetConsoleCtrlHandler(&onConsoleControl, TRUE) != 0;
    return set;
}

QString Cancellation::signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return QStringLiteral("Ctrl+C");
    case SIGBREAK:
        return QStringLiteral("Ctrl+Break");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}
