/*
 * Converts between message structs and the byte frames sent over the stream. On the way out,
 * encode() fills a FrameWriter, whose frame() puts the length in front. On the way in,
 * FrameSplitter cuts whole bodies from its buffer, and readHostMessage() or readParentMessage()
 * picks the fields out with a FrameReader, ending in finish(), which demands that the body was
 * used up exactly. The first failed read sticks in the reader, so later reads fail too and the
 * first error is reported. Fields carry no tags: writer and reader must list them in the same
 * order and widths.
 */
#include "HostProtocol.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace ihp {
namespace {

// The length counts the body, which begins with the type, but not itself. A message without fields
// has a body of 2 bytes and so takes 6 on the stream.
constexpr qsizetype kLengthBytes = 4;
constexpr qsizetype kTypeBytes = 2;
// The least a text field takes: its state and its count.
constexpr qsizetype kMinTextBytes = 8;

// Fixes the byte order whatever the machine's own is. T alone decides how many bytes are written,
// which is why sizes are cast to 32 bits before they come here.
template <typename T>
void appendLittleEndian(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Relies on IHP_TEXT_CHANGED being the highest state; a state added above it would be refused
// until this changes.
bool knownTextState(std::uint32_t state)
{
    return state <= IHP_TEXT_CHANGED;
}

} // namespace

// An inclusive range, so it relies on the entry points' numbers lying together between these two.
bool isEntryPointCall(std::uint32_t call)
{
    return call >= IHP_CALL_PrepareStartT && call <= IHP_CALL_GetMyResult;
}

// ---- writing

FrameWriter::FrameWriter(std::uint16_t type)
{
    // The type opens the body, so a reader can choose the fields by it.
    appendLittleEndian(body_, type);
}

FrameWriter &FrameWriter::u16(std::uint16_t value)
{
    appendLittleEndian(body_, value);
    return *this;
}

FrameWriter &FrameWriter::u32(std::uint32_t value)
{
    appendLittleEndian(body_, value);
    return *this;
}

FrameWriter &FrameWriter::i32(std::int32_t value)
{
    appendLittleEndian(body_, value);
    return *this;
}

FrameWriter &FrameWriter::u64(std::uint64_t value)
{
    appendLittleEndian(body_, value);
    return *this;
}

FrameWriter &FrameWriter::text(const HostText &value)
{
    // A changed text carries both readings in one field with a zero unit between: "ab" and "cd"
    // travel as 5 units. The first reading must hold no zero itself, since the reader splits at
    // the first one.
    const QString units = value.state == IHP_TEXT_CHANGED ? value.text + QChar(0) + value.later : value.text;
    u32(value.state);
    // The count is in UTF-16 units, not bytes or characters; a character outside the basic plane
    // counts as two.
    u32(std::uint32_t(units.size()));
    for (QChar unit : units)
        u16(unit.unicode());
    return *this;
}

FrameWriter &FrameWriter::texts(const QStringList &values)
{
    u32(std::uint32_t(values.size()));
    // Each string becomes a full text field with its own state and count, even an empty one, which
    // takes 8 bytes.
    for (const QString &value : values)
        text(value);
    return *this;
}

FrameWriter &FrameWriter::bytes(QByteArrayView values)
{
    u32(std::uint32_t(values.size()));
    body_.append(values.data(), values.size());
    return *this;
}

// Leaves the body as it is and builds the prefixed copy afresh, so the length matches what has
// been written so far.
QByteArray FrameWriter::frame() const
{
    QByteArray out;
    out.reserve(kLengthBytes + body_.size());
    appendLittleEndian(out, std::uint32_t(body_.size()));
    out.append(body_);
    return out;
}

// ---- reading fields

bool FrameReader::take(qsizetype count, const char *what, const char **bytes)
{
    // After a failure nothing more is read, which keeps the first error and lets callers chain
    // reads without checking each.
    if (!ok_)
        return false;
    // Compares with what is left instead of adding count to at_, so a huge count cannot overflow
    // the sum. A failed take leaves at_ where it was.
    if (count < 0 || count > body_.size() - at_) {
        ok_ = false;
        error_ = QStringLiteral("frame ends inside %1").arg(QLatin1String(what));
        return false;
    }
    *bytes = body_.data() + at_;
    at_ += count;
    return true;
}

bool FrameReader::u16(std::uint16_t &value)
{
    const char *bytes = nullptr;
    if (!take(2, "a u16", &bytes))
        return false;
    value = qFromLittleEndian<std::uint16_t>(bytes);
    return true;
}

bool FrameReader::u32(std::uint32_t &value)
{
    const char *bytes = nullptr;
    if (!take(4, "a u32", &bytes))
        return false;
    value = qFromLittleEndian<std::uint32_t>(bytes);
    return true;
}

bool FrameReader::i32(std::int32_t &value)
{
    const char *bytes = nullptr;
    if (!take(4, "an i32", &bytes))
        return false;
    value = qFromLittleEndian<std::int32_t>(bytes);
    return true;
}

bool FrameReader::u64(std::uint64_t &value)
{
    const char *bytes = nullptr;
    if (!take(8, "a u64", &bytes))
        return false;
    value = qFromLittleEndian<std::uint64_t>(bytes);
    return true;
}

// Reads state, count and units in the order FrameWriter::text() writes them. The value is not
// touched until the state and the size have passed their checks.
bool FrameReader::text(HostText &value)
{
    std::uint32_t state = 0;
    std::uint32_t count = 0;
    if (!u32(state) || !u32(count))
        return false;
    if (!knownTextState(state)) {
        ok_ = false;
        error_ = QStringLiteral("unknown text state %1").arg(state);
        return false;
    }
    // Checked before anything is allocated, so a garbage count costs nothing.
    if (qint64(count) > (body_.size() - at_) / 2) {
        // Halving the bytes left avoids doubling the count: with 9 bytes left up to 4 units fit,
        // and a count of 5 ends here.
        ok_ = false;
        error_ = QStringLiteral("text of %1 units does not fit its frame").arg(count);
        return false;
    }
    const char *bytes = nullptr;
    if (!take(qsizetype(count) * 2, "a text", &bytes))
        return false;
    value.state = state;
    value.text.resize(count);
    QChar *units = value.text.data();
    for (std::uint32_t i = 0; i < count; ++i)
        units[i] = QChar(qFromLittleEndian<std::uint16_t>(bytes + 2 * i));
    // The caller may pass a value used before, so an old second reading must not survive.
    value.later.clear();
    if (state == IHP_TEXT_CHANGED) {
        // Splits at the first zero: units "ab", 0, "cd" give text "ab" and later "cd". Either part
        // may be empty, but the zero has to be there.
        const qsizetype split = value.text.indexOf(QChar(0));
        if (split < 0) {
            ok_ = false;
            error_ = QStringLiteral("a changed text without its second reading");
            return false;
        }
        value.later = value.text.mid(split + 1);
        value.text.truncate(split);
    }
    return true;
}

bool FrameReader::texts(QStringList &values)
{
    std::uint32_t count = 0;
    if (!u32(count))
        return false;
    // Every text takes at least 8 bytes, so 20 bytes left allow at most 2. This bounds the
    // reserve() below by the frame's real size.
    if (qint64(count) > (body_.size() - at_) / kMinTextBytes) {
        ok_ = false;
        error_ = QStringLiteral("%1 texts do not fit their frame").arg(count);
        return false;
    }
    values.clear();
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        HostText text;
        if (!this->text(text))
            return false;
        // Only the text is kept; its state and any second reading are dropped. If a later entry
        // fails, the ones before it remain in values.
        values << text.text;
    }
    return true;
}

