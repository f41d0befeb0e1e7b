#include "PeExports.h"

#include "LibraryFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kCoffHeaderBytes = 20;
constexpr std::uint32_t kSectionHeaderBytes = 40;
constexpr std::uint32_t kMostNames = 65536;
// An exported name longer than this is no name a caller would look up.
constexpr qsizetype kLongestName = 4096;

// Reads of the file's bytes that check every offset against its size.
class Image {
public:
    explicit Image(QByteArray bytes)
        : bytes_(std::move(bytes))
    {
    }

    template <typename T>
    bool at(std::uint64_t offset, T &value) const
    {
        if (offset > std::uint64_t(bytes_.size()) || sizeof(T) > std::uint64_t(bytes_.size()) - offset)
            return false;
        value = qFromLittleEndian<T>(bytes_.constData() + offset);
        return true;
    }

    // A zero-terminated ASCII name at offset, within the file.
    std::optional<QString> name(std::uint64_t offset) const
    {
        if (offset >= std::uint64_t(bytes_.size()))
            return std::nullopt;
        const QByteArrayView rest = QByteArrayView(bytes_).sliced(qsizetype(offset));
        const qsizetype length = rest.first(std::min(rest.size(), kLongestName)).indexOf('\0');
        if (length < 0)
            return std::nullopt;
        const qsizetype end = qsizetype(offset) + length;
        return QString::fromLatin1(bytes_.constData() + offset, end - qsizetype(offset));
    }

private:
    QByteArray bytes_;
};

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

std::optional<std::uint64_t> fileOffsetOf(const QList<Section> &sections, std::uint32_t rva)
{
    for (const Section &section : sections) {
        const std::uint32_t size = std::max(section.virtualSize, section.rawSize);
        if (rva >= section.virtualAddress && rva - section.virtualAddress < size
            && rva - section.virtualAddress < section.rawSize)
            return std::uint64_t(section.rawOffset) + (rva - section.virtualAddress);
    }
    return std::nullopt;
}

} // namespace

std::optional<QStringList> peExportedNames(const QString &path)
{
    QFile file;
    FileKind kind = FileKind::Missing;
    QString error;
    if (!openLibraryFile(file, path, &kind, &error) || file.size() == 0)
        return std::nullopt;
    // Mapped, not read: only the pages the headers and the names lie in
    // are touched, however large the file says it is.
    const uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return std::nullopt;
    const Image image(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()));

    std::uint16_t mz = 0;
    std::uint32_t peAt = 0;
    std::uint32_t signature = 0;
    if (!image.at(0, mz) || mz != 0x5a4d || !image.at(0x3c, peAt) || !image.at(peAt, signature)
        || signature != 0x00004550)
        return std::nullopt;
    const std::uint64_t coff = std::uint64_t(peAt) + 4;
    std::uint16_t sectionCount = 0;
    std::uint16_t optionalBytes = 0;
    std::uint16_t magic = 0;
    if (!image.at(coff + 2, sectionCount) || !image.at(coff + 16, optionalBytes)
        || !image.at(coff + kCoffHeaderBytes, magic))
        return std::nullopt;
    const std::uint64_t optional = coff + kCoffHeaderBytes;
    // The data directories follow the fields of the optional header, which
    // are longer in a 64-bit image.
    std::uint64_t directories = 0;
    if (magic == kPe32Magic)
        directories = optional + 96;
    else if (magic == kPe32PlusMagic)
        directories = optional + 112;
    else
        return std::nullopt;
    std::uint32_t exportRva = 0;
    std::uint32_t exportSize = 0;
    if (directories + 8 > optional + optionalBytes || !image.at(directories, exportRva)
        || !image.at(directories + 4, exportSize))
        return std::nullopt;

    QList<Section> sections;
    const std::uint64_t sectionTable = optional + optionalBytes;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t header = sectionTable + std::uint64_t(i) * kSectionHeaderBytes;
        Section section;
        if (!image.at(header + 8, section.virtualSize) || !image.at(header + 12, section.virtualAddress)
            || !image.at(header + 16, section.rawSize) || !image.at(header + 20, section.rawOffset))
            return std::nullopt;
        sections << section;
    }
    if (exportRva == 0 || exportSize == 0)
        return QStringList();

    const std::optional<std::uint64_t> directory = fileOffsetOf(sections, exportRva);
    std::uint32_t nameCount = 0;
    std::uint32_t namesRva = 0;
    if (!directory || !image.at(*directory + 24, nameCount) || !image.at(*directory + 32, namesRva)
        || nameCount > kMostNames)
        return std::nullopt;
    QStringList names;
    if (nameCount == 0)
        return names;
    const std::optional<std::uint64_t> table = fileOffsetOf(sections, namesRva);
    if (!table)
        return std::nullopt;
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        std::uint32_t nameRva = 0;
        if (!image.at(*table + 4 * std::uint64_t(i), nameRva))
            return std::nullopt;
        const std::optional<std::uint64_t> at = fileOffsetOf(sections, nameRva);
        const std::optional<QString> name = at ? image.name(*at) : std::nullopt;
        if (!name)
            return std::nullopt;
        names << *name;
    }
    return names;
}
