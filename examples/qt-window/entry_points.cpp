// The ten entry points of the example module with a Qt item window.
//
// The host is a Qt Widgets program (itembench is): the window runs in the
// host's application on the host's GUI thread, where all ten are called.
// No C++ exception may cross into the host, so each entry point catches
// what its body throws.
#include "ItemWindow.h"

#include <itembench/item_module_api.h>

#include <QApplication>
#include <QDate>
#include <QTime>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

struct LessonStart {
    int seconds = 0;
    int type = 0;
    QDateTime start = QDateTime::currentDateTime();
};

// The six result values of the last item; the getters hand out pointers
// into these strings, valid until the next PrepareAndShowModal or unload.
struct Results {
    QString question;
    QString scriptForReturn;
    QString enteredAnswer;
    QString correctAnswer;
    std::int32_t intValue1 = 0;
    std::int32_t intValue2 = 0;
};

// The window of the last item, until DestroyMyDLGForm. One the host left
// behind goes with the module when it is released, unless the host's
// application is gone already and no widget may be touched.
struct WindowHolder {
    std::unique_ptr<ItemWindow> window;
    ~WindowHolder()
    {
        if (!QCoreApplication::instance())
            (void)window.release();
    }
};

LessonStart lesson;
Results results;
WindowHolder current;

const ItemChar16 *itemChars(const QString &text)
{
    // QString's buffer is zero-terminated UTF-16, as the host expects.
    return reinterpret_cast<const ItemChar16 *>(text.utf16());
}

QString textOf(const ItemChar16 *text)
{
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t *>(text)) : QString();
}

template <typename Body>
std::int32_t guarded(const char *name, std::int32_t failure, Body body) noexcept
{
    try {
        return body();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qt_window_item: %s: %s\n", name, error.what());
    } catch (...) {
        std::fprintf(stderr, "qt_window_item: %s failed\n", name);
    }
    return failure;
}

} // namespace

extern "C" {

// Keeps the lesson limit, type and start for the items that follow.
// Returns non-zero when the start is no valid date and time; the previous
// start is kept then.
ITEM_EXPORT std::int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    return guarded("PrepareStartT", 1, [&] {
        lesson.seconds = sr.iCurSecForTO;
        lesson.type = sr.myLessonType;
        const QDate date(std::uint16_t(sr.idtSLYear), std::uint16_t(sr.idtSLMonth), std::uint16_t(sr.idtSLDay));
        const QTime time(std::uint16_t(sr.idtSLHour), std::uint16_t(sr.idtSLMin), std::uint16_t(sr.idtSLSec),
                         std::uint16_t(sr.idtSLmSec));
        if (!date.isValid() || !time.isValid())
            return 1;
        lesson.start = QDateTime(date, time);
        return 0;
    });
}

// Shows the item window modally and returns how it ended: 1, 2 or 5.
// Returns 0, which is no ending, when no window can be shown.
ITEM_EXPORT std::int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    return guarded("PrepareAndShowModal", 0, [&] {
        results = Results{};
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            std::fprintf(stderr, "qt_window_item: the host has no Qt Widgets application\n");
            return 0;
        }
        // The texts of rpch are lent for this call: copy them.
        ItemSetup setup;
        setup.itemText = textOf(rpch.Text);
        setup.itemSeconds = rpch.SecondsTO;
        setup.lessonSeconds = lesson.seconds;
        setup.lessonStart = lesson.start;
        setup.lessonType = lesson.type;
        current.window = std::make_unique<ItemWindow>(setup);
        ItemWindow &window = *current.window;
        const int ending = window.exec();

        results.question = ItemWindow::kQuestion;
        results.scriptForReturn = textOf(rpch.MyScript);
        results.enteredAnswer = window.enteredAnswer().trimmed();
        results.correctAnswer = ItemWindow::kCorrectAnswer;
        results.intValue1 = results.enteredAnswer == results.correctAnswer ? 1 : 0;
        results.intValue2 = window.elapsedSeconds();
        return ending;
    });
}

// Frees the window; safe without one and twice.
ITEM_EXPORT std::int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    return guarded("DestroyMyDLGForm", 0, [] {
        current.window.reset();
        return 0;
    });
}

// The getters only read what PrepareAndShowModal stored: nothing here throws.
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    return itemChars(results.question);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return itemChars(results.scriptForReturn);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return itemChars(results.enteredAnswer);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return itemChars(results.correctAnswer);
}

// 1 when the entered answer is the correct one, else 0.
ITEM_EXPORT std::int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    return results.intValue1;
}

// Whole seconds the window was shown.
ITEM_EXPORT std::int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
    return results.intValue2;
}

ITEM_EXPORT std::int32_t ITEM_CALL GetMyResult(void)
{
    return 0;
}

} // extern "C"
