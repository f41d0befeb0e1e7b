/*
 * Turns memcheck's XML into a ValgrindReport and puts its errors and stacks into words.
 * parseValgrindXml walks the children of the root and hands the one reader down through readError,
 * readStack and readFrame. Each of these is entered on the start tag of its element and must leave
 * on the matching end tag, or the caller's loop loses its place. The text functions need no reader
 * and work on the finished structures alone.
 */
#include "ValgrindReport.h"

#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

ValgrindFrame readFrame(QXmlStreamReader &xml)
{
    ValgrindFrame frame;
    QString folder;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        const QString text = xml.readElementText();
        if (name == QLatin1String("fn"))
            frame.function = text;
        else if (name == QLatin1String("file"))
            frame.file = text;
        else if (name == QLatin1String("dir"))
            folder = text;
        else if (name == QLatin1String("line"))
            frame.line = text.toInt();
        else if (name == QLatin1String("obj"))
            frame.object = text;
        else if (name == QLatin1String("ip"))
            frame.address = text;
    }
    if (!folder.isEmpty() && !frame.file.isEmpty())
        frame.file = folder + QLatin1Char('/') + frame.file;
    return frame;
}

// The title comes from the caller, because memcheck writes it beside the stack and not inside it.
ValgrindStack readStack(QXmlStreamReader &xml, const QString &title)
{
    ValgrindStack stack;
    stack.title = title;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("frame"))
            stack.frames << readFrame(xml);
        else
            xml.skipCurrentElement();
    }
    return stack;
}

ValgrindError readError(QXmlStreamReader &xml)
{
    ValgrindError error;
    // The words of an <auxwhat>, held until the stack that follows it. The error's own stack comes
    // before any of them and so keeps an empty title.
    QString pendingTitle;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("kind")) {
            error.kind = xml.readElementText();
        } else if (name == QLatin1String("what")) {
            error.what = xml.readElementText();
        } else if (name == QLatin1String("xwhat")) {
            // Leak errors carry <xwhat> in place of <what>, with the sentence and the byte count
            // as separate children.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("text"))
                    error.what = xml.readElementText();
                else if (xml.name() == QLatin1String("leakedbytes"))
                    error.leakedBytes = xml.readElementText().toLongLong();
                else
                    xml.skipCurrentElement();
            }
        } else if (name == QLatin1String("auxwhat")) {
            pendingTitle = xml.readElementText();
        } else if (name == QLatin1String("stack")) {
            error.stacks << readStack(xml, pendingTitle);
            // Cleared so that a later stack with no <auxwhat> of its own does not inherit this
            // title.
            pendingTitle.clear();
        } else {
            // Steps over the whole unknown element; without this, the loop would go down into its
            // children and take them for children of <error>.
            xml.skipCurrentElement();
        }
    }
    return error;
}

// Adds up how often each suppression was used, not how many there are: two pairs with counts 3 and
// 4 give 7.
int readSuppressionCounts(QXmlStreamReader &xml)
{
    int total = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("pair")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("count"))
                total += xml.readElementText().toInt();
            else
                xml.skipCurrentElement();
        }
    }
    return total;
}

} // namespace

QString ValgrindFrame::text() const
{
    // Falls back step by step: the address stands in for an unknown function, and the object is
    // named only when no source file is known.
    const QString name = function.isEmpty() ? address : function;
    if (!file.isEmpty())
        return QStringLiteral("%1 (%2:%3)").arg(name, QFileInfo(file).fileName()).arg(line);
    if (!object.isEmpty())
        return QStringLiteral("%1 (in %2)").arg(name, QFileInfo(object).fileName());
    return name;
}

bool ValgrindError::touches(const QString &object) const
{
    for (const ValgrindStack &stack : stacks) {
        for (const ValgrindFrame &frame : stack.frames) {
            // Links are resolved before comparing, so object must be canonical too. For a file
            // that no longer exists canonicalFilePath returns an empty string, which matches no
            // real path.
            if (!frame.object.isEmpty() && QFileInfo(frame.object).canonicalFilePath() == object)
                return true;
        }
    }
    return false;
}

