// item-steps-qt6.dll: the steps of an item test taken inside a Windows Qt
// module's own Qt, by the same ItemStepDriver as in the Linux host, for a
// Windows host (qt_steps_api.h). Its Qt imports bind to the Qt the module
// loaded, so the widgets it finds are the module's.
#include "ItemStepDriver.h"
#include "qt_steps_api.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <memory>

namespace {

struct Handed {
    std::unique_ptr<ItemStepDriver> driver;
    QtStepDoneFn done = nullptr;
    QtStepsClosedFn closed = nullptr;
    void *context = nullptr;
};

Handed handed;

// The window a person sees: a dialog over the item window first.
QWidget *shownWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible())
            return widget;
    return nullptr;
}

void reportStep(int index, const StepResult &result)
{
    const QImage picture = result.picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    if (!picture.isNull()) {
        // ARGB32 lies in memory as B, G, R, A on the little-endian machines Windows runs on.
        const qsizetype rowBytes = qsizetype(picture.width()) * 4;
        pixels.resize(rowBytes * picture.height());
        for (int y = 0; y < picture.height(); ++y)
            memcpy(pixels.data() + y * rowBytes, picture.constScanLine(y), size_t(rowBytes));
    }
    handed.done(handed.context, std::uint32_t(index), result.outcome,
                reinterpret_cast<const std::uint16_t *>(result.detail.utf16()), std::uint32_t(result.detail.size()),
                picture.isNull() ? nullptr : reinterpret_cast<const unsigned char *>(pixels.constData()),
                std::uint32_t(picture.width()), std::uint32_t(picture.height()));
}

} // namespace

extern "C" {

__declspec(dllexport) int item_steps_qt_start(const std::uint16_t *const *texts, const std::uint32_t *units,
                                              std::uint32_t count, QtStepDoneFn done, QtStepsClosedFn closed,
                                              void *context)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !done || !closed)
        return 0;
    QWidget *window = shownWindow();
    if (!window)
        return 0;
    QStringList steps;
    for (std::uint32_t i = 0; i < count; ++i)
        steps << QString::fromUtf16(reinterpret_cast<const char16_t *>(texts[i]), qsizetype(units[i]));
    handed.done = done;
    handed.closed = closed;
    handed.context = context;
    handed.driver = std::make_unique<ItemStepDriver>(steps, reportStep, [](const QString &why) {
        handed.closed(handed.context, reinterpret_cast<const std::uint16_t *>(why.utf16()),
                      std::uint32_t(why.size()));
    });
    // From the event loop: the host calls from a timer of the same thread.
    handed.driver->start(window);
    return 1;
}

__declspec(dllexport) void item_steps_qt_finish(int windowSeen)
{
    if (!handed.driver)
        return;
    handed.driver->finish(windowSeen != 0);
    handed.driver.reset();
}

} // extern "C"
