/*
 * Reads the list of DLL names out of a PE file's import table and works out which of them a set of
 * folders lacks. peImportedDllNames() walks the table through PeImage, whose checked reads turn a
 * bad offset into nullopt; missingImportedDlls() filters its result against the folders.
 */
#include "PeImports.h"

#include "PeImage.h"

#include <QFileInfo>

namespace {

constexpr std::uint32_t kImportDescriptorBytes = 20;
constexpr std::uint32_t kMostImportedDlls = 4096;

// The match is by prefix and ignores case, so "API-MS-Win-Core-File-L1-1-0.dll" counts as well.
bool isApiSet(const QString &dll)
{
    return dll.startsWith(QLatin1String("api-ms-"), Qt::CaseInsensitive)
        || dll.startsWith(QLatin1String("ext-ms-"), Qt::CaseInsensitive);
}

// Windows names files case-blind; a folder on Linux (Wine's) may hold the
// name in another case.
bool folderHolds(const QString &folder, const QString &dll)
{
    if (QFileInfo::exists(folder + QLatin1Char('/') + dll))
        return true;
    return QFileInfo::exists(folder + QLatin1Char('/') + dll.toLower());
}

} // namespace

std::optional<QStringList> peImportedDllNames(const QString &path)
{
    const std::optional<PeImage> image = PeImage::open(path);
    if (!image)
        return std::nullopt;
    // An image without an import table is a valid result, an empty list, unlike the nullopt for a
    // table that cannot be followed.
    const auto [importRva, importSize] = image->directory(PeImage::Imports);
    QStringList names;
    if (importRva == 0 || importSize == 0)
        return names;
    const std::optional<std::uint64_t> table = image->fileOffsetOf(importRva);
    if (!table)
        return std::nullopt;
    // Descriptors up to the one of zeros.
    for (std::uint32_t i = 0; i < kMostImportedDlls; ++i) {
        // The DLL name's RVA lies 12 bytes into each 20-byte descriptor; for i = 2 it is read at
        // table + 52.
        const std::uint64_t descriptor = *table + std::uint64_t(i) * kImportDescriptorBytes;
        std::uint32_t nameRva = 0;
        if (!image->at(descriptor + 12, nameRva))
            return std::nullopt;
        if (nameRva == 0)
            return names;
        const std::optional<QString> name = image->nameAt(nameRva);
        if (!name)
            return std::nullopt;
        names << *name;
    }
    // No closing descriptor came within the limit, so the table counts as out of shape.
    return std::nullopt;
}

QStringList missingImportedDlls(const QString &path, const QStringList &folders)
{
    QStringList missing;
    // An unreadable import table becomes an empty list here, so the result is then empty too.
    const QStringList imported = peImportedDllNames(path).value_or(QStringList());
    for (const QString &dll : imported) {
        if (isApiSet(dll))
            continue;
        bool found = false;
        for (const QString &folder : folders)
            found = found || folderHolds(folder, dll);
        if (!found)
            missing << dll;
    }
    return missing;
}
