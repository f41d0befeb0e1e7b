#pragma once

// A PE file's headers and tables as its bytes hold them, every offset
// checked against the file's size: for the export and import tables of a
// DLL this machine may not be able to load. Nothing of it runs.

#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class PeImage {
public:
    enum Directory { Exports = 0, Imports = 1 };

    // nullopt when the file cannot be read or is no PE image in shape.
    static std::optional<PeImage> open(const QString &path);

    // The table's address and size; {0, 0} when the image has none.
    std::pair<std::uint32_t, std::uint32_t> directory(Directory which) const;
    // Where the address (an RVA) lies in the file.
    std::optional<std::uint64_t> fileOffsetOf(std::uint32_t rva) const;

    template <typename T>
    bool at(std::uint64_t offset, T &value) const
    {
        if (offset > size_ || sizeof(T) > size_ - offset)
            return false;
        value = qFromLittleEndian<T>(bytes_ + offset);
        return true;
    }
    // A zero-terminated ASCII name at offset, within the file.
    std::optional<QString> name(std::uint64_t offset) const;
    // The same at an RVA.
    std::optional<QString> nameAt(std::uint32_t rva) const;

private:
    struct Section {
        std::uint32_t virtualAddress = 0;
        std::uint32_t virtualSize = 0;
        std::uint32_t rawSize = 0;
        std::uint32_t rawOffset = 0;
    };

    PeImage() = default;

    // Mapped, not read: only the pages the headers and the names lie in
    // are touched, however large the file says it is.
    std::shared_ptr<QFile> file_;
    const uchar *bytes_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t directories_ = 0;
    std::uint32_t directoryCount_ = 0;
    std::vector<Section> sections_;
};
