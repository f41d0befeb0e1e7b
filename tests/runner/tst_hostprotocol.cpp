// The host protocol's frames: every message read back as written, and
// readers on both sides that refuse truncated, overlong and garbage input
// without crashing, allocating what a garbage length claims, or waiting.
#include "HostProtocol.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using namespace ihp;

namespace {

// Sends sample messages of both directions through encode, FrameSplitter and the readers, then
// does the same with damaged ones. The path is the same in most tests: encode gives a frame with a
// length in front, bodyOf strips that length, and readHostMessage or readParentMessage turns the
// body back into a message or refuses it. The two sample lists are shared, so a message added
// there is also cut short, extended and offered to the wrong side. Malformed bodies are put
// together with FrameWriter, which can write counts that do not fit the data behind them.
HostMessage hostOf(std::uint16_t type)
{
    HostMessage message;
    message.type = type;
    return message;
}

// Leaves all fields but the type at their defaults, so a sample sets just what it wants to see
// carried across.
ParentMessage parentOf(std::uint16_t type)
{
    ParentMessage message;
    message.type = type;
    return message;
}

// Each sample starts from a fresh message instead of the one before. hostMessagesReadBack compares
// text, load and valueText for every type, so a value left over from an earlier sample would
// differ from what the reader returns for a frame that does not carry it.
QList<HostMessage> sampleHostMessages()
{
    QList<HostMessage> messages;
    HostMessage m;
    m.type = IHP_MSG_HELLO;
    m.version = IHP_VERSION;
    m.pointerBits = 32;
    m.text = QStringLiteral("windows32");
    messages << m;
    messages << hostOf(IHP_MSG_HEARTBEAT);
    m = hostOf(IHP_MSG_ENTERING);
    m.call = IHP_CALL_GetMyEntAnswer;
    messages << m;
    m = hostOf(IHP_MSG_RETURNED);
    m.call = IHP_CALL_GetMyQuestion;
    // The smallest 32-bit integer, written as a difference because 2147483648 alone does not fit
    // an int.
    m.value = -2147483647 - 1;
    // The text has a zero character in its middle, so it survives only if its length is carried as
    // a count and not found by looking for a terminator.
    m.valueText = HostText{IHP_TEXT_UNTERMINATED, QStringLiteral("Вопрос \u0000 с нулём"), {}};
    messages << m;
    m = hostOf(IHP_MSG_LOADED);
    m.load.status = IHP_LOAD_MISSING_ENTRY;
    m.load.reason = QStringLiteral("причина");
    m.load.missingEntryPoints = {"GetMyResult", "PrepareStartT"};
    // An empty name counts as an element: the list must come back with two entries, not one.
    m.load.otherExports = {"helper", QString()};
    messages << m;
    m = hostOf(IHP_MSG_WINDOW_SHOWN);
    m.buttons = IHP_BUTTON_OK | IHP_BUTTON_LEAVE;
    m.text = QStringLiteral("Окно");
    messages << m;
    m = hostOf(IHP_MSG_ANSWER);
    m.answer = IHP_ANSWER_LEAVE;
    m.outcome = IHP_ANSWERED_REFUSED;
    m.text = QStringLiteral("BBOut is disabled");
    messages << m;
    m = hostOf(IHP_MSG_FAULT);
    m.call = IHP_CALL_PrepareAndShowModal;
    // The top bit is set, so the code has to be carried as an unsigned value.
    m.code = 0xC0000005u;
    m.text = QStringLiteral("access violation");
    messages << m;
    m = hostOf(IHP_MSG_CRASH);
    m.call = IHP_CALL_GetMyQuestion;
    m.crash.code = 11;
    m.crash.detail = 1;
    m.crash.faultAddress = 0x10;
    // Both addresses need more than 32 bits, whatever the pointer size of the process that reads
    // them.
    m.crash.addresses = {0x7f0000001234ull, 0x7f0000005678ull};
    m.crash.moduleMap = "7f0000000000-7f0000010000 r-xp 00000000 08:01 42 /tmp/lib x.so\n";
    messages << m;
    m = hostOf(IHP_MSG_CRASH);
    m.crash = HostCrash{}; // no address known, no frames, no map
    m.crash.code = 6;
    messages << m;
    m = hostOf(IHP_MSG_STATE);
    // The first value has forty bits set, so carrying it in 32 bits would lose the upper eight.
    m.state = HostState{0xFFFFFFFFFFull, 1, 3};
    messages << m;
    messages << hostOf(IHP_MSG_UNLOADED);
    m = hostOf(IHP_MSG_THREADS_LEFT);
    m.threadsLeft = 2;
    messages << m;
    m = hostOf(IHP_MSG_ERROR);
    m.text = QStringLiteral("CALL without a loaded library");
    messages << m;
    m = hostOf(IHP_MSG_PICTURE);
    // Rows 2 and 3 of a picture 3 wide and 5 high: 3 pixels * 4 bytes * 2 rows = 24 bytes. The
    // literal is split after \xff because the hex escape would otherwise run on into the letters a
    // to d. The explicit size keeps the closing zero out.
    m.picture = PictureRows{3, 5, 2, 2, QByteArray("\x01\x02\x03\xff" "abcd" "efgh" "ijkl" "mnop" "qrst", 24)};
    messages << m;
    m = hostOf(IHP_MSG_NO_PICTURE);
    m.noPicture = IHP_NO_PICTURE_FAILED;
    m.text = QStringLiteral("no bitmap");
    messages << m;
    m = hostOf(IHP_MSG_STEP_RESULT);
    m.stepIndex = 3;
    m.outcome = IHP_STEP_TIMED_OUT;
    m.stepPictureFollows = true;
    m.text = QStringLiteral("нет \"Готово\"");
    messages << m;
    m = hostOf(IHP_MSG_RECORDED_STEP);
    m.text = QStringLiteral("type \"Каспийское\" into \"Ответ\"");
    messages << m;
    return messages;
}

// The order matters to flippedBytes, which takes the first two samples only; the long text of the
// third has to stay behind them.
QList<ParentMessage> sampleParentMessages()
{
    QList<ParentMessage> messages;
    ParentMessage m;
    m.type = IHP_MSG_LOAD;
    m.libraryPath = QStringLiteral("/путь/к/libmodule.so");
    messages << m;
    m = parentOf(IHP_MSG_CALL);
    m.call = IHP_CALL_PrepareStartT;
    m.start = TMyStartRecord{-1, 3, 2026, 12, 15, 23, 59, 58, 999};
    messages << m;
    m = parentOf(IHP_MSG_CALL);
    m.call = IHP_CALL_PrepareAndShowModal;
    m.show.ID = 42;
    m.show.MyTestType = -1;
    // 70000 characters take 140000 bytes in UTF-16, more than a 16-bit count of either could
    // express. everyTruncationIsRefused samples its cuts because of this text.
    m.show.Text = QString(70000, QChar(u'ё'));
    m.show.TestImageFN = QStringLiteral("a.png");
    m.show.TestSoundFN = QString();
    m.show.TestMovieFN = QStringLiteral("m");
    m.show.AnswersType = 2;
    m.show.WeightTest = 3;
    m.show.SecondsTO = 60;
    m.show.MyScript = QStringLiteral("сценарий");
    m.show.iidw1 = 5;
    m.show.iidw2 = 6;
    m.show.answer = IHP_ANSWER_CLOSE;
    m.show.answerAfterMs = 250;
    // Wider than 32 bits, as a window id may be on a 64-bit system; parentMessagesReadBack
    // compares it by name.
    m.show.parentWindowId = 0x1234567890ull;
    messages << m;
    // Covers the calls that take no arguments. The loop relies on their numbers being consecutive
    // from DestroyMyDLGForm to GetMyResult; the two calls with a record are written out above.
    for (std::uint16_t call = IHP_CALL_DestroyMyDLGForm; call <= IHP_CALL_GetMyResult; ++call) {
        m = parentOf(IHP_MSG_CALL);
        m.call = call;
        messages << m;
    }
    for (std::uint16_t type : {IHP_MSG_QUERY, IHP_MSG_UNLOAD, IHP_MSG_QUIT})
        messages << parentOf(type);
    m = parentOf(IHP_MSG_TAKE_PICTURE);
    m.pictureAfterMs = 1500;
    messages << m;
    m = parentOf(IHP_MSG_STEPS);
    // The empty step between two filled ones must keep its place in the list.
    m.steps = {QStringLiteral("click \"Вариант B\""), QString(), QStringLiteral("press Enter")};
    messages << m;
    m = parentOf(IHP_MSG_SHOW_STEPS);
    m.stepPauseMs = 800;
    messages << m;
    m = parentOf(IHP_MSG_CALL);
    m.call = IHP_CALL_PrepareAndShowModal;
    m.show.answer = IHP_ANSWER_RECORD;
    messages << m;
    return messages;
}

// The body of a whole frame, checked to carry its own length.
QByteArray bodyOf(const QByteArray &frame)
{
    FrameSplitter splitter;
    splitter.append(frame);
    QByteArray body;
    // Also fails if bytes remain behind the first frame. The marker text returned then is not a
    // message, so a test that expects to read one stops there.
    if (splitter.next(body, nullptr) != FrameSplitter::Result::Frame || splitter.hasPartialFrame())
        return QByteArray("<not one frame>");
    return body;
}

// Both sides' readers, as one: whether either accepts body.
bool eitherAccepts(const QByteArray &body)
{
    QString error;
    // Both results are computed before they are combined. Written as one expression with ||, the
    // parent's reader would not see a body that the host's reader accepts.
    const bool host = readHostMessage(body, &error).has_value();
    const bool parent = readParentMessage(body, &error).has_value();
    return host || parent;
}

} // namespace

