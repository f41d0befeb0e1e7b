// The bench window on Windows as a person uses it, for a picture taken from
// outside: bench_window_driver <library> <log file> <ready file> <done file>
// Shows the window with the library chosen, clicks "Форма из DLL", waits for
// the run's report in the log, writes the log to <log file> and creates
// <ready file>; keeps the window up until <done file> appears, then closes
// it. Every wait has a bound; exit status 1 when one runs out or the bench
// shows a message.
#include "Dialogs.h"
#include "FormMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()> &condition, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: bench_window_driver <library> <log file> <ready file> <done file>\n");
        return 2;
    }
    const QString library = QFileInfo(arguments.at(1)).absoluteFilePath();
    const QString logFile = arguments.at(2);
    const QString readyFile = arguments.at(3);
    const QString doneFile = arguments.at(4);

    // A message box would wait for a person: its text is printed instead,
    // and the run has failed.
    QStringList messages;
    BenchDialogs::setMessageHandler([&messages](BenchDialogs::MessageKind, const QString &text) {
        std::fprintf(stderr, "bench_window_driver: the bench says: %s\n", qPrintable(text));
        messages << text;
    });

    QTemporaryDir settings;
    TFormMain form(QDir(settings.path()).filePath(QStringLiteral("itembench.ini")));
    form.fnMyDLLFN = library;
    form.findChild<QLineEdit *>(QStringLiteral("LEFN"))->setText(QDir::toNativeSeparators(library));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 30000)) {
        std::fprintf(stderr, "bench_window_driver: the window was never shown\n");
        return 1;
    }

    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("BFormFromDLL")), Qt::LeftButton);
    auto *log = form.findChild<QPlainTextEdit *>(QStringLiteral("MemoDebug"));
    // The report ends with its rule line.
    if (!waitFor([&] { return !messages.isEmpty() || log->toPlainText().contains(QStringLiteral("-------------------------")); },
                 60)
        || !messages.isEmpty()) {
        std::fprintf(stderr, "bench_window_driver: no report in the log; it holds:\n%s\n",
                     qPrintable(log->toPlainText()));
        return 1;
    }
    if (!writeFile(logFile, log->toPlainText().toUtf8()) || !writeFile(readyFile, "ready\n"))
        return 1;
    const bool done = waitFor([&doneFile] { return QFileInfo::exists(doneFile); }, 60);
    form.close();
    return done ? 0 : 1;
}
