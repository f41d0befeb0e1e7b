/*
 * Turns code addresses into function names and source lines with the help of a memory map in the
 * format of /proc/PID/maps. The map becomes one libdwfl session, which serves the whole list of
 * frames and is freed on return. For a frame with a module name, the session finds the ELF module
 * around the address, then its symbol, then its line, with a slower search by compile unit as
 * fallback. Whatever is not found leaves the frame's fields as they were, and a map that cannot be
 * parsed leaves the whole list unchanged.
 */
#include "NativeFrameNames.h"

// Linux: elfutils' libdw reads the ELF modules' symbols and DWARF lines.

#include <QDir>

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString demangled(const char *name)
{
    int status = -1;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                       &std::free);
    // A name that is not a mangled C++ one, such as a plain C symbol, gives a nonzero status and
    // is kept as it stands.
    return status == 0 && plain ? QString::fromUtf8(plain.get()) : QString::fromUtf8(name);
}

struct DwflDeleter {
    void operator()(Dwfl *dwfl) const { dwfl_end(dwfl); }
};

// The ELF modules of the map, reported to libdw; null when none can be.
std::unique_ptr<Dwfl, DwflDeleter> reportModules(const QByteArray &map)
{
    // Static, like the callbacks: the session keeps pointers to both after this function returns.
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
    // The report is closed even when parsing failed, so this call stays on the left of the ||.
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
        // DWARF addresses lack the load bias: with bias 0x7f0000000000, lookup 0x7f0000001234 is
        // asked for as 0x1234. Errors (-1) skip the unit too.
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
        // The offset belongs to the frame's address, not the lookup: return address 0x1050 in a
        // function at 0x1000 is looked up as 0x104f, giving 0x4f, plus 1.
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

void nameNativeFrames(QList<StackFrame> &frames, const QByteArray &moduleMap)
{
    const std::unique_ptr<Dwfl, DwflDeleter> dwfl = reportModules(moduleMap);
    if (!dwfl)
        return;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        StackFrame &frame = frames[i];
        // Frame 0 is looked up exactly. The others hold return addresses, which may already belong
        // to the next line or function, so one byte back lands inside the call. Zero is kept from
        // wrapping round.
        const std::uint64_t lookup = i == 0 || frame.address == 0 ? frame.address : frame.address - 1;
        if (!frame.module.isEmpty())
            describeWithDwarf(dwfl.get(), lookup, frame);
    }
}
