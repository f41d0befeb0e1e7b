// fixture_waiting_window.cpp - an item plug-in whose window waits for a
// person and for no one else: no buttons, and keys and the frame's close
// button do nothing, so only its host's end ends it. When the environment
// variable ITEMBENCH_FIXTURE_SHOWN names a file, the window appends its
// process's id and a newline to it once it is shown, so that a test knows
// which host to watch and when the run is under way.
#include "item_module_api.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <unistd.h>

namespace {

const ItemChar16 emptyText[1] = {0};

class WaitingWindow : public QDialog {
public:
    WaitingWindow() { setWindowTitle(QStringLiteral("waiting")); }

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        const QString path = qEnvironmentVariable("ITEMBENCH_FIXTURE_SHOWN");
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::Append))
            file.write(QByteArray::number(qint64(::getpid())) + '\n');
    }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
    void reject() override {}
};

} // namespace

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    (void)rpch;
    WaitingWindow window;
    return window.exec();
}

ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    return emptyText;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return emptyText;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return emptyText;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return emptyText;
}

ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void)
{
    return 0;
}