bool FrameReader::bytes(QByteArray &values)
{
    std::uint32_t count = 0;
    if (!u32(count))
        return false;
    const char *bytes = nullptr;
    if (!take(qsizetype(count), "bytes", &bytes))
        return false;
    // This constructor copies the bytes, so the result stays valid after the frame's memory is
    // gone.
    values = QByteArray(bytes, qsizetype(count));
    return true;
}

bool FrameReader::u64s(std::vector<std::uint64_t> &values, std::uint32_t maxCount)
{
    std::uint32_t count = 0;
    if (!u32(count))
        return false;
    // The limit comes from the caller and is checked before the loop; a count within it that the
    // frame cannot fill fails in u64() instead.
    if (count > maxCount) {
        ok_ = false;
        error_ = QStringLiteral("%1 addresses, more than %2").arg(count).arg(maxCount);
        return false;
    }
    values.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t value = 0;
        if (!u64(value))
            return false;
        values.push_back(value);
    }
    return true;
}

// ---- cutting the stream

FrameSplitter::Result FrameSplitter::next(QByteArray &body, QString *error)
{
    // To be called again until it returns something other than Frame, because one arrival may hold
    // several frames. With NeedMore the buffer stays as it is and waits for further bytes.
    if (buffer_.size() < kLengthBytes)
        return Result::NeedMore;
    const std::uint32_t length = qFromLittleEndian<std::uint32_t>(buffer_.constData());
    // Checked as soon as the prefix is there, before waiting for a body that would be too large or
    // too short to hold a type. The bad prefix is not removed, so another call on the same buffer
    // gives Malformed again: the stream cannot be picked up after it.
    if (length > IHP_MAX_FRAME_BYTES || length < kTypeBytes) {
        if (error)
            *error = QStringLiteral("frame length %1 out of range").arg(length);
        return Result::Malformed;
    }
    if (buffer_.size() - kLengthBytes < qsizetype(length))
        return Result::NeedMore;
    // The body is taken without its length prefix, then both are removed, so the next frame starts
    // at the front of the buffer.
    body = buffer_.mid(kLengthBytes, length);
    buffer_.remove(0, kLengthBytes + length);
    return Result::Frame;
}

