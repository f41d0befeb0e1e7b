#include "RunOptionsPlatform.h"

// Linux: stat says what a path is; iconv converts the code pages.

#include <QFile>

#include <iconv.h>
#include <sys/stat.h>

// What a path that is no regular file is, for a message.
QString nonFileKind(const QFileInfo &file)
{
    struct stat status {};
    if (::stat(QFile::encodeName(file.filePath()).constData(), &status) != 0)
        return QString();
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(status.st_mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(status.st_mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("a socket");
    return QString();
}

bool canConvertCodePage(uint, const QByteArray &codeset)
{
    const iconv_t converter = iconv_open("UTF-8", codeset.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(converter);
    return true;
}

QString codePageUnknownReason(const QByteArray &codeset)
{
    return QStringLiteral("iconv knows no %1").arg(QString::fromLatin1(codeset));
}
