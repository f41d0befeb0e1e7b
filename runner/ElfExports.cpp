/*
 * Lists the names a shared library exports by parsing its ELF section headers from disk, so
 * nothing in the library is loaded or run. The file is read whole, its header is checked, and each
 * dynamic symbol table is walked together with the string table it links to. An unreadable file or
 * one of another word size gives an empty list, the same as a library without exports.
 */
#include "ElfExports.h"

#include <QFile>

#include <elf.h>
#include <link.h>

#include <cstring>

namespace {

// Every offset and size from the file is checked against the file's size
// before it is used.
bool fits(const QByteArray &file, std::uint64_t offset, std::uint64_t size)
{
    const auto total = std::uint64_t(file.size());
    // Subtracting instead of adding keeps huge values from wrapping: with 100 bytes in total,
    // offset 90 and size 20 compare 20 with 10 and fail.
    return offset <= total && size <= total - offset;
}

template <typename T>
bool readAt(const QByteArray &file, std::uint64_t offset, T &value)
{
    if (!fits(file, offset, sizeof(T)))
        return false;
    // Copied rather than cast, because an offset in the file need not be aligned for T.
    std::memcpy(&value, file.constData() + offset, sizeof(T));
    return true;
}

} // namespace

QStringList elfExportedNames(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray file = source.readAll();

    ElfW(Ehdr) header{};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_shentsize != sizeof(ElfW(Shdr)))
        return {};

    auto section = [&](std::uint64_t index, ElfW(Shdr) &out) {
        return index < header.e_shnum && readAt(file, header.e_shoff + index * sizeof(ElfW(Shdr)), out);
    };
    QStringList names;
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) symbols{};
        ElfW(Shdr) strings{};
        // sh_link of a dynamic symbol table is the index of its string table. A table that fails a
        // check is skipped and the remaining sections are still searched.
        if (!section(i, symbols) || symbols.sh_type != SHT_DYNSYM || !section(symbols.sh_link, strings)
            || !fits(file, symbols.sh_offset, symbols.sh_size) || !fits(file, strings.sh_offset, strings.sh_size)
            || symbols.sh_entsize != sizeof(ElfW(Sym)))
            continue;
        const char *table = file.constData() + strings.sh_offset;
        // Whole entries only; a partial one at the end is ignored.
        for (std::uint64_t at = 0; at + sizeof(ElfW(Sym)) <= symbols.sh_size; at += sizeof(ElfW(Sym))) {
            ElfW(Sym) symbol{};
            readAt(file, symbols.sh_offset + at, symbol);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
            // Keeps what another module can bind to: undefined entries are imports, local bindings
            // and hidden or internal visibility stay inside the library.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= strings.sh_size
                || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE)
                || (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
                continue;
            const char *name = table + symbol.st_name;
            // The search is bounded by the rest of the string table, so a name cannot run on into
            // other bytes of the file.
            const std::size_t length = strnlen(name, strings.sh_size - symbol.st_name);
            if (length == strings.sh_size - symbol.st_name)
                continue; // no terminator inside the table
            names << QString::fromLatin1(name, qsizetype(length));
        }
    }
    return names;
}
