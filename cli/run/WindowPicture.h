#pragma once

// Pictures of the item window as the commands save and name them.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

// Where run number of count saves its picture: path itself for a single
// run, else path with "-number" before its suffix ("shot.png" -> "shot-2.png").
QString numberedPicturePath(const QString &path, int number, int count);

// Why no picture was taken (IHP_NO_PICTURE_...), in a few words:
// "the module showed no item window".
QString noPictureText(std::uint32_t why, const QString &detail);

// The picture as PNG bytes; empty when it cannot be encoded.
QByteArray pngBytes(const QImage &picture);

// Writes the picture as a PNG file, replacing it whole.
bool savePng(const QImage &picture, const QString &path, QString *error);
