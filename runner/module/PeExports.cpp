/*
 * Lists the names a PE file exports by following its tables: the export directory, the table of
 * name addresses, then each string. The addresses are relative to the loaded image, so PeImage
 * turns each into a file offset before anything is read there. One entry that cannot be read
 * discards the whole list.
 */
#include "PeExports.h"

#include "PeImage.h"

namespace {

constexpr std::uint32_t kMostNames = 65536;

} // namespace

std::optional<QStringList> peExportedNames(const QString &path)
{
    const std::optional<PeImage> image = PeImage::open(path);
    if (!image)
        return std::nullopt;
    const auto [exportRva, exportSize] = image->directory(PeImage::Exports);
    if (exportRva == 0 || exportSize == 0)
        return QStringList();

    const std::optional<std::uint64_t> directory = image->fileOffsetOf(exportRva);
    std::uint32_t nameCount = 0;
    std::uint32_t namesRva = 0;
    // The count of names is at 24 in the export directory and the address of their table at 32.
    // The count comes from the file, so it is limited before it drives the loop.
    if (!directory || !image->at(*directory + 24, nameCount) || !image->at(*directory + 32, namesRva)
        || nameCount > kMostNames)
        return std::nullopt;
    QStringList names;
    // A DLL may export by ordinal alone; its name table is then not looked up, as its address may
    // be 0.
    if (nameCount == 0)
        return names;
    const std::optional<std::uint64_t> table = image->fileOffsetOf(namesRva);
    if (!table)
        return std::nullopt;
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        std::uint32_t nameRva = 0;
        if (!image->at(*table + 4 * std::uint64_t(i), nameRva))
            return std::nullopt;
        const std::optional<QString> name = image->nameAt(nameRva);
        if (!name)
            return std::nullopt;
        names << *name;
    }
    return names;
}