// ---- messages

QList<PictureRows> pictureFrames(std::uint32_t width, std::uint32_t height, QByteArrayView pixels)
{
    // Room for the type and the fields before the bytes.
    constexpr std::uint32_t kRoom = 64;
    // Four bytes a pixel and no padding between rows; pixels must hold height times this many
    // bytes, since sliced() below requires its range to lie inside.
    const std::uint32_t rowBytes = width * 4;
    // As many whole rows as fit in a frame, and at least one so that the loop moves on. The test
    // of rowBytes keeps a width of 0 from dividing by zero.
    const std::uint32_t rowsPerFrame = rowBytes ? std::max(1u, (IHP_MAX_FRAME_BYTES - kRoom) / rowBytes) : 1;
    QList<PictureRows> frames;
    for (std::uint32_t row = 0; row < height; row += rowsPerFrame) {
        PictureRows rows;
        rows.width = width;
        rows.height = height;
        rows.firstRow = row;
        // The last frame takes what is left: 10 rows at 4 a frame go out as 0+4, 4+4 and 8+2.
        rows.rowCount = std::min(rowsPerFrame, height - row);
        rows.pixels = pixels.sliced(qsizetype(row) * rowBytes, qsizetype(rows.rowCount) * rowBytes).toByteArray();
        frames << rows;
    }
    return frames;
}

// Keeps names from the front while both limits hold, the number of names and their total length in
// units, so that the list stays small enough to send.
QStringList cappedExportNames(const QStringList &names)
{
    QStringList kept;
    qsizetype units = 0;
    for (const QString &name : names) {
        // Stops at the first name that does not fit, even if a shorter one after it would; what is
        // kept is an unbroken beginning of the list.
        if (kept.size() == qsizetype(IHP_MAX_OTHER_EXPORTS) || units + name.size() > IHP_MAX_OTHER_EXPORT_UNITS)
            break;
        kept << name;
        units += name.size();
    }
    // The closing note comes on top of the limit, so the list can have one entry more than
    // IHP_MAX_OTHER_EXPORTS. With 7 of 10 names kept it says 3 more.
    if (kept.size() < names.size())
        kept << QStringLiteral("\u2026 %1 more").arg(names.size() - kept.size());
    return kept;
}

