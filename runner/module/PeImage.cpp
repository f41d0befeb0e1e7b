/*
 * Maps a PE file into memory and answers questions about its layout without running it. open
 * checks the signatures, locates the data directories and copies the section headers; the other
 * methods build on what it stored, from directory to image address to file offset to string.
 * bytes_ points into a mapping that belongs to the QFile in file_, so it is valid only while that
 * object lives and stays open.
 */
#include "PeImage.h"

#include "LibraryFile.h"

#include <QByteArrayView>

#include <algorithm>

namespace {

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kCoffHeaderBytes = 20;
constexpr std::uint32_t kSectionHeaderBytes = 40;
// A name longer than this is no name a caller would look up.
constexpr qsizetype kLongestName = 4096;

} // namespace

std::optional<PeImage> PeImage::open(const QString &path)
{
    PeImage image;
    image.file_ = std::make_shared<QFile>();
    FileKind kind = FileKind::Missing;
    QString error;
    if (!openLibraryFile(*image.file_, path, &kind, &error) || image.file_->size() == 0)
        return std::nullopt;
    image.bytes_ = image.file_->map(0, image.file_->size());
    if (!image.bytes_)
        return std::nullopt;
    image.size_ = std::uint64_t(image.file_->size());

    std::uint16_t mz = 0;
    std::uint32_t peAt = 0;
    std::uint32_t signature = 0;
    // As little-endian numbers, 0x5a4d is "MZ" and 0x00004550 is "PE" with two zero bytes. The
    // offset of the second is stored at 0x3c.
    if (!image.at(0, mz) || mz != 0x5a4d || !image.at(0x3c, peAt) || !image.at(peAt, signature)
        || signature != 0x00004550)
        return std::nullopt;
    // Widened to 64 bits so that an offset near 4 GiB does not wrap around to the start of the
    // file.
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
    if (magic == kPe32Magic)
        image.directories_ = optional + 96;
    else if (magic == kPe32PlusMagic)
        image.directories_ = optional + 112;
    else
        return std::nullopt;
    const std::uint64_t optionalEnd = optional + optionalBytes;
    // A directory takes 8 bytes, so a 64-bit image with an optional header of 240 bytes has (240 -
    // 112) / 8 = 16. A header too short for its fixed fields gives 0, where the unsigned
    // subtraction would wrap.
    image.directoryCount_ = optionalEnd > image.directories_ ? std::uint32_t((optionalEnd - image.directories_) / 8) : 0;

    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        // The section headers begin where the optional header ends by its stated size, not after
        // the last directory.
        const std::uint64_t header = optionalEnd + std::uint64_t(i) * kSectionHeaderBytes;
        Section section;
        if (!image.at(header + 8, section.virtualSize) || !image.at(header + 12, section.virtualAddress)
            || !image.at(header + 16, section.rawSize) || !image.at(header + 20, section.rawOffset))
            return std::nullopt;
        image.sections_.push_back(section);
    }
    return image;
}

std::pair<std::uint32_t, std::uint32_t> PeImage::directory(Directory which) const
{
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
    // A directory that is absent and one that cannot be read both give {0, 0}, which
    // peExportedNames takes as no exports.
    if (std::uint32_t(which) >= directoryCount_ || !at(directories_ + 8 * std::uint64_t(which), rva)
        || !at(directories_ + 8 * std::uint64_t(which) + 4, size))
        return {0, 0};
    return {rva, size};
}

std::optional<std::uint64_t> PeImage::fileOffsetOf(std::uint32_t rva) const
{
    for (const Section &section : sections_) {
        // A section may be larger in memory than in the file, and an address in that extra part
        // has no offset. With address 0x1000, virtual size 0x300, raw size 0x200 and raw offset
        // 0x400, 0x1010 gives 0x410 and 0x1250 gives nothing.
        const std::uint32_t size = std::max(section.virtualSize, section.rawSize);
        if (rva >= section.virtualAddress && rva - section.virtualAddress < size
            && rva - section.virtualAddress < section.rawSize)
            return std::uint64_t(section.rawOffset) + (rva - section.virtualAddress);
    }
    return std::nullopt;
}

std::optional<QString> PeImage::name(std::uint64_t offset) const
{
    if (offset >= size_)
        return std::nullopt;
    const QByteArrayView rest(reinterpret_cast<const char *>(bytes_) + offset, qsizetype(size_ - offset));
    // The zero byte must come within kLongestName bytes and before the end of the file; otherwise
    // there is no name, and the search does not leave the mapping.
    const qsizetype length = rest.first(std::min(rest.size(), kLongestName)).indexOf('\0');
    if (length < 0)
        return std::nullopt;
    return QString::fromLatin1(rest.first(length));
}

std::optional<QString> PeImage::nameAt(std::uint32_t rva) const
{
    const std::optional<std::uint64_t> offset = fileOffsetOf(rva);
    return offset ? name(*offset) : std::nullopt;
}
