/*
 * Checks whether descriptor 1 is open, fills it when it is not, and puts errno values into words.
 */
#include "ConsolePlatform.h"

// Linux: /dev/null takes descriptor 1's place; glibc's words for errors.

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

bool keepStandardOutputDescriptor()
{
    if (::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF)
        return false;
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // open() gives the lowest free number, so fd may already be 1 and must then stay open.
    if (fd >= 0 && fd != STDOUT_FILENO) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    return true;
}

QString systemErrorText(int error)
{
    const char *description = strerrordesc_np(error);
    return description ? QString::fromUtf8(description) : QStringLiteral("error %1").arg(error);
}
