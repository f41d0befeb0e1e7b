/*
 * Turns raw code addresses into stack frames. The module map text is parsed into address ranges,
 * and the range that holds an address gives its frame a path and an offset; an address in no range
 * still gets a frame. The list then goes through nameNativeFrames and nameWindowsFrames in that
 * order, and the second leaves alone a frame that already has a function name.
 */
#include "StackSymbolizer.h"

#include "NativeFrameNames.h"
#include "WindowsFrameNames.h"

namespace {

struct MappedModule {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t base = 0; // where the file's offset 0 is
    QString path;
};

// The line's first `count` fields, separated by blanks, and what follows them.
QList<QByteArray> splitFields(const QByteArray &line, int count, QByteArray *rest)
{
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (fields.size() < count) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const qsizetype from = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        // No field was found, so the line has ended; without this break a short line would loop
        // forever.
        if (at == from)
            break;
        fields << line.mid(from, at - from);
    }
    *rest = line.mid(at).trimmed();
    return fields;
}

// Only mappings of files count; each keeps the base of its file.
QList<MappedModule> parseModuleMap(const QByteArray &map)
{
    QList<MappedModule> modules;
    for (const QByteArray &line : map.split('\n')) {
        // start-end perms offset dev inode path
        QByteArray path;
        // The path is the rest of the line, not a sixth field, so blanks inside it survive.
        const QList<QByteArray> fields = splitFields(line, 5, &path);
        if (fields.size() < 5 || path.isEmpty() || path.startsWith('['))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2)
            continue;
        bool ok[3] = {};
        MappedModule module;
        module.start = range[0].toULongLong(&ok[0], 16);
        module.end = range[1].toULongLong(&ok[1], 16);
        const std::uint64_t offset = fields[2].toULongLong(&ok[2], 16);
        if (!ok[0] || !ok[1] || !ok[2] || module.end <= module.start)
            continue;
        module.path = QString::fromUtf8(path);
        // A range starting at 0x7000 with file offset 0x1000 gives base 0x6000, so address 0x7010
        // gets module offset 0x1010.
        module.base = module.start - offset;
        // Segments mapped at their file offset share the first one's base.
        for (const MappedModule &seen : modules) {
            if (seen.path == module.path) {
                module.base = seen.base;
                break;
            }
        }
        modules << module;
    }
    return modules;
}

} // namespace

QList<StackFrame> symbolizeStack(const std::vector<std::uint64_t> &addresses, const QByteArray &moduleMap)
{
    const QList<MappedModule> modules = parseModuleMap(moduleMap);
    QList<StackFrame> frames;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        StackFrame frame;
        frame.address = addresses[i];
        // Only the lookup steps back; the stored offset stays that of the address itself. Address
        // 0 is exempt because subtracting 1 would wrap around.
        const std::uint64_t lookup = i == 0 || frame.address == 0 ? frame.address : frame.address - 1;
        for (const MappedModule &module : modules) {
            if (lookup >= module.start && lookup < module.end) {
                frame.module = module.path;
                frame.moduleOffset = frame.address - module.base;
                break;
            }
        }
        frames << frame;
    }
    nameNativeFrames(frames, moduleMap);
    nameWindowsFrames(frames);
    return frames;
}

void keepSymbolLookupLocal()
{
    if (qEnvironmentVariable("ITEMBENCH_DEBUGINFOD") != QLatin1String("1"))
        qunsetenv("DEBUGINFOD_URLS");
}
