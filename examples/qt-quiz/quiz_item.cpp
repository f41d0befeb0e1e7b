// A quiz item: which river is the longest in Europe, three options as radio
// buttons, and the learner's answer to a second question typed into the
// field labelled "Ответ". "Готово" ends the item with 1, "Не знаю" (or
// closing the window) with 2. GetMyResult is 1 when the right option was
// chosen and 0 otherwise; GetMyEntAnswer is the typed text. The item's and
// the lesson's time limits end the window with 1, as "Готово" does.
//
// Its item tests are in quiz-tests.toml beside it (itembench test
// quiz-tests.toml); one of them as a single run of the built module (the
// same for qt_quiz_item.dll, its Windows build, under Wine):
//   itembench run build/libqt_quiz_item.so --step 'choose "Волга"' --step 'click "Готово"' --expect 'GetMyResult = 1'
#include <itembench/item_module_api.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const QString kQuestion = QStringLiteral("Какая река самая длинная в Европе? И в какое море она впадает?");
const QString kRightOption = QStringLiteral("Волга");
const QString kCorrectAnswer = QStringLiteral("Волга; Каспийское");

// The Linux host is a Qt program and has made the application; a Windows
// host is none, so there the module makes its own for the item, looking
// for Qt's plug-ins (platforms/qwindows.dll) beside itself, and ends it in
// DestroyMyDLGForm with the threads Qt started. Its cost per item under
// Wine is Qt's, not the module's (docs/windows-modules.md, check).
std::unique_ptr<QApplication> ownApplication;

QApplication *application()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return existing;
    if (QCoreApplication::instance())
        return nullptr; // a host's application without widgets
#ifdef _WIN32
    HMODULE self = nullptr;
    wchar_t path[MAX_PATH];
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&application), &self)
        && GetModuleFileNameW(self, path, MAX_PATH) > 0) {
        const QString file = QString::fromWCharArray(path);
        QCoreApplication::addLibraryPath(file.left(file.lastIndexOf(QLatin1Char('\\'))));
    }
#endif
    static int argc = 1;
    static char name[] = "qt_quiz_item";
    static char *argv[] = {name, nullptr};
    ownApplication = std::make_unique<QApplication>(argc, argv);
    return ownApplication.get();
}

// The lesson of the last PrepareStartT: it stays for the items that follow.
struct Lesson {
    int seconds = 0; // <= 0: no limit
    QDateTime start;
};
Lesson lesson;

