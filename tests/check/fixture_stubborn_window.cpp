// fixture_stubborn_window.cpp - an item plug-in whose window cannot be
// answered the usual ways, for the tests of `itembench check`'s answers.
//
//   DEAD_BUTTONS  BBOk, BBCancel and BBOut are there and enabled but do
//                 nothing; only the frame's close button ends the window (2)
//   NO_BUTTONS    no buttons at all; Enter, Escape and the frame's close
//                 button do nothing either
//   STUCK_ON_LONG_TEXT the buttons work (1, 2, 5) unless Text is longer
//                 than 300 units; then they are dead and the frame's close
//                 button does nothing, as when a layout never settles
//
// The window ends by itself on its item limit, with 1, except a stuck one
// of STUCK_ON_LONG_TEXT.
#include "item_module_api.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstddef>

namespace {

const ItemChar16 emptyText[1] = {0};

class StubbornWindow : public QDialog {
public:
    explicit StubbornWindow(bool stuck)
        : stuck_(stuck)
    {
        setWindowTitle(QStringLiteral("stubborn"));
#if defined(DEAD_BUTTONS) || defined(STUCK_ON_LONG_TEXT)
        auto *layout = new QVBoxLayout(this);
        const struct {
            const char *name;
            int result;
        } buttons[] = {{"BBOk", ITEM_RESULT_DONE}, {"BBCancel", ITEM_RESULT_DONT_KNOW}, {"BBOut", ITEM_RESULT_LEAVE_TEST}};
        for (const auto &b : buttons) {
            auto *button = new QPushButton(QLatin1String(b.name), this);
            button->setObjectName(QLatin1String(b.name));
            layout->addWidget(button);
            const int result = b.result;
            if (!stuck_)
                connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        }
#endif
    }

protected:
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    void closeEvent(QCloseEvent *event) override
    {
#if defined(DEAD_BUTTONS)
        event->accept();
        done(ITEM_RESULT_DONT_KNOW);
#elif defined(STUCK_ON_LONG_TEXT)
        if (stuck_) {
            event->ignore();
        } else {
            event->accept();
            done(ITEM_RESULT_DONT_KNOW);
        }
#else
        event->ignore();
#endif
    }
    void reject() override {}

private:
    [[maybe_unused]] bool stuck_;
};

#ifdef STUCK_ON_LONG_TEXT
std::size_t textLength(const ItemChar16 *text)
{
    std::size_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}
#endif

} // namespace

ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    (void)sr;
    return 0;
}

ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
#ifdef STUCK_ON_LONG_TEXT
    const bool stuck = textLength(rpch.Text) > 300;
    const bool endsOnItemLimit = !stuck;
#else
    const bool stuck = true;
    const bool endsOnItemLimit = true;
#endif
    StubbornWindow window(stuck);
    if (rpch.SecondsTO > 0 && endsOnItemLimit)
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
