// fixture_press_library_run.cpp - preloaded into the bench, it presses
// "Форма из DLL" once, as soon as the bench window is shown, as a person
// would: a test can then send a signal to a bench in the middle of a
// library run. The item hosts the bench starts do not get it.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

void pressLibraryRunOnceShown()
{
    qunsetenv("LD_PRELOAD");
    auto *poll = new QTimer(qApp);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *button = window->findChild<QPushButton *>(QStringLiteral("BFormFromDLL"));
            if (button && window->isVisible()) {
                poll->stop();
                button->click();
                return;
            }
        }
    });
    poll->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(pressLibraryRunOnceShown)
