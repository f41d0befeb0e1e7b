/*
 * Lists the names a shared object defines for others by parsing its section headers straight from
 * the file, so the library is never loaded and none of its code runs. The header is checked first,
 * then the section table is read as one block, and each dynamic symbol section is paired with the
 * string table it links to. A bad header or section table gives an empty list, while a malformed
 * symbol section is skipped and names already gathered stay.
 */
#include "ElfExports.h"

#include "ElfDefinitions.h"
#include "LibraryFile.h"

#include <QFile>


#include <cstring>

using namespace elf;

namespace {

// No library's dynamic symbols or their names come near this; a header
// that claims more is made up (a sparse file can claim gigabytes).
constexpr std::uint64_t kMostTableBytes = 64 * 1024 * 1024;

// Reads size bytes at offset, checked against the file's size first. Only
// the parts the dynamic symbols need are read: a module with debug
// information can be many megabytes.
bool readRange(QFile &file, std::uint64_t offset, std::uint64_t size, QByteArray &out)
{
    const auto total = std::uint64_t(file.size());
    // Compares size with what is left after offset, since offset + size could wrap around. In a
    // file of 1000 bytes, offset 900 with size 200 fails because 200 > 100.
    if (size > kMostTableBytes || offset > total || size > total - offset || !file.seek(qint64(offset)))
        return false;
    out = file.read(qint64(size));
    return std::uint64_t(out.size()) == size;
}

template <typename T>
bool readAt(const QByteArray &bytes, std::uint64_t offset, T &value)
{
    if (offset > std::uint64_t(bytes.size()) || sizeof(T) > std::uint64_t(bytes.size()) - offset)
        return false;
    // Copied rather than cast, because an offset taken from the file need not be aligned for T.
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return true;
}

} // namespace

QStringList elfExportedNames(const QString &path)
{
    QFile file;
    FileKind kind = FileKind::Missing;
    QString error;
    if (!openLibraryFile(file, path, &kind, &error))
        return {};

    QByteArray bytes;
    elf::NativeEhdr header{};
    // The class must match this program's pointer size, or the native structures below would be
    // laid over fields of another width.
    if (!readRange(file, 0, sizeof header, bytes) || !readAt(bytes, 0, header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_shentsize != sizeof(elf::NativeShdr))
        return {};
    QByteArray sectionTable;
    if (!readRange(file, header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(elf::NativeShdr), sectionTable))
        return {};

    auto section = [&](std::uint64_t index, elf::NativeShdr &out) {
        // The index may come from a section's sh_link, which is file data, so it is checked
        // against the section count here.
        return index < header.e_shnum && readAt(sectionTable, index * sizeof(elf::NativeShdr), out);
    };
    QStringList names;
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        elf::NativeShdr symbols{};
        elf::NativeShdr strings{};
        QByteArray symbolBytes;
        QByteArray stringBytes;
        if (!section(i, symbols) || symbols.sh_type != SHT_DYNSYM || !section(symbols.sh_link, strings)
            || symbols.sh_entsize != sizeof(elf::NativeSym)
            || !readRange(file, symbols.sh_offset, symbols.sh_size, symbolBytes)
            || !readRange(file, strings.sh_offset, strings.sh_size, stringBytes))
            continue;
        const char *table = stringBytes.constData();
        // A trailing partial entry is ignored: with entries of 24 bytes and sh_size 50, the loop
        // reads at 0 and 24 and stops.
        for (std::uint64_t at = 0; at + sizeof(elf::NativeSym) <= symbols.sh_size; at += sizeof(elf::NativeSym)) {
            elf::NativeSym symbol{};
            readAt(symbolBytes, at, symbol);
            const unsigned binding = elf::symbolBinding(symbol.st_info);
            const unsigned visibility = elf::symbolVisibility(symbol.st_other);
            // Undefined symbols are imports, and local or hidden ones can't be looked up from
            // outside, so none of them counts as exported.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= strings.sh_size
                || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE)
                || (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
                continue;
            const char *name = table + symbol.st_name;
            // The search stops at the table's end: in a table of 10 bytes, a name at 6 has 4 bytes
            // left, and a length of 4 means no terminator was found.
            const std::size_t length = strnlen(name, strings.sh_size - symbol.st_name);
            if (length == strings.sh_size - symbol.st_name)
                continue; // no terminator inside the table
            names << QString::fromLatin1(name, qsizetype(length));
        }
    }
    return names;
}
