/*
 * Names, words, encodes and saves pictures of the item window.
 */
#include "WindowPicture.h"

#include "OutputFile.h"
#include "item_host_protocol.h"

#include <QBuffer>
#include <QFileInfo>

QString numberedPicturePath(const QString &path, int number, int count)
{
    if (count <= 1)
        return path;
    // For out/shot.png, number 2 of 3, the base shot and the suffix png give shot-2.png, and the
    // folder puts out/ back before it. Only the last suffix is split off, so a.b.png becomes
    // a.b-2.png.
    const QFileInfo file(path);
    const QString numbered = file.suffix().isEmpty()
        ? QStringLiteral("%1-%2").arg(file.fileName()).arg(number)
        : QStringLiteral("%1-%2.%3").arg(file.completeBaseName()).arg(number).arg(file.suffix());
    // QFileInfo gives "." as the folder of a bare file name; the test below keeps shot-2.png bare,
    // but leaves a "./" that the caller wrote.
    const QString folder = QFileInfo(path).path();
    return folder == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? numbered
                                                                              : folder + u'/' + numbered;
}

QString noPictureText(std::uint32_t why, const QString &detail)
{
    switch (why) {
    case IHP_NO_PICTURE_NO_WINDOW:
        return QStringLiteral("the module showed no item window");
    case IHP_NO_PICTURE_WINDOW_GONE:
        return QStringLiteral("the item window ended before the picture was due");
    case IHP_NO_PICTURE_OLD_HOST:
        return QStringLiteral("the item host speaks protocol version %1, which has no pictures").arg(detail);
    default:
        return detail.isEmpty() ? QStringLiteral("the item window could not be captured")
                                : QStringLiteral("the item window could not be captured: %1").arg(detail);
    }
}

QByteArray pngBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

bool savePng(const QImage &picture, const QString &path, QString *error)
{
    // Encoded in memory first, so that a picture that cannot be encoded fails before the output
    // file is touched.
    const QByteArray bytes = pngBytes(picture);
    if (bytes.isEmpty()) {
        *error = QStringLiteral("the picture could not be encoded as PNG");
        return false;
    }
    return writeOutputFile(path, bytes, error);
}
