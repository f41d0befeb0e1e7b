// fixture_stubborn_window.cpp - an item plug-in whose window cannot be
// answered the usual ways, for the tests of `itembench check`'s answers.
//
//   DEAD_BUTTONS  BBOk, BBCancel and BBOut are there and enabled but do
//                 nothing; only the frame's close button ends the window (2)
//   NO_BUTTONS    no buttons at all; Enter, Escape and the frame's close
//                 button do nothing either
//
// The window ends by itself on its item limit, with 1.
#include "item_module_api.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const ItemChar16 emptyText[1] = {0};

class StubbornWindow : public QDialog {
public:
    StubbornWindow()
    {
        setWindowTitle(QStringLiteral("stubborn"));
#ifdef DEAD_BUTTONS
        auto *layout = new QVBoxLayout(this);
        for (const char *name : {"BBOk", "BBCancel", "BBOut"}) {
            auto *button = new QPushButton(QLatin1String(name), this);
            button->setObjectName(QLatin1String(name));
            layout->addWidget(button);
        }
#endif
    }

protected:
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    void closeEvent(QCloseEvent *event) override
    {
#ifdef DEAD_BUTTONS
        event->accept();
        done(ITEM_RESULT_DONT_KNOW);
#else
        event->ignore();
#endif
    }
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
    StubbornWindow window;
    if (rpch.SecondsTO > 0)
        QTimer::singleShot(rpch.SecondsTO * 1000, &window, [&window] { window.done(ITEM_RESULT_DONE); });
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