// The counterpart of readHostMessage(): a change to a case's fields here needs the same change
// there, or the reader runs short or finds bytes left over.
QByteArray encode(const HostMessage &m)
{
    FrameWriter w(m.type);
    switch (m.type) {
    case IHP_MSG_HELLO:
        w.u32(m.version).u32(m.pointerBits).text(m.text);
        break;
    case IHP_MSG_ENTERING:
        w.u16(m.call);
        break;
    case IHP_MSG_RETURNED:
        w.u16(m.call).i32(m.value).text(m.valueText);
        break;
    case IHP_MSG_LOADED:
        w.u32(m.load.status).text(m.load.reason).texts(m.load.missingEntryPoints).texts(m.load.otherExports);
        break;
    case IHP_MSG_WINDOW_SHOWN:
        w.u32(m.buttons).text(m.text);
        break;
    case IHP_MSG_ANSWER:
        w.u32(m.answer).u32(m.outcome).text(m.text);
        break;
    case IHP_MSG_FAULT:
        w.u16(m.call).u32(m.code).text(m.text);
        break;
    case IHP_MSG_CRASH:
        // The flag and the address are both written even when the address is unknown, so the
        // layout stays fixed and a known address of 0 differs from none.
        w.u16(m.call).u32(m.crash.code).u32(m.crash.detail).u32(m.crash.faultAddress ? 1 : 0)
            .u64(m.crash.faultAddress.value_or(0));
        // Count first, then the addresses, as u64s() reads them; it refuses more than
        // IHP_MAX_CRASH_FRAMES.
        w.u32(std::uint32_t(m.crash.addresses.size()));
        for (std::uint64_t address : m.crash.addresses)
            w.u64(address);
        w.bytes(m.crash.moduleMap);
        break;
    case IHP_MSG_STATE:
        w.u64(m.state.residentBytes).u32(m.state.visibleTopLevelWindows).u32(m.state.topLevelWindows);
        break;
    case IHP_MSG_ERROR:
        w.text(m.text);
        break;
    case IHP_MSG_NO_PICTURE:
        w.u32(m.noPicture).text(m.text);
        break;
    case IHP_MSG_PICTURE:
        w.u32(m.picture.width).u32(m.picture.height).u32(m.picture.firstRow).u32(m.picture.rowCount);
        w.bytes(m.picture.pixels);
        break;
    case IHP_MSG_THREADS_LEFT:
        w.u32(m.threadsLeft);
        break;
    case IHP_MSG_STEP_RESULT:
        w.u32(m.stepIndex).u32(m.outcome).u32(m.stepPictureFollows ? 1 : 0).text(m.text);
        break;
    case IHP_MSG_RECORDED_STEP:
        w.text(m.text);
        break;
    default: // HEARTBEAT, UNLOADED: no fields
        break;
    }
    return w.frame();
}

QByteArray encode(const ParentMessage &m)
{
    FrameWriter w(m.type);
    switch (m.type) {
    case IHP_MSG_LOAD:
        w.text(m.libraryPath);
        break;
    case IHP_MSG_CALL:
        w.u16(m.call);
        // Only these two calls have arguments. For the others the call number is the last field.
        if (m.call == IHP_CALL_PrepareStartT) {
            const TMyStartRecord &s = m.start;
            // The record goes field by field, so its layout in memory does not matter to the other
            // side; the order has to match the list in readParentMessage().
            for (std::int32_t field : {s.iCurSecForTO, s.myLessonType, s.idtSLYear, s.idtSLMonth,
                                       s.idtSLDay, s.idtSLHour, s.idtSLMin, s.idtSLSec, s.idtSLmSec})
                w.i32(field);
        } else if (m.call == IHP_CALL_PrepareAndShowModal) {
            const ShowModalArgs &a = m.show;
            w.i32(a.ID).i32(a.MyTestType).text(a.Text).text(a.TestImageFN).text(a.TestSoundFN);
            w.text(a.TestMovieFN).i32(a.AnswersType).i32(a.WeightTest).i32(a.SecondsTO);
            w.text(a.MyScript).i32(a.iidw1).i32(a.iidw2).u32(a.answer).u32(a.answerAfterMs);
            w.u64(a.parentWindowId);
        }
        break;
    case IHP_MSG_TAKE_PICTURE:
        w.u32(m.pictureAfterMs);
        break;
    case IHP_MSG_SHOW_STEPS:
        w.u32(m.stepPauseMs);
        break;
    case IHP_MSG_STEPS:
        w.texts(m.steps);
        break;
    default: // QUERY, UNLOAD, QUIT: no fields
        break;
    }
    return w.frame();
}

