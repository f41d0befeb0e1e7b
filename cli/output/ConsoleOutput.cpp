#include "ConsoleOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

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
    if (::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF)
        return;
    standardOutputClosed = true;
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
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
        const char *description = errno ? strerrordesc_np(errno) : nullptr;
        outputFailure() = description ? QString::fromUtf8(description) : QStringLiteral("write error");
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
