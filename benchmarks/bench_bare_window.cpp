// A bare Qt window, what the bench's start is measured against: the
// toolkit, one empty top-level window of the bench's size, the event loop.
// With --text the window holds a label and a line edit, so that fonts are
// found and loaded as for any window that shows text.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(600, 500);
    if (application.arguments().contains(QStringLiteral("--text"))) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Текст вопроса"), &window));
        layout->addWidget(new QLineEdit(&window));
    }
    window.show();
    return application.exec();
}
