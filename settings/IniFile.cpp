#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringView>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kUtf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool hasSurroundingQuotes(QStringView text)
{
    return text.size() >= 2 && isQuote(text.front()) && text.front() == text.back();
}

// The reader trims spaces and then drops one pair of surrounding quotes, so
// a text that would lose either is wrapped in double quotes to survive.
QString encodeValue(const QString &value)
{
    if (value.isEmpty())
        return value;
    if (value.front().isSpace() || value.back().isSpace() || hasSurroundingQuotes(value))
        return u'"' + value + u'"';
    return value;
}

QString withoutLineBreaks(QString value)
{
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// Cuts to kMaxValueLength UTF-16 units, never through a surrogate pair.
QString limitedLength(const QString &value)
{
    if (value.size() <= IniFile::kMaxValueLength)
        return value;
    qsizetype length = IniFile::kMaxValueLength;
    if (value.at(length - 1).isHighSurrogate())
        --length;
    return value.left(length);
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<std::int32_t> parseHexPattern(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t bits = 0;
    for (QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        bits = bits * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(bits); // "0xFFFFFFFF" is -1
}

std::optional<std::int32_t> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (QChar c : text) {
        // Only ASCII digits: QChar::isDigit() would accept other scripts too.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> parseInteger(QStringView text)
{
    if (text.size() > 2 && text.front() == u'0' && (text.at(1) == u'x' || text.at(1) == u'X'))
        return parseHexPattern(text.mid(2));
    return parseDecimal(text);
}

bool setError(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool statPath(const QString &path, struct stat &info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Root passes access() for any file, so a mode without any write bit also
// counts as read-only: the bench then behaves the same for every user.
bool isWritable(const QString &path, const struct stat &info)
{
    const bool anyWriteBit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return anyWriteBit && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool hasAnyReadBit(const struct stat &info)
{
    return (info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
}

// The file a save replaces: path itself, or the end of the chain of
// symbolic links that starts there, so that a link to a settings file kept
// elsewhere stays a link. Nothing when the chain does not end.
std::optional<QString> saveTarget(const QString &path)
{
    QFileInfo target(path);
    for (int depth = 0; target.isSymLink(); ++depth) {
        if (depth == 40) // the kernel's own limit
            return std::nullopt;
        target.setFile(target.symLinkTarget());
    }
    return target.filePath();
}

} // namespace

IniFile IniFile::parse(const QByteArray &bytes)
{
    QByteArrayView content(bytes);
    if (content.startsWith(kUtf8ByteOrderMark))
        content = content.sliced(kUtf8ByteOrderMark.size());

    IniFile ini;
    Section *current = nullptr; // entries before any header have no home
    const QString text = QString::fromUtf8(content);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed(); // also drops the '\r' of CRLF
        if (line.isEmpty() || line.front() == u';')
            continue;

        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                continue; // an unfinished header names nothing
            ini.m_sections.append(Section{line.mid(1, close - 1).trimmed().toString(), {}});
            current = &ini.m_sections.back();
            continue;
        }

        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || !current)
            continue;
        const QStringView key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        QStringView value = line.mid(equals + 1).trimmed();
        if (hasSurroundingQuotes(value))
            value = value.mid(1, value.size() - 2);
        current->entries.append(Entry{key.toString(), value.toString()});
    }
    return ini;
}

QByteArray IniFile::serialize() const
{
    QString text;
    for (const Section &section : m_sections) {
        if (!text.isEmpty())
            text += u'\n';
        text += u'[';
        text += section.name;
        text += QLatin1StringView("]\n");
        for (const Entry &entry : section.entries) {
            text += entry.key;
            text += u'=';
            text += encodeValue(entry.value);
            text += u'\n';
        }
    }
    return text.toUtf8();
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    for (const Section &candidate : m_sections) {
        if (!sameName(candidate.name, section))
            continue;
        for (const Entry &entry : candidate.entries) {
            if (sameName(entry.key, key))
                return &entry;
        }
    }
    return nullptr;
}

IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key)
{
    return const_cast<Entry *>(std::as_const(*this).findEntry(section, key));
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    if (const Entry *entry = findEntry(section, key))
        return limitedLength(entry->value);
    return std::nullopt;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

std::int32_t IniFile::readInteger(const QString &section, const QString &key, std::int32_t defaultValue) const
{
    const Entry *entry = findEntry(section, key);
    if (!entry)
        return defaultValue;
    return parseInteger(entry->value).value_or(defaultValue);
}

QList<std::pair<QString, QString>> IniFile::entryNames() const
{
    QList<std::pair<QString, QString>> names;
    for (const Section &section : m_sections) {
        for (const Entry &entry : section.entries)
            names.append({section.name, entry.key});
    }
    return names;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString stored = withoutLineBreaks(value);
    if (Entry *entry = findEntry(section, key)) {
        entry->value = stored;
        return;
    }
    for (Section &candidate : m_sections) {
        if (sameName(candidate.name, section)) {
            candidate.entries.append(Entry{key, stored});
            return;
        }
    }
    m_sections.append(Section{section, {Entry{key, stored}}});
}

void IniFile::writeInteger(const QString &section, const QString &key, std::int32_t value)
{
    writeString(section, key, QString::number(value));
}

bool readIniFile(const QString &path, IniFile &ini, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return setError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
    if (S_ISDIR(info.st_mode))
        return setError(error, QStringLiteral("Cannot read %1: it is a folder").arg(path));
    // A FIFO would wait for a writer and a device may never end; opening
    // either can have effects of its own, so neither is even opened.
    if (!S_ISREG(info.st_mode))
        return setError(error, QStringLiteral("Cannot read %1: not a regular file").arg(path));
    if (!hasAnyReadBit(info))
        return setError(error, QStringLiteral("Cannot read %1: no read permission").arg(path));

    // Non-blocking, in case a FIFO took the file's place since the check;
    // what was opened is checked again below.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return setError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    if (::fstat(fd, &info) != 0)
        return setError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
    if (!S_ISREG(info.st_mode))
        return setError(error, QStringLiteral("Cannot read %1: not a regular file").arg(path));
    if (info.st_size > kMaxIniFileSize)
        return setError(error, QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(kMaxIniFileSize));

    // The file may grow while it is read; one byte past the limit is enough
    // to know it is too large.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxIniFileSize)
                return setError(error, QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(kMaxIniFileSize));
            bytes.resize(std::min<qsizetype>(bytes.size() + 64 * 1024, kMaxIniFileSize + 1));
        }
        const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return setError(error, QStringLiteral("Cannot read %1: %2").arg(path, qt_error_string(errno)));
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);

    ini = IniFile::parse(bytes);
    return true;
}

bool writeIniFileAtomically(const QString &path, const IniFile &ini, QString *error)
{
    const std::optional<QString> target = saveTarget(path);
    if (!target)
        return setError(error, QStringLiteral("Cannot write %1: too many symbolic links").arg(path));

    // QSaveFile would report most of these too, but only after creating its
    // temporary file, and root would get past the permission bits.
    const QString folder = QFileInfo(*target).absolutePath();
    struct stat folderInfo;
    if (!statPath(folder, folderInfo))
        return setError(error, QStringLiteral("Cannot write %1: folder %2: %3").arg(path, folder, qt_error_string(errno)));
    if (!S_ISDIR(folderInfo.st_mode))
        return setError(error, QStringLiteral("Cannot write %1: %2 is not a folder").arg(path, folder));
    if (!isWritable(folder, folderInfo))
        return setError(error, QStringLiteral("Cannot write %1: folder %2 is not writable").arg(path, folder));

    // The rename would put a regular file in place of a FIFO or a device
    // node; whatever that is, it is not this program's to replace.
    struct stat fileInfo;
    if (::lstat(QFile::encodeName(*target).constData(), &fileInfo) == 0) {
        if (S_ISDIR(fileInfo.st_mode))
            return setError(error, QStringLiteral("Cannot write %1: it is a folder").arg(path));
        if (!S_ISREG(fileInfo.st_mode))
            return setError(error, QStringLiteral("Cannot write %1: %2 is not a regular file").arg(path, *target));
        if (!isWritable(*target, fileInfo))
            return setError(error, QStringLiteral("Cannot write %1: the file is read-only").arg(path));
    } else if (errno != ENOENT) {
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(path, qt_error_string(errno)));
    }

    QSaveFile file(*target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = ini.serialize();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit())
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return true;
}
