#include "Output.h"

#include <cstdio>

void writeOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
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