namespace {

// The last step of both readers. A message counts only if its fields used the body up exactly, so
// a frame with extra bytes is refused like one that is too short.
template <typename Message>
std::optional<Message> finish(const FrameReader &r, Message message, QString *error)
{
    if (r.finished())
        return message;
    // The reader has no error of its own when it merely stopped early, so the message about
    // leftover bytes is made here.
    if (error)
        *error = r.ok() ? QStringLiteral("bytes after the last field of message %1").arg(message.type)
                        : r.error();
    return std::nullopt;
}

// For fields where only the text matters; state and second reading are dropped, and out keeps its
// old value on failure.
bool plainText(FrameReader &r, QString &out)
{
    HostText text;
    if (!r.text(text))
        return false;
    out = text.text;
    return true;
}

} // namespace

std::optional<HostMessage> readHostMessage(QByteArrayView body, QString *error)
{
    FrameReader r(body);
    HostMessage m;
    if (!r.u16(m.type)) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    // The cases ignore the result of their reads: && stops at the first failure, the reader
    // remembers it, and finish() turns it into nullopt. A half-filled message therefore does not
    // get out.
    switch (m.type) {
    case IHP_MSG_HELLO:
        r.u32(m.version) && r.u32(m.pointerBits) && plainText(r, m.text);
        break;
    case IHP_MSG_HEARTBEAT:
    case IHP_MSG_UNLOADED:
        break;
    case IHP_MSG_THREADS_LEFT:
        r.u32(m.threadsLeft);
        break;
    case IHP_MSG_STEP_RESULT: {
        std::uint32_t follows = 0;
        r.u32(m.stepIndex) && r.u32(m.outcome) && r.u32(follows) && plainText(r, m.text);
        // Any number but 0 counts as true; encode() writes 1. After a failed read follows is still
        // 0 and the message is dropped anyway.
        m.stepPictureFollows = follows != 0;
        break;
    }
    case IHP_MSG_RECORDED_STEP:
        plainText(r, m.text);
        break;
    case IHP_MSG_ENTERING:
        r.u16(m.call);
        break;
    case IHP_MSG_RETURNED:
        r.u16(m.call) && r.i32(m.value) && r.text(m.valueText);
        break;
    case IHP_MSG_LOADED:
        r.u32(m.load.status) && plainText(r, m.load.reason) && r.texts(m.load.missingEntryPoints)
            && r.texts(m.load.otherExports);
        break;
    case IHP_MSG_WINDOW_SHOWN:
        r.u32(m.buttons) && plainText(r, m.text);
        break;
    case IHP_MSG_ANSWER:
        r.u32(m.answer) && r.u32(m.outcome) && plainText(r, m.text);
        break;
    case IHP_MSG_FAULT:
        r.u16(m.call) && r.u32(m.code) && plainText(r, m.text);
        break;
    case IHP_MSG_CRASH: {
        std::uint32_t addressKnown = 0;
        std::uint64_t address = 0;
        // addressKnown is tested last so that every field is read whatever the flag says; testing
        // it earlier would leave the addresses and the map unread.
        if (r.u16(m.call) && r.u32(m.crash.code) && r.u32(m.crash.detail) && r.u32(addressKnown) && r.u64(address)
            && r.u64s(m.crash.addresses, IHP_MAX_CRASH_FRAMES) && r.bytes(m.crash.moduleMap) && addressKnown)
            m.crash.faultAddress = address;
        break;
    }
    case IHP_MSG_STATE:
        r.u64(m.state.residentBytes) && r.u32(m.state.visibleTopLevelWindows)
            && r.u32(m.state.topLevelWindows);
        break;
    case IHP_MSG_ERROR:
        plainText(r, m.text);
        break;
    case IHP_MSG_NO_PICTURE:
        r.u32(m.noPicture) && plainText(r, m.text);
        break;
    case IHP_MSG_PICTURE:
        if (r.u32(m.picture.width) && r.u32(m.picture.height) && r.u32(m.picture.firstRow)
            && r.u32(m.picture.rowCount) && r.bytes(m.picture.pixels)) {
            const PictureRows &p = m.picture;
            // firstRow < height is tested before the subtraction, which would otherwise wrap
            // around. At 100x50, rows 40+10 pass with exactly 4000 bytes, while 40+11 fail. The
            // 64-bit product keeps large sizes from overflowing.
            const bool fits = p.width >= 1 && p.height >= 1 && p.width <= IHP_MAX_PICTURE_SIDE
                && p.height <= IHP_MAX_PICTURE_SIDE && p.rowCount >= 1 && p.firstRow < p.height
                && p.rowCount <= p.height - p.firstRow
                && qint64(p.pixels.size()) == qint64(p.rowCount) * p.width * 4;
            // Returns at once because the reader itself saw nothing wrong, so finish() would
            // accept the message. Fields cut short skip this block and are reported by finish().
            if (!fits) {
                if (error)
                    *error = QStringLiteral("picture rows %1+%2 of %3x%4 with %5 bytes do not add up")
                                 .arg(p.firstRow).arg(p.rowCount).arg(p.width).arg(p.height).arg(p.pixels.size());
                return std::nullopt;
            }
        }
        break;
    default:
        // An unknown type ends here, since its fields cannot be known.
        if (error)
            *error = QStringLiteral("unknown host message %1").arg(m.type);
        return std::nullopt;
    }
    return finish(r, m, error);
}

