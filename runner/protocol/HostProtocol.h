#pragma once

// Frames of the item host protocol (protocol/item_host_protocol.h) in C++:
// writing them, cutting a byte stream into them, and reading every message
// with each length checked against what is left of its frame. A reader
// that meets anything out of shape says so and returns nothing; it never
// reads past a frame nor waits for bytes a frame did not announce.

#include "HostMessages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace ihp {

// The fields of one frame, written in order; frame() adds the length.
class FrameWriter {
public:
    explicit FrameWriter(std::uint16_t type);

    FrameWriter &u16(std::uint16_t value);
    FrameWriter &u32(std::uint32_t value);
    FrameWriter &i32(std::int32_t value);
    FrameWriter &u64(std::uint64_t value);
    FrameWriter &text(const HostText &value);
    FrameWriter &text(const QString &value) { return text(HostText{IHP_TEXT_OK, value, {}}); }
    FrameWriter &texts(const QStringList &values);
    FrameWriter &bytes(QByteArrayView values); // u32 count, then the bytes

    // The whole frame, length first.
    QByteArray frame() const;

private:
    QByteArray body_;
};

// Reads the fields of one frame's body (type and fields). The first field
// that does not fit what is left puts the reader in error, and every read
// after that fails too.
class FrameReader {
public:
    explicit FrameReader(QByteArrayView body)
        : body_(body)
    {
    }

    bool u16(std::uint16_t &value);
    bool u32(std::uint32_t &value);
    bool i32(std::int32_t &value);
    bool u64(std::uint64_t &value);
    bool text(HostText &value);
    bool texts(QStringList &values);
    bool bytes(QByteArray &values);
    // A u32 count, then that many u64; more than maxCount is an error.
    bool u64s(std::vector<std::uint64_t> &values, std::uint32_t maxCount);

    // True when every byte was read and nothing failed.
    bool finished() const { return ok_ && at_ == body_.size(); }
    bool ok() const { return ok_; }
    QString error() const { return error_; }

private:
    bool take(qsizetype count, const char *what, const char **bytes);

    QByteArrayView body_;
    qsizetype at_ = 0;
    bool ok_ = true;
    QString error_;
};

// Cuts a byte stream into frame bodies.
class FrameSplitter {
public:
    enum class Result { NeedMore, Frame, Malformed };

    void append(QByteArrayView bytes) { buffer_.append(bytes.data(), bytes.size()); }
    // The next whole frame's body, once one is there. A length over
    // IHP_MAX_FRAME_BYTES or too short for a type is Malformed at once,
    // before any of the body has arrived.
    Result next(QByteArray &body, QString *error);
    // Bytes of a frame that has not arrived whole.
    bool hasPartialFrame() const { return !buffer_.isEmpty(); }

private:
    QByteArray buffer_;
};

// One PICTURE frame: some rows of the item window's picture.
struct PictureRows {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t firstRow = 0;
    std::uint32_t rowCount = 0;
    QByteArray pixels; // rowCount * width 32-bit pixels, B G R A
};

// The rows of one picture that fit a frame each, top first; what a host sends.
QList<PictureRows> pictureFrames(std::uint32_t width, std::uint32_t height, QByteArrayView pixels);

// The other exported names as LOADED carries them: cut to
// IHP_MAX_OTHER_EXPORTS names and IHP_MAX_OTHER_EXPORT_UNITS code units,
// with "… N more" last when names were left out.
QStringList cappedExportNames(const QStringList &names);

// A frame a host sends, read. Only the fields of its type are meaningful.
struct HostMessage {
    std::uint16_t type = 0;
    std::uint32_t version = 0;     // HELLO
    std::uint32_t pointerBits = 0; // HELLO
    QString text;                  // HELLO host kind, WINDOW_SHOWN title, ANSWER detail,
                                   // FAULT description, ERROR text, RECORDED_STEP step
    std::uint16_t call = 0;        // ENTERING, RETURNED, FAULT
    std::int32_t value = 0;        // RETURNED
    HostText valueText;            // RETURNED
    LoadReply load;                // LOADED
    std::uint32_t buttons = 0;     // WINDOW_SHOWN
    std::uint32_t answer = 0;      // ANSWER
    std::uint32_t outcome = 0;     // ANSWER, STEP_RESULT (IHP_STEP_...), its detail in text
    std::uint32_t stepIndex = 0;   // STEP_RESULT
    bool stepPictureFollows = false; // STEP_RESULT
    std::uint32_t code = 0;        // FAULT
    HostState state;               // STATE
    PictureRows picture;           // PICTURE
    std::uint32_t noPicture = 0;   // NO_PICTURE (IHP_NO_PICTURE_...), its detail in text
    HostCrash crash;               // CRASH (call in call)
    std::uint32_t threadsLeft = 0; // THREADS_LEFT
};

// A frame a parent sends, read.
struct ParentMessage {
    std::uint16_t type = 0;
    QString libraryPath;       // LOAD
    std::uint16_t call = 0;    // CALL
    TMyStartRecord start{};    // CALL PrepareStartT
    ShowModalArgs show;        // CALL PrepareAndShowModal
    std::uint32_t pictureAfterMs = 0; // TAKE_PICTURE
    QStringList steps;                // STEPS
    std::uint32_t stepPauseMs = 0;    // SHOW_STEPS
};

QByteArray encode(const HostMessage &message);
QByteArray encode(const ParentMessage &message);

// nullopt with error filled when the body is not exactly one well-formed
// message of a type that side sends.
std::optional<HostMessage> readHostMessage(QByteArrayView body, QString *error);
std::optional<ParentMessage> readParentMessage(QByteArrayView body, QString *error);

// Whether call names an entry point of the ten (IHP_CALL_PrepareStartT ..
// IHP_CALL_GetMyResult).
bool isEntryPointCall(std::uint32_t call);

} // namespace ihp
