#include "StackSymbolizer.h"

#include "WindowsFrameNames.h"

#include <QDir>

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

QString demangled(const char *name)
{
    int status = -1;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                       &std::free);
    return status == 0 && plain ? QString::fromUtf8(plain.get()) : QString::fromUtf8(name);
}

struct DwflDeleter {
    void operator()(Dwfl *dwfl) const { dwfl_end(dwfl); }
};

// The ELF modules of the map, reported to libdw; null when none can be.
std::unique_ptr<Dwfl, DwflDeleter> reportModules(const QByteArray &map)
{
    static char *debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                             &debuginfoPath};
    std::unique_ptr<Dwfl, DwflDeleter> dwfl(dwfl_begin(&callbacks));
    if (!dwfl || map.isEmpty())
        return nullptr;
    QByteArray copy = map;
    std::FILE *maps = fmemopen(copy.data(), size_t(copy.size()), "r");
    if (!maps)
        return nullptr;
    dwfl_report_begin(dwfl.get());
    const int reported = dwfl_linux_proc_maps_report(dwfl.get(), maps);
    std::fclose(maps);
    if (dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0 || reported != 0)
        return nullptr;
    return dwfl;
}

void setSourcePlace(StackFrame &frame, const char *file, int line, const char *compiledIn)
{
    frame.file = QString::fromUtf8(file);
    frame.line = line;
    // A path relative to where the module was compiled.
    if (QDir::isRelativePath(frame.file) && compiledIn)
        frame.file = QDir::cleanPath(QString::fromUtf8(compiledIn) + QLatin1Char('/') + frame.file);
}

// Without an address range table (Clang writes none by default) the
// lookup above finds no unit: each unit is asked whether it holds the
// address.
void findSourceInUnits(Dwfl_Module *module, std::uint64_t lookup, StackFrame &frame)
{
    Dwarf_Addr bias = 0;
    for (Dwarf_Die *unit = dwfl_module_nextcu(module, nullptr, &bias); unit;
         unit = dwfl_module_nextcu(module, unit, &bias)) {
        if (dwarf_haspc(unit, lookup - bias) <= 0)
            continue;
        Dwarf_Line *line = dwarf_getsrc_die(unit, lookup - bias);
        int lineNumber = 0;
        const char *file = line ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
        if (!file || dwarf_lineno(line, &lineNumber) != 0)
            return;
        Dwarf_Attribute attribute;
        setSourcePlace(frame, file, lineNumber, dwarf_formstring(dwarf_attr(unit, DW_AT_comp_dir, &attribute)));
        return;
    }
}

void describeWithDwarf(Dwfl *dwfl, std::uint64_t lookup, StackFrame &frame)
{
    Dwfl_Module *module = dwfl_addrmodule(dwfl, lookup);
    if (!module)
        return;
    GElf_Off offset = 0;
    GElf_Sym symbol;
    if (const char *name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
        frame.function = demangled(name);
        frame.functionOffset = offset + (lookup == frame.address ? 0 : 1);
    }
    if (Dwfl_Line *line = dwfl_module_getsrc(module, lookup)) {
        int lineNumber = 0;
        if (const char *file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr))
            setSourcePlace(frame, file, lineNumber, dwfl_line_comp_dir(line));
    } else {
        findSourceInUnits(module, lookup, frame);
    }
}

} // namespace

QList<StackFrame> symbolizeStack(const std::vector<std::uint64_t> &addresses, const QByteArray &moduleMap)
{
    const QList<MappedModule> modules = parseModuleMap(moduleMap);
    const std::unique_ptr<Dwfl, DwflDeleter> dwfl = reportModules(moduleMap);
    QList<StackFrame> frames;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        StackFrame frame;
        frame.address = addresses[i];
        const std::uint64_t lookup = i == 0 || frame.address == 0 ? frame.address : frame.address - 1;
        for (const MappedModule &module : modules) {
            if (lookup >= module.start && lookup < module.end) {
                frame.module = module.path;
                frame.moduleOffset = frame.address - module.base;
                break;
            }
        }
        if (dwfl && !frame.module.isEmpty())
            describeWithDwarf(dwfl.get(), lookup, frame);
        frames << frame;
    }
    nameWindowsFrames(frames);
    return frames;
}

void keepSymbolLookupLocal()
{
    if (qEnvironmentVariable("ITEMBENCH_DEBUGINFOD") != QLatin1String("1"))
        qunsetenv("DEBUGINFOD_URLS");
}