class TestHostProtocol : public QObject {
    Q_OBJECT

private slots:
    void hostMessagesReadBack();
    void parentMessagesReadBack();
    void everyTruncationIsRefused();
    void trailingBytesAreRefused();
    void eachSideRefusesTheOthersMessages();
    void garbageLengthsAreRefusedUpFront_data();
    void garbageLengthsAreRefusedUpFront();
    void splitterAcrossArbitraryChunks();
    void picturesThatDoNotAddUpAreRefused_data();
    void picturesThatDoNotAddUpAreRefused();
    void largePictureSpansFrames();
    void randomGarbage();
    void flippedBytes();
};

void TestHostProtocol::hostMessagesReadBack()
{
    for (const HostMessage &sent : sampleHostMessages()) {
        QString error;
        const std::optional<HostMessage> read = readHostMessage(bodyOf(encode(sent)), &error);
        QVERIFY2(read, qPrintable(error));
        // Written again, the message is byte for byte the same.
        QCOMPARE(encode(*read), encode(sent));
        // Equal bytes alone would not reveal a field that encode leaves out both times, so some
        // fields are compared with the original directly.
        QCOMPARE(read->text, sent.text);
        QCOMPARE(read->load.missingEntryPoints, sent.load.missingEntryPoints);
        QCOMPARE(read->valueText.state, sent.valueText.state);
        QCOMPARE(read->valueText.text, sent.valueText.text);
    }
}