ValgrindReport parseValgrindXml(const QByteArray &bytes)
{
    ValgrindReport report;
    QXmlStreamReader xml(bytes);
    // <error> never occurs inside text, where memcheck escapes '<'.
    qsizetype searchFrom = 0;
    // Empty input or another root element gives a report with no errors and complete still false.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("valgrindoutput"))
        return report;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("error")) {
            // The byte position is found by a search that keeps step with the reader, one match
            // for each <error> element. With errors at bytes 120 and 900, the first search starts
            // at 0 and the second at 121. Should none be found, the end of the input stands in.
            const qsizetype at = bytes.indexOf("<error>", searchFrom);
            ValgrindError error = readError(xml);
            error.offset = at < 0 ? bytes.size() : at;
            searchFrom = at < 0 ? bytes.size() : at + 1;
            // An error cut off in the middle leaves the reader in error and is dropped; those read
            // before it stay in the report.
            if (!xml.hasError())
                report.errors << error;
        } else if (xml.name() == QLatin1String("suppcounts")) {
            report.suppressed = readSuppressionCounts(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    // Input that stops before the root's end tag is a reader error, so a file cut short is
    // reported as not complete.
    report.complete = !xml.hasError();
    return report;
}

QString valgrindErrorWords(const ValgrindError &error)
{
    const QString kind = error.kind;
    QString words;
    if (kind == QLatin1String("InvalidRead") || kind == QLatin1String("InvalidWrite")) {
        // "Invalid read of size 2" as memcheck says it, in the sentence's case.
        words = error.what.left(1).toLower() + error.what.mid(1);
        for (const ValgrindStack &stack : error.stacks) {
            // Memcheck titles the stack of the freeing call with "free'd"; the stack of an
            // allocation says "alloc'd" and adds nothing here.
            if (stack.title.contains(QLatin1String("free'd")))
                words += QStringLiteral(" (use of freed memory)");
        }
        return words;
    }
    if (kind == QLatin1String("UninitCondition"))
        return QStringLiteral("a decision on an uninitialised value");
    if (kind == QLatin1String("UninitValue"))
        return QStringLiteral("use of an uninitialised value");
    if (kind == QLatin1String("InvalidFree"))
        return QStringLiteral("invalid free");
    if (kind == QLatin1String("MismatchedFree"))
        return QStringLiteral("mismatched free");
    if (kind == QLatin1String("InvalidJump"))
        return QStringLiteral("a jump to an invalid address");
    if (kind == QLatin1String("SyscallParam"))
        return QStringLiteral("a system call given uninitialised or unaddressable memory");
    if (kind == QLatin1String("Overlap"))
        return QStringLiteral("overlapping source and destination of a copy");
    if (kind == QLatin1String("Leak_DefinitelyLost"))
        return QStringLiteral("%1 bytes definitely lost").arg(error.leakedBytes);
    if (kind == QLatin1String("Leak_IndirectlyLost"))
        return QStringLiteral("%1 bytes indirectly lost").arg(error.leakedBytes);
    // Must come after the two kinds above, which share the prefix; it takes the remaining leak
    // kinds, such as possibly lost.
    if (kind.startsWith(QLatin1String("Leak_")))
        return QStringLiteral("%1 bytes lost").arg(error.leakedBytes);
    // A kind not listed keeps memcheck's own sentence with a small first letter, or the bare kind
    // if there is none.
    return error.what.isEmpty() ? kind : error.what.left(1).toLower() + error.what.mid(1);
}

QString stackText(const ValgrindStack &stack, int maxFrames)
{
    QStringList frames;
    for (const ValgrindFrame &frame : stack.frames) {
        // Tested before a frame is added, so the dots appear only when something is left out: with
        // maxFrames 3, four frames give "at a, by b, by c, ..." and three give no dots.
        if (frames.size() == maxFrames) {
            frames << QStringLiteral("...");
            break;
        }
        frames << (frames.isEmpty() ? QStringLiteral("at ") : QStringLiteral("by ")) + frame.text();
    }
    return frames.join(QStringLiteral(", "));
}