// The mirror of encode(ParentMessage), with the same reliance on the reader's remembered error and
// on finish().
std::optional<ParentMessage> readParentMessage(QByteArrayView body, QString *error)
{
    FrameReader r(body);
    ParentMessage m;
    if (!r.u16(m.type)) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    switch (m.type) {
    case IHP_MSG_LOAD:
        plainText(r, m.libraryPath);
        break;
    case IHP_MSG_CALL:
        // Without a call number there is nothing to choose by; finish() reports the error.
        if (!r.u16(m.call))
            break;
        if (m.call == IHP_CALL_PrepareStartT) {
            TMyStartRecord &s = m.start;
            // Pointers let the loop fill the record in the order encode() writes it. After a
            // failed read the remaining turns do nothing.
            for (std::int32_t *field : {&s.iCurSecForTO, &s.myLessonType, &s.idtSLYear, &s.idtSLMonth,
                                        &s.idtSLDay, &s.idtSLHour, &s.idtSLMin, &s.idtSLSec, &s.idtSLmSec})
                r.i32(*field);
        } else if (m.call == IHP_CALL_PrepareAndShowModal) {
            ShowModalArgs &a = m.show;
            r.i32(a.ID) && r.i32(a.MyTestType) && plainText(r, a.Text) && plainText(r, a.TestImageFN)
                && plainText(r, a.TestSoundFN) && plainText(r, a.TestMovieFN) && r.i32(a.AnswersType)
                && r.i32(a.WeightTest) && r.i32(a.SecondsTO) && plainText(r, a.MyScript)
                && r.i32(a.iidw1) && r.i32(a.iidw2) && r.u32(a.answer) && r.u32(a.answerAfterMs)
                && r.u64(a.parentWindowId);
        } else if (!isEntryPointCall(m.call)) {
            // The other entry points have no arguments and pass straight to finish(); a number
            // that is no entry point is refused here.
            if (error)
                *error = QStringLiteral("unknown call %1").arg(m.call);
            return std::nullopt;
        }
        break;
    case IHP_MSG_TAKE_PICTURE:
        r.u32(m.pictureAfterMs);
        break;
    case IHP_MSG_SHOW_STEPS:
        r.u32(m.stepPauseMs);
        break;
    case IHP_MSG_STEPS:
        r.texts(m.steps);
        break;
    case IHP_MSG_QUERY:
    case IHP_MSG_UNLOAD:
    case IHP_MSG_QUIT:
        break;
    default:
        if (error)
            *error = QStringLiteral("unknown parent message %1").arg(m.type);
        return std::nullopt;
    }
    return finish(r, m, error);
}

} // namespace ihp
