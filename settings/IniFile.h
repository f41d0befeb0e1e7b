#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

// A Windows-style INI settings file held in memory: "[Section]" headers
// followed by "Key=Value" lines. Reading follows what such files hold in
// the wild (byte-order mark, CRLF, comments, quoted values, duplicates);
// writing produces text that reads back to the same values.
class IniFile
{
public:
    // Longest text value handed out by value() and readString(); longer
    // values are cut, as Windows-style readers do with their fixed buffers.
    static constexpr qsizetype kMaxValueLength = 2047;

    // Never fails: lines that are not understood are skipped.
    static IniFile parse(const QByteArray &bytes);

    // UTF-8 without byte-order mark, "\n" line ends, sections in the order
    // they were added, a blank line between sections.
    QByteArray serialize() const;

    // Section and key names match case-insensitively. The first entry with
    // the key wins, across all sections of that name in file order.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal with an optional sign, or "0x"/"0X" and up to 8 hex digits
    // taken as a 32-bit pattern; anything else gives defaultValue.
    std::int32_t readInteger(const QString &section, const QString &key, std::int32_t defaultValue) const;

    // Section and key of every entry, in file order, repeats included.
    QList<std::pair<QString, QString>> entryNames() const;

    // Replaces the value of an existing key in place, otherwise appends the
    // key to the section (appending the section when it is new). One INI
    // line cannot hold a line break, so each CR and LF in value is stored
    // as a space.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, std::int32_t value);

private:
    struct Entry
    {
        QString key;
        QString value; // as read back: trimmed and unquoted
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };

    const Entry *findEntry(const QString &section, const QString &key) const;
    Entry *findEntry(const QString &section, const QString &key);

    QList<Section> m_sections; // same-named sections stay apart, in file order
};

// Far above any real settings file: anything larger is not one.
inline constexpr qint64 kMaxIniFileSize = 16 * 1024 * 1024;

// Reads the file at path into ini. Returns false, with a reason in *error,
// when the file cannot be read: anything but a regular file in its place (a
// folder, a FIFO, a device, also at the end of a symbolic link), a file
// larger than kMaxIniFileSize, a mode without any read bit (checked so root
// gets the same answer as other users), no permission or an I/O error. It
// never waits: a FIFO is refused before it is opened. Whether the file
// exists is the caller's business; a missing file fails like any unreadable
// one.
bool readIniFile(const QString &path, IniFile &ini, QString *error = nullptr);

// Writes ini to path all at once: a temporary file in the same folder,
// renamed over the old one, so a failure never leaves a half-written or
// deleted file. A symbolic link at path is followed and the file it leads to
// is replaced. Refuses, leaving the old file untouched, when that file is
// not a regular one (a FIFO or a device), when it or its folder is not
// writable (access(W_OK) fails or the mode has no write bit at all) and when
// the folder is missing.
bool writeIniFileAtomically(const QString &path, const IniFile &ini, QString *error = nullptr);

// Whether a save of path could create its temporary file in the folder it
// writes in (that of the file a symbolic link at path leads to): by the
// same rule as writeIniFileAtomically on Linux, by trying on Windows, where
// the folder's access list decides (Program Files) and no mode bit tells.
bool iniFileFolderWritable(const QString &path);
