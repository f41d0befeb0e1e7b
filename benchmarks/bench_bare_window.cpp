// A bare Qt window, what the bench's start is measured against: the
// toolkit, one empty top-level window of the bench's size, the event loop.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(600, 500);
    window.show();
    return application.exec();
}
