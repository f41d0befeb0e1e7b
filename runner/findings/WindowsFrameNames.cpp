#include "WindowsFrameNames.h"

#include "WindowsModulePath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

namespace {

// One run of llvm-symbolizer for a DLL's few frames; a machine slow
// enough to need more is not one to wait on for names.
constexpr int kSymbolizerWaitMs = 10000;

QString llvmSymbolizer()
{
    static const QString program = [] {
        // One shipped beside the program first (a Windows install); Debian's
        // llvm package gives the plain name, llvm-NN the numbered one.
        const QString beside = QStandardPaths::findExecutable(QStringLiteral("llvm-symbolizer"),
                                                              {QCoreApplication::applicationDirPath()});
        if (!beside.isEmpty())
            return beside;
        for (const char *name : {"llvm-symbolizer", "llvm-symbolizer-19", "llvm-symbolizer-18", "llvm-symbolizer-17",
                                 "llvm-symbolizer-16", "llvm-symbolizer-15", "llvm-symbolizer-14"}) {
            const QString found = QStandardPaths::findExecutable(QLatin1String(name));
            if (!found.isEmpty())
                return found;
        }
        return QString();
    }();
    return program;
}

bool isWindowsPath(const QString &path)
{
    return path.size() > 2 && path.at(0).isLetter() && path.at(1) == u':' && path.at(2) == u'\\';
}

struct Named {
    QString function;
    QString file;
    int line = 0;
};

// llvm-symbolizer's answer: for each address a function line, a
// "file:line:column" line (more pairs for inlined calls, the innermost
// first) and an empty line.
QList<Named> parseAnswer(const QString &answer)
{
    QList<Named> named;
    for (const QString &block : answer.split(QStringLiteral("\n\n"))) {
        const QStringList lines = block.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            continue;
        Named one;
        if (lines.at(0) != QLatin1String("??"))
            one.function = lines.at(0);
        if (lines.size() > 1) {
            // The file may hold colons of its own: line and column are the last two fields.
            const QStringList place = lines.at(1).split(QLatin1Char(':'));
            if (place.size() >= 3 && !place.first().startsWith(QLatin1String("??"))) {
                bool ok = false;
                const int line = place.at(place.size() - 2).toInt(&ok);
                if (ok && line > 0) {
                    one.file = place.mid(0, place.size() - 2).join(QLatin1Char(':'));
                    one.line = line;
                }
            }
        }
        named << one;
    }
    return named;
}

} // namespace

QString hostPathOfWinePath(const QString &path)
{
    if (!isWindowsPath(path) || path.at(0).toUpper() != u'Z')
        return QString();
    QString hostPath = path.mid(2);
    hostPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return hostPath;
}

void nameWindowsFrames(QList<StackFrame> &frames)
{
    QMap<QString, QList<qsizetype>> framesOf; // the DLL's path here -> its frames
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QString path = localPathOfWindowsModule(frames.at(i).module);
        if (frames.at(i).function.isEmpty() && !path.isEmpty() && QFileInfo(path).isFile())
            framesOf[path] << i;
    }
    if (framesOf.isEmpty() || llvmSymbolizer().isEmpty())
        return;
    for (auto it = framesOf.cbegin(); it != framesOf.cend(); ++it) {
        // Offsets from the image base, as the host found the DLL mapped.
        QStringList arguments{QStringLiteral("--obj=") + it.key(), QStringLiteral("--relative-address")};
        for (qsizetype i : it.value())
            arguments << QStringLiteral("0x") + QString::number(frames.at(i).moduleOffset - (i > 0 ? 1 : 0), 16);
        QProcess symbolizer;
        symbolizer.start(llvmSymbolizer(), arguments);
        if (!symbolizer.waitForFinished(kSymbolizerWaitMs)) {
            symbolizer.kill();
            symbolizer.waitForFinished();
            continue;
        }
        const QList<Named> named = parseAnswer(QString::fromUtf8(symbolizer.readAllStandardOutput()));
        if (named.size() != it.value().size())
            continue;
        for (qsizetype n = 0; n < named.size(); ++n) {
            StackFrame &frame = frames[it.value().at(n)];
            frame.function = named.at(n).function;
            frame.file = named.at(n).file;
            frame.line = named.at(n).line;
        }
    }
}
