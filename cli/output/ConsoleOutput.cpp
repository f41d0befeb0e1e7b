#include "ConsoleOutput.h"

#include "ConsolePlatform.h"

#include <cerrno>
#include <cstdio>

namespace {

QString &outputFailure()
{
    static QString failure;
    return failure;
}

bool standardOutputClosed = false;

} // namespace

void guardStandardOutput()
{
    standardOutputClosed = keepStandardOutputDescriptor();
}

QString standardOutputFailure()
{
    return outputFailure();
}

void writeOut(const QString &text)
{
    if (standardOutputClosed) {
        if (outputFailure().isEmpty())
            outputFailure() = QStringLiteral("it is closed");
        return;
    }
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
        && std::fflush(stdout) == 0;
    if (!written && outputFailure().isEmpty()) {
        outputFailure() = errno ? systemErrorText(errno) : QStringLiteral("write error");
        // What stays in the buffer would fail again at every write.
        std::clearerr(stdout);
    }
}

void writeErrorLine(const QString &prefix, const QString &message)
{
    // A message holds one line, whatever a module's reason carried.
    QString line = message;
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    // A terminal or a log shows no NUL; a reader sees where it was.
    line.replace(QChar(0), QStringLiteral("\\0"));
    const QByteArray bytes = (prefix + line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