void TestHostProtocol::parentMessagesReadBack()
{
    for (const ParentMessage &sent : sampleParentMessages()) {
        QString error;
        const std::optional<ParentMessage> read = readParentMessage(bodyOf(encode(sent)), &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(encode(*read), encode(sent));
        // The size is enough for the long text, whose characters are already covered by the byte
        // comparison.
        QCOMPARE(read->show.Text.size(), sent.show.Text.size());
        QCOMPARE(read->show.parentWindowId, sent.show.parentWindowId);
        QCOMPARE(read->start.idtSLmSec, sent.start.idtSLmSec);
        QCOMPARE(read->steps, sent.steps);
        QCOMPARE(read->stepPauseMs, sent.stepPauseMs);
        QCOMPARE(read->show.answer, sent.show.answer);
    }
}

void TestHostProtocol::everyTruncationIsRefused()
{
    QList<QByteArray> bodies;
    for (const HostMessage &m : sampleHostMessages())
        bodies << bodyOf(encode(m));
    for (const ParentMessage &m : sampleParentMessages())
        bodies << bodyOf(encode(m));
    // The step is 1 for cuts 0 to 63 and 997 while 64 bytes or more remain, so a long body is cut
    // at 64, 1061, 2058 and so on. Cut 0 offers an empty body; the full size is left out because
    // that body is valid.
    for (const QByteArray &body : bodies) {
        // Long texts: every cut near the fields, a sample inside the text.
        for (qsizetype cut = 0; cut < body.size(); cut += cut < 64 || body.size() - cut < 64 ? 1 : 997) {
            QVERIFY2(!eitherAccepts(body.left(cut)),
                     qPrintable(QStringLiteral("type %1 cut at %2").arg(quint8(body[0])).arg(cut)));
        }
        // A stream that ends inside the frame never yields one.
        FrameSplitter splitter;
        // Four bytes of room for the length, which is filled in below. It counts the body only,
        // not itself.
        const QByteArray frame = QByteArray(4, 0) + body;
        QByteArray whole = frame;
        qToLittleEndian<std::uint32_t>(std::uint32_t(body.size()), whole.data());
        splitter.append(QByteArrayView(whole).first(whole.size() - 1));
        QByteArray out;
        // The length announced is valid, so the answer has to be NeedMore and not Malformed; the
        // bytes received so far are kept as a partial frame.
        QCOMPARE(splitter.next(out, nullptr), FrameSplitter::Result::NeedMore);
        QVERIFY(splitter.hasPartialFrame());
    }
}

void TestHostProtocol::trailingBytesAreRefused()
{
    // The message before the extra zero is complete, so a reader that stops after its last field
    // without checking for the end would accept it.
    for (const HostMessage &m : sampleHostMessages())
        QVERIFY(!readHostMessage(bodyOf(encode(m)) + '\0', nullptr));
    for (const ParentMessage &m : sampleParentMessages())
        QVERIFY(!readParentMessage(bodyOf(encode(m)) + '\0', nullptr));
}

void TestHostProtocol::eachSideRefusesTheOthersMessages()
{
    // The two directions use separate types, so a frame sent the wrong way is refused even when
    // its fields are sound.
    for (const HostMessage &m : sampleHostMessages())
        QVERIFY(!readParentMessage(bodyOf(encode(m)), nullptr));
    for (const ParentMessage &m : sampleParentMessages())
        QVERIFY(!readHostMessage(bodyOf(encode(m)), nullptr));
    // A call the host does not know, well formed otherwise.
    QVERIFY(!readParentMessage(bodyOf(FrameWriter(IHP_MSG_CALL).u16(IHP_CALL_LOAD).frame()), nullptr));
    QVERIFY(!readParentMessage(bodyOf(FrameWriter(IHP_MSG_CALL).u16(999).frame()), nullptr));
}

void TestHostProtocol::garbageLengthsAreRefusedUpFront_data()
{
    // All rows but the last have a correct frame length, or bodyOf would not return their body.
    // What is wrong lies inside: a count, a state or the type.
    QTest::addColumn<QByteArray>("body");
    // More addresses than a crash report may carry.
    QTest::newRow("crash with 65 addresses")
        << bodyOf(FrameWriter(IHP_MSG_CRASH).u16(0).u32(11).u32(0).u32(0).u64(0).u32(IHP_MAX_CRASH_FRAMES + 1).frame());
    // A text count far beyond the frame: refused before any allocation.
    QTest::newRow("text count 0xFFFFFFFF")
        << bodyOf(FrameWriter(IHP_MSG_ERROR).u32(IHP_TEXT_OK).u32(0xFFFFFFFFu).frame());
    // Two characters are announced, which needs four bytes, and only the two bytes of one
    // character follow.
    QTest::newRow("text count one past") << bodyOf(FrameWriter(IHP_MSG_ERROR).u32(IHP_TEXT_OK).u32(2).u16('a').frame());
    QTest::newRow("unknown text state") << bodyOf(FrameWriter(IHP_MSG_ERROR).u32(7).u32(0).frame());
    // Status and reason are sound; the list count behind them announces over two billion names and
    // the body ends there.
    QTest::newRow("texts count 0x7FFFFFFF")
        << bodyOf(FrameWriter(IHP_MSG_LOADED).u32(IHP_LOAD_OK).text(QString()).u32(0x7FFFFFFFu).frame());
    QTest::newRow("unknown type") << bodyOf(FrameWriter(0xBEEF).frame());
    // Built by hand because a frame of length 1 does not get through the splitter, as the lengths
    // tested below show.
    QTest::newRow("type cut") << QByteArray(1, '\x02');
}

void TestHostProtocol::garbageLengthsAreRefusedUpFront()
{
    QFETCH(QByteArray, body);
    // One error text per reader, so that a message from the first cannot pass for one from the
    // second.
    QString hostError;
    QString parentError;
    QVERIFY(!readHostMessage(body, &hostError));
    QVERIFY(!readParentMessage(body, &parentError));
    QVERIFY(!hostError.isEmpty());
    QVERIFY(!parentError.isEmpty());

    // Frame lengths out of range are refused on their four bytes alone.
    for (std::uint32_t length : {0u, 1u, IHP_MAX_FRAME_BYTES + 1, 0xFFFFFFFFu}) {
        // A body begins with a two-byte type, so lengths 0 and 1 are too short, and the other two
        // exceed the limit. Each length gets a new splitter because the bytes of a refused one may
        // still be in the old.
        FrameSplitter splitter;
        char bytes[4];
        qToLittleEndian(length, bytes);
        splitter.append(QByteArrayView(bytes, 4));
        QByteArray out;
        QString error;
        // NeedMore would mean waiting for a body that may never come.
        QCOMPARE(splitter.next(out, &error), FrameSplitter::Result::Malformed);
        QVERIFY(!error.isEmpty());
    }
}

void TestHostProtocol::picturesThatDoNotAddUpAreRefused_data()
{
    QTest::addColumn<QList<std::uint32_t>>("fields"); // width, height, first row, row count
    // Apart from the first two rows, the byte count matches the fields, so the refusal has to come
    // from the fields themselves. In the last row 0x40000000 * 4 is 2^32, which becomes 0 in 32
    // bits and would agree with the 0 bytes sent.
    QTest::addColumn<int>("bytes");
    // Four pixels of 4 bytes in one row make 16 bytes; this row and the next miss that by one on
    // either side.
    QTest::newRow("one byte short") << QList<std::uint32_t>{4, 4, 0, 1} << 15;
    QTest::newRow("one byte over") << QList<std::uint32_t>{4, 4, 0, 1} << 17;
    // Rows 3 and 4 are sent, but a height of 4 ends at row 3.
    QTest::newRow("rows past the bottom") << QList<std::uint32_t>{1, 4, 3, 2} << 8;
    QTest::newRow("first row past the bottom") << QList<std::uint32_t>{1, 4, 4, 1} << 4;
    QTest::newRow("no rows") << QList<std::uint32_t>{1, 4, 0, 0} << 0;
    QTest::newRow("width 0") << QList<std::uint32_t>{0, 4, 0, 1} << 0;
    QTest::newRow("wider than allowed") << QList<std::uint32_t>{IHP_MAX_PICTURE_SIDE + 1, 1, 0, 1}
                                        << int(IHP_MAX_PICTURE_SIDE + 1) * 4;
    // Sizes whose product wraps around 32 bits.
    QTest::newRow("product wraps") << QList<std::uint32_t>{0x40000000u, 1, 0, 1} << 0;
}

void TestHostProtocol::picturesThatDoNotAddUpAreRefused()
{
    QFETCH(QList<std::uint32_t>, fields);
    QFETCH(int, bytes);
    // Written field by field, so that the header and the number of bytes can contradict each
    // other.
    FrameWriter writer(IHP_MSG_PICTURE);
    for (std::uint32_t field : fields)
        writer.u32(field);
    writer.bytes(QByteArray(bytes, '\x7f'));
    QString error;
    QVERIFY(!readHostMessage(bodyOf(writer.frame()), &error));
    QVERIFY(!error.isEmpty());
}

void TestHostProtocol::largePictureSpansFrames()
{
    // A window of the largest width, tall enough to need two frames.
    const std::uint32_t width = IHP_MAX_PICTURE_SIDE;
    // The quotient is how many full rows fit the frame limit; seven more rows force a second
    // frame.
    const std::uint32_t height = IHP_MAX_FRAME_BYTES / (width * 4) + 7;
    // The memory starts out undefined, so the loop below sets every byte, with values that vary
    // from one to the next.
    QByteArray pixels(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 31 / 7);
    const QList<PictureRows> frames = pictureFrames(width, height, pixels);
    QCOMPARE(frames.size(), 2);
    QByteArray joined;
    std::uint32_t nextRow = 0;
    for (const PictureRows &rows : frames) {
        HostMessage m = hostOf(IHP_MSG_PICTURE);
        m.picture = rows;
        const QByteArray frame = encode(m);
        // The limit applies to the body, so the frame may be longer by the four bytes of its
        // length.
        QVERIFY(frame.size() <= qsizetype(IHP_MAX_FRAME_BYTES) + 4);
        QString error;
        const std::optional<HostMessage> read = readHostMessage(bodyOf(frame), &error);
        QVERIFY2(read, qPrintable(error));
        // Frames must come in row order without gap or overlap: each begins at the number of rows
        // already received.
        QCOMPARE(read->picture.firstRow, nextRow);
        nextRow += read->picture.rowCount;
        joined += read->picture.pixels;
    }
    QCOMPARE(nextRow, height);
    QVERIFY(joined == pixels);
}

void TestHostProtocol::splitterAcrossArbitraryChunks()
{
    QByteArray stream;
    const QList<HostMessage> sent = sampleHostMessages();
    for (const HostMessage &m : sent)
        stream += encode(m);
    // The global generator is seeded differently in each run, so the chunk borders vary, unlike
    // the fixed sequence in randomGarbage.
    auto *random = QRandomGenerator::global();
    for (int round = 0; round < 20; ++round) {
        FrameSplitter splitter;
        QList<QByteArray> encodedBack;
        for (qsizetype at = 0; at < stream.size();) {
            // Gives 1 to 39 bytes, since the upper bound is exclusive, and less at the end of the
            // stream. A border can fall inside the four length bytes as well as inside a body.
            const qsizetype chunk = std::min<qsizetype>(random->bounded(1, 40), stream.size() - at);
            splitter.append(QByteArrayView(stream).sliced(at, chunk));
            at += chunk;
            QByteArray body;
            // A loop, because one chunk may complete several short frames.
            while (splitter.next(body, nullptr) == FrameSplitter::Result::Frame) {
                const std::optional<HostMessage> m = readHostMessage(body, nullptr);
                QVERIFY(m);
                encodedBack << encode(*m);
            }
        }
        // Checked first, so that the comparison below cannot index past the end of a shorter list.
        QCOMPARE(encodedBack.size(), sent.size());
        QVERIFY(!splitter.hasPartialFrame());
        for (qsizetype i = 0; i < sent.size(); ++i)
            QCOMPARE(encodedBack.at(i), encode(sent.at(i)));
    }
}

void TestHostProtocol::randomGarbage()
{
    // Either side's reader gets bodies of random bytes behind each real
    // type; whatever it makes of them, it returns, and what it accepts is
    // a message that can be written and read again.
    QRandomGenerator random(20261215);
    // Types of both directions are mixed, and every body goes to both readers.
    const std::uint16_t types[] = {IHP_MSG_HELLO, IHP_MSG_RETURNED, IHP_MSG_LOADED, IHP_MSG_WINDOW_SHOWN,
                                   IHP_MSG_ANSWER, IHP_MSG_FAULT, IHP_MSG_STATE, IHP_MSG_ERROR,
                                   IHP_MSG_LOAD, IHP_MSG_CALL};
    for (int i = 0; i < 20000; ++i) {
        // Between 2 and 65 bytes, so there is always room for the type. The bytes 6 to 9 zeroed
        // below are where an error message keeps its character count, behind the type in bytes 0
        // and 1 and the text state in bytes 2 to 5; zero there makes an empty text.
        QByteArray body(2 + random.bounded(0, 64), Qt::Uninitialized);
        for (char &byte : body)
            byte = char(random.bounded(256));
        // Small counts now and then, so that fields do line up.
        if (body.size() >= 10 && random.bounded(2))
            body[6] = body[7] = body[8] = body[9] = 0;
        // Written after the random bytes, over the first two, so that most bodies get past the
        // check of the type and reach the field readers.
        qToLittleEndian(types[random.bounded(int(std::size(types)))], body.data());
        if (const std::optional<HostMessage> m = readHostMessage(body, nullptr))
            QVERIFY(readHostMessage(bodyOf(encode(*m)), nullptr));
        if (const std::optional<ParentMessage> m = readParentMessage(body, nullptr))
            QVERIFY(readParentMessage(bodyOf(encode(*m)), nullptr));
    }
}

void TestHostProtocol::flippedBytes()
{
    // Every byte of every real message set to a few telling values.
    QList<QByteArray> bodies;
    for (const HostMessage &m : sampleHostMessages())
        bodies << bodyOf(encode(m));
    // Only the first two, a load and a start record. The third has a text of 140000 bytes that
    // would be copied for each of up to 800 changes.
    for (const ParentMessage &m : sampleParentMessages().mid(0, 2))
        bodies << bodyOf(encode(m));
    for (const QByteArray &body : bodies) {
        for (qsizetype at = 0; at < std::min<qsizetype>(body.size(), 200); ++at) {
            for (char value : {'\x00', '\x01', '\x7f', '\xff'}) {
                // A new copy each time, so that exactly one position differs from the real
                // message. Acceptance is not a failure here, since a changed character still makes
                // a valid text; an accepted message just has to survive being written and read
                // again.
                QByteArray changed = body;
                changed[at] = value;
                if (const std::optional<HostMessage> m = readHostMessage(changed, nullptr))
                    QVERIFY(readHostMessage(bodyOf(encode(*m)), nullptr));
                if (const std::optional<ParentMessage> m = readParentMessage(changed, nullptr))
                    QVERIFY(readParentMessage(bodyOf(encode(*m)), nullptr));
            }
        }
    }
}

// No window system is needed: pictures are plain bytes in these tests.
QTEST_GUILESS_MAIN(TestHostProtocol)
#include "tst_hostprotocol.moc"
