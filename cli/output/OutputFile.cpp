/*
 * Holds the parts of file output that need no system calls: the name check, the FIFO wait and path
 * joining.
 */
#include "OutputFile.h"

#include "OutputNames.h"

#include <QDir>

namespace {

constexpr int kDefaultReaderWaitSeconds = 30;

} // namespace

bool isPlainOutputName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(QChar(0));
}

int outputReaderWaitMs()
{
    bool ok = false;
    const double given = qEnvironmentVariable("ITEMBENCH_OUTPUT_WAIT_SECONDS").toDouble(&ok);
    // The one-day limit keeps the product at 86,400,000 at most, within an int.
    if (!ok || given < 0 || given > 86400)
        return kDefaultReaderWaitSeconds * 1000;
    return int(given * 1000);
}

QString OutputFolder::filePath(const QString &name) const
{
    return QDir(path_).filePath(name);
}
