#include "FormFromDLL.h"

#include "Anchors.h"
#include "AutoSizeLabels.h"
#include "ItemClock.h"
#include "ModuleState.h"
#include "ui_FormFromDLL.h"

#include <QSet>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

QSet<TFormFromDLL *> &aliveForms()
{
    static QSet<TFormFromDLL *> forms;
    return forms;
}

QFont tahoma(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Share of limitSeconds elapsed, in percent.
std::int64_t percentOf(std::int64_t elapsedMs, std::int32_t limitSeconds)
{
    return elapsedMs / (std::int64_t(limitSeconds) * 10);
}

int gaugeValue(std::int64_t percent)
{
    // The gauge clamps to 0..100; keep the value in int range on the way.
    return int(std::clamp<std::int64_t>(percent, -1, 101));
}

} // namespace

TFormFromDLL::TFormFromDLL(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormFromDLL>())
{
    ui->setupUi(this);
    aliveForms().insert(this);

    setFont(tahoma(11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);

    ui->GaugeTO->setFont(tahoma(16, true));
    ui->GaugeTO->setForeColor(QColor(0, 128, 0));
    ui->GaugeTO->setProgress(0);

    ui->SBPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui->SBStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    ui->BBOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BBCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui->BBOut->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    autoSizeLabels(this);

    setAnchors(ui->PanelBottom, kAlignBottom);
    setAnchors(ui->PanelTimeOut, kAlignTop);
    setAnchors(ui->GaugeTO, kAlignBottom);
    setAnchors(ui->BBOk, Anchors(Anchor::Right) | Anchor::Bottom);
    setAnchors(ui->BBCancel, Anchors(Anchor::Right) | Anchor::Bottom);

    TimerMain = new QTimer(this);
    TimerMain->setObjectName(QStringLiteral("TimerMain"));
    TimerMain->setInterval(1000);
    // A coarse timer may tick up to 50 ms early; a tick just before a limit
    // would then leave the window open for almost another second.
    TimerMain->setTimerType(Qt::PreciseTimer);
    connect(TimerMain, &QTimer::timeout, this, [this] { TimerMainTimer(); });

    connect(ui->BBOk, &QPushButton::clicked, this, [this] { done(ITEM_RESULT_DONE); });
    connect(ui->BBCancel, &QPushButton::clicked, this, [this] { done(ITEM_RESULT_DONT_KNOW); });
    connect(ui->BBOut, &QPushButton::clicked, this, [this] { done(ITEM_RESULT_LEAVE_TEST); });
}

TFormFromDLL::~TFormFromDLL()
{
    aliveForms().remove(this);
}

void TFormFromDLL::deleteAllAlive()
{
    const QSet<TFormFromDLL *> forms = aliveForms();
    for (TFormFromDLL *form : forms)
        delete form;
}

void TFormFromDLL::reject()
{
    done(ITEM_RESULT_DONT_KNOW);
}

std::int32_t TFormFromDLL::PrepareAndShowModal(const TRecTest &r)
{
    ItemModuleState &state = itemModuleState();
    const ItemClock &clock = ItemClock::instance();

    CopyTRecTest(r, bufRMyTest);

    const std::int64_t utcAtBegin = clock.utcMs();
    steadyAtBegin_ = clock.steadyMs();
    state.dtBeginWork = ItemClock::localFromUtcMs(utcAtBegin);
    lessonElapsedAtBegin_ = utcAtBegin - ItemClock::utcMsFromLocal(state.dtStartLesson, utcAtBegin);

    const bool limitActive = bufRMyTest.SecondsTO > 0 || state.iCurSecForTO > 0;
    if (limitActive)
        TimerMain->start();
    else
        TimerMain->stop();
    ui->PanelTimeOut->setVisible(limitActive);

    if (state.iCurSecForTO > 0 && bufRMyTest.SecondsTO == 0)
        ui->GaugeTO->setProgress(gaugeValue(percentOf(lessonElapsedMs(), state.iCurSecForTO)));
    if (bufRMyTest.SecondsTO > 0)
        ui->GaugeTO->setProgress(0);

    ui->BBOut->setEnabled(state.myLessonType == 0 || state.myLessonType == 1);

    // The window opens on "Не знаю": Enter presses the focused button, so a
    // learner who presses Enter straight away records no answer. BBOk is the
    // default only while no button has the focus.
    ui->BBCancel->setFocus(Qt::OtherFocusReason);

    const int result = exec();
    // The window stays alive but hidden until it is destroyed; its limits
    // no longer concern anyone.
    TimerMain->stop();
    return result;
}

std::int64_t TFormFromDLL::itemElapsedMs() const
{
    return std::llabs(ItemClock::instance().steadyMs() - steadyAtBegin_);
}

std::int64_t TFormFromDLL::lessonElapsedMs() const
{
    const std::int64_t sinceBegin = ItemClock::instance().steadyMs() - steadyAtBegin_;
    return std::llabs(lessonElapsedAtBegin_ + sinceBegin);
}

void TFormFromDLL::endOnLimit()
{
    TimerMain->stop();
    done(ITEM_RESULT_DONE);
}

void TFormFromDLL::TimerMainTimer()
{
    const ItemModuleState &state = itemModuleState();
    const std::int32_t itemLimit = bufRMyTest.SecondsTO;
    const std::int32_t lessonLimit = state.iCurSecForTO;

    if (itemLimit <= 0 && lessonLimit <= 0) {
        TimerMain->stop();
        return;
    }
    // Milliseconds and products are kept in 64 bits, so limits and elapsed
    // times beyond 24.8 days neither wrap nor end the item at random.
    if (lessonLimit > 0) {
        const std::int64_t elapsed = lessonElapsedMs();
        if (elapsed >= std::int64_t(lessonLimit) * 1000)
            endOnLimit();
        if (itemLimit == 0)
            ui->GaugeTO->setProgress(gaugeValue(percentOf(elapsed, lessonLimit)));
    }
    if (itemLimit > 0) {
        const std::int64_t elapsed = itemElapsedMs();
        if (elapsed >= std::int64_t(itemLimit) * 1000)
            endOnLimit();
        ui->GaugeTO->setProgress(gaugeValue(percentOf(elapsed, itemLimit)));
    }
}