class QuizWindow : public QDialog {
public:
    explicit QuizWindow(int itemSeconds)
        : itemSeconds_(itemSeconds)
    {
        setWindowTitle(QStringLiteral("Вопрос"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Какая река самая длинная в Европе?"), this));
        for (const QString &option : {QStringLiteral("Дунай"), kRightOption, QStringLiteral("Днепр")}) {
            auto *button = new QRadioButton(option, this);
            options_.addButton(button);
            layout->addWidget(button);
        }
        auto *label = new QLabel(QStringLiteral("&Ответ:"), this);
        answer_ = new QLineEdit(this);
        answer_->setPlaceholderText(QStringLiteral("В какое море она впадает?"));
        label->setBuddy(answer_);
        layout->addWidget(label);
        layout->addWidget(answer_);
        auto *buttons = new QDialogButtonBox(this);
        QPushButton *finish = buttons->addButton(QStringLiteral("Готово"), QDialogButtonBox::AcceptRole);
        finish->setObjectName(QStringLiteral("BBOk"));
        QPushButton *dontKnow = buttons->addButton(QStringLiteral("Не знаю"), QDialogButtonBox::RejectRole);
        dontKnow->setObjectName(QStringLiteral("BBCancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });
        connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(2); });
        layout->addWidget(buttons);
        watchLimits();
    }

    // Closing through the frame or with Escape counts as "Не знаю".
    void reject() override { done(2); }

    QString chosen() const { return options_.checkedButton() ? options_.checkedButton()->text() : QString(); }
    QString typed() const { return answer_->text().trimmed(); }

private:
    // Both limits on a steady clock from now, the lesson start related to
    // the wall clock only here, so that a clock set while the item is shown
    // ends it neither early nor late. Checked once a second.
    void watchLimits()
    {
        sincePrepared_.start();
        if (lesson.start.isValid())
            lessonElapsedAtPrepareMs_ = lesson.start.msecsTo(QDateTime::currentDateTime());
        if (itemSeconds_ <= 0 && lesson.seconds <= 0)
            return;
        ticks_.setInterval(1000);
        connect(&ticks_, &QTimer::timeout, this, [this] { endIfOver(); });
        ticks_.start();
        // A lesson already over ends the window as soon as it is shown.
        QTimer::singleShot(0, this, [this] { endIfOver(); });
    }

    void endIfOver()
    {
        const qint64 itemMs = sincePrepared_.elapsed();
        const bool itemOver = itemSeconds_ > 0 && itemMs >= qint64(itemSeconds_) * 1000;
        const bool lessonOver =
            lesson.seconds > 0 && lessonElapsedAtPrepareMs_ + itemMs >= qint64(lesson.seconds) * 1000;
        if (itemOver || lessonOver) {
            ticks_.stop();
            done(1);
        }
    }

    QButtonGroup options_;
    QLineEdit *answer_ = nullptr;
    const int itemSeconds_;
    QElapsedTimer sincePrepared_;
    qint64 lessonElapsedAtPrepareMs_ = 0;
    QTimer ticks_;
};

// What the getters hand out, valid until the next item.
struct Results {
    QString question;
    QString enteredAnswer;
    QString script;
    std::int32_t result = 0;
    std::int32_t chosenOption = 0; // 1..3, 0: none
};

Results results;
std::unique_ptr<QuizWindow> window;

const ItemChar16 *itemChars(const QString &text)
{
    return reinterpret_cast<const ItemChar16 *>(text.utf16());
}

template <typename Body>
std::int32_t guarded(const char *name, std::int32_t failure, Body body) noexcept
{
    try {
        return body();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "qt_quiz_item: %s: %s\n", name, error.what());
    } catch (...) {
        std::fprintf(stderr, "qt_quiz_item: %s failed\n", name);
    }
    return failure;
}

} // namespace

extern "C" {

// Keeps the lesson limit and start for the items that follow. Returns
// non-zero when the start is no valid date and time; the previous one is
// kept then.
ITEM_EXPORT std::int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr)
{
    return guarded("PrepareStartT", 1, [&] {
        const QDate date(sr.idtSLYear, sr.idtSLMonth, sr.idtSLDay);
        const QTime time(sr.idtSLHour, sr.idtSLMin, sr.idtSLSec, sr.idtSLmSec);
        if (!date.isValid() || !time.isValid())
            return 1;
        lesson = Lesson{sr.iCurSecForTO, QDateTime(date, time)};
        return 0;
    });
}

ITEM_EXPORT std::int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch)
{
    return guarded("PrepareAndShowModal", 0, [&] {
        results = Results{};
        if (!application())
            return 0;
        window = std::make_unique<QuizWindow>(rpch.SecondsTO);
        const int ending = window->exec();
        results.question = kQuestion;
        results.script = rpch.MyScript ? QString::fromUtf16(reinterpret_cast<const char16_t *>(rpch.MyScript)) : QString();
        results.enteredAnswer = window->typed();
        const QString chosen = window->chosen();
        results.result = chosen == kRightOption ? 1 : 0;
        const QStringList options{QStringLiteral("Дунай"), kRightOption, QStringLiteral("Днепр")};
        results.chosenOption = std::int32_t(options.indexOf(chosen) + 1);
        return ending;
    });
}

ITEM_EXPORT std::int32_t ITEM_CALL DestroyMyDLGForm(void)
{
    window.reset();
    ownApplication.reset();
    return 0;
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void)
{
    return itemChars(results.question);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void)
{
    return itemChars(results.script);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void)
{
    return itemChars(results.enteredAnswer);
}

ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void)
{
    return itemChars(kCorrectAnswer);
}

// Which option was chosen, 1 to 3; 0 for none.
ITEM_EXPORT std::int32_t ITEM_CALL GetMyReturnIntValue1(void)
{
    return results.chosenOption;
}

ITEM_EXPORT std::int32_t ITEM_CALL GetMyReturnIntValue2(void)
{
    return 0;
}

// 1 for the right option, 0 for another or none.
ITEM_EXPORT std::int32_t ITEM_CALL GetMyResult(void)
{
    return results.result;
}

} // extern "C"
