/*
 * Names the application and wraps event delivery in a try block, so an exception ends the handling
 * of that one event and the message loop goes on.
 */
#include "BenchApplication.h"

#include "Dialogs.h"

#include <exception>

BenchApplication::BenchApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("itembench"));
}

bool BenchApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        BenchDialogs::showError(activeWindow(), QString::fromUtf8(error.what()));
    } catch (...) {
        BenchDialogs::showError(activeWindow(), QStringLiteral("Неизвестная ошибка"));
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}
