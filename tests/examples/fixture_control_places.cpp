// Where a module's controls are in its item window, as the window is laid
// out on this display: shows the window through PrepareAndShowModal,
// prints "X Y" (the middle of the control, from the window's top left)
// for each name given, as ControlFinder finds it, then closes the window.
// A test that plays the person with X events clicks there.
//   fixture_control_places LIBRARY NAME...
#include "ControlFinder.h"
#include "item_module_api.h"

#include <QApplication>
#include <QLibrary>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: fixture_control_places LIBRARY NAME...\n");
        return 2;
    }
    QLibrary library(QString::fromLocal8Bit(argv[1]));
    using ShowModal = std::int32_t(ITEM_CALL *)(TRecTestPChar);
    using Destroy = std::int32_t(ITEM_CALL *)(void);
    const auto show = reinterpret_cast<ShowModal>(library.resolve("PrepareAndShowModal"));
    const auto destroy = reinterpret_cast<Destroy>(library.resolve("DestroyMyDLGForm"));
    if (!show || !destroy) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 2;
    }
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window) {
            std::fprintf(stderr, "no modal window\n");
            status = 1;
            return;
        }
        for (int i = 2; i < argc; ++i) {
            QString why;
            QWidget *control = findControl(window, QString::fromLocal8Bit(argv[i]), &why);
            if (!control) {
                std::fprintf(stderr, "%s\n", qPrintable(why));
                status = 1;
                continue;
            }
            // An option is clicked on its text, which a layout may leave short of its width.
            const QPoint at = control->mapTo(window, QPoint(std::min(control->width() / 2, 12), control->height() / 2));
            std::printf("%d %d\n", at.x(), at.y());
        }
        std::fflush(stdout);
        window->close();
    });
    TRecTestPChar item{};
    static const char16_t empty[] = u"";
    item.Text = reinterpret_cast<const ItemChar16 *>(empty);
    item.TestImageFN = item.TestSoundFN = item.TestMovieFN = item.MyScript = item.Text;
    show(item);
    // The window goes while the application object still lives.
    destroy();
    return status;
}
