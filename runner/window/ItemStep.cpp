/*
 * Turns one line of step text into an ItemStep. The line is split into quoted and bare words, a
 * StepReader walks over them from left to right, and the first bare word picks the branch that
 * reads the rest. Reader methods return false on a mismatch, so a grammar rule is a chain of &&
 * and || that stops at the first misfit, whose message becomes the error. A step is returned only
 * when its whole line has been used up.
 */
#include "ItemStep.h"

#include "StepWords.h"

#include <QKeySequence>
#include <QMetaEnum>
#include <QRegularExpression>

namespace {

// Reads the words of one step in order; the first that does not fit
// leaves its reason.
class StepReader {
public:
    explicit StepReader(QList<StepWord> words)
        : words_(std::move(words))
    {
    }

    bool atEnd() const { return at_ == words_.size(); }

    // Leaves the position and out untouched on a mismatch; what completes the error message.
    bool quoted(const char *what, QString &out)
    {
        if (atEnd() || !words_.at(at_).quoted)
            return fail(QStringLiteral("expected %1 in quotes").arg(QLatin1String(what)));
        out = words_.at(at_++).text;
        return true;
    }

    // Unlike quoted, records no error on a mismatch, so the caller must supply one that fits its
    // place in the grammar.
    bool bare(QString &out)
    {
        if (atEnd() || words_.at(at_).quoted)
            return false;
        out = words_.at(at_++).text;
        return true;
    }

    // The next word is keyword: taken.
    bool take(const char *keyword)
    {
        // A quoted word is never a keyword: click "at" looks for a control named at, while click
        // at expects a place.
        if (atEnd() || words_.at(at_).quoted || words_.at(at_).text != QLatin1String(keyword))
            return false;
        ++at_;
        return true;
    }

    // For a keyword that must come next; take alone serves the optional ones.
    bool expect(const char *keyword)
    {
        return take(keyword) || fail(QStringLiteral("expected %1%2").arg(QLatin1String(keyword), after()));
    }

    bool end()
    {
        return atEnd() || fail(QStringLiteral("unexpected %1").arg(shown(words_.at(at_))));
    }

    // Keeps the first reason, as later ones only follow from it, and always returns false so that
    // it can close a || chain.
    bool fail(const QString &why)
    {
        if (error_.isEmpty())
            error_ = why;
        return false;
    }

    // Names the last word taken: for type "42" field, the verb and "42" are taken, so the message
    // reads: expected into after "42".
    QString after() const
    {
        return at_ == 0 ? QString() : QStringLiteral(" after %1").arg(shown(words_.at(at_ - 1)));
    }

    QString error() const { return error_; }

private:
    static QString shown(const StepWord &word) { return word.quoted ? quotedStepText(word.text) : word.text; }

    QList<StepWord> words_;
    qsizetype at_ = 0;
    QString error_;
};

// "3s", "500ms", "2.5s".
std::optional<int> durationMs(const QString &word)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+(?:\\.\\d+)?)(ms|s)$"));
    const QRegularExpressionMatch match = pattern.match(word);
    if (!match.hasMatch())
        return std::nullopt;
    // Works in milliseconds: "2.5s" gives 2500, and "1.9ms" is cut to 1 by the conversion below.
    const double value = match.captured(1).toDouble() * (match.captured(2) == QLatin1String("s") ? 1000.0 : 1.0);
    // Checked before the conversion to int, which a long run of digits could overflow. "600s"
    // still passes, "601s" does not.
    if (value > kLongestStepWaitMs)
        return std::nullopt;
    return int(value);
}

// "120,40": two whole numbers of pixels.
std::optional<QPoint> point(const QString &word)
{
    // Six digits at most keep both numbers within int, and with no sign in the pattern negative
    // places are refused.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,6}),(\\d{1,6})$"));
    const QRegularExpressionMatch match = pattern.match(word);
    if (!match.hasMatch())
        return std::nullopt;
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

// Without at, the step must name a control. With at, the place comes first and in is optional;
// target stays empty when it is left out, which stands for the window.
bool readClick(StepReader &reader, ItemStep &step)
{
    if (!reader.take("at"))
        return reader.quoted("the control's text", step.target) && reader.end();
    QString word;
    step.at = reader.bare(word) ? point(word) : std::nullopt;
    if (!step.at)
        return reader.fail(QStringLiteral("expected a place such as 120,40 after at"));
    return (!reader.take("in") || reader.quoted("the control's text", step.target)) && reader.end();
}

// The order is fixed: enabled comes before within, so in "within 3s enabled" the last word is
// reported as unexpected.
bool readWait(StepReader &reader, ItemStep &step)
{
    if (!reader.expect("for") || !reader.quoted("the control waited for", step.target))
        return false;
    step.untilEnabled = reader.take("enabled");
    if (reader.take("within")) {
        QString word;
        const std::optional<int> ms = reader.bare(word) ? durationMs(word) : std::nullopt;
        // Tests whether a time was read, not its value, so "0s" is accepted.
        if (!ms)
            return reader.fail(QStringLiteral("expected a time such as 3s or 500ms (at most 600s) after within"));
        step.waitMs = *ms;
    }
    return reader.end();
}

} // namespace

// Tries the exact enum name first, then a portable sequence such as Ctrl+A. The count is tested
// before sequence[0] is read, which also refuses an empty sequence and one of several chords. Case
// is ignored in the read-back, so "ctrl+a" is taken as well.
std::optional<QKeyCombination> stepKey(const QString &name)
{
    // Qt::Key's own names: Escape, Return, Enter, Backspace, ...
    bool named = false;
    const int key = QMetaEnum::fromType<Qt::Key>().keyToValue(("Key_" + name).toLatin1().constData(), &named);
    if (named)
        return QKeyCombination(Qt::Key(key));
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    // Qt reads what it does not know as some key; a name is taken only
    // when it reads back as itself.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown
        || sequence.toString(QKeySequence::PortableText).compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return sequence[0];
}

// Writes to error only on failure, and error may be null.
std::optional<ItemStep> parseItemStep(const QString &text, QString *error)
{
    QString wordsError;
    const std::optional<QList<StepWord>> words = splitStepWords(text, &wordsError);
    if (!words) {
        if (error)
            *error = wordsError;
        return std::nullopt;
    }
    StepReader reader(*words);
    ItemStep step;
    QString verb;
    bool read = false;
    // Catches both a line without words and one that opens with a quoted word.
    if (!reader.bare(verb)) {
        reader.fail(QStringLiteral("expected a step: click, type, choose, press, wait, screenshot or close"));
    } else if (verb == QLatin1String("click")) {
        step.kind = ItemStep::Kind::Click;
        read = readClick(reader, step);
    } else if (verb == QLatin1String("type")) {
        step.kind = ItemStep::Kind::Type;
        read = reader.quoted("the text to type", step.text) && reader.expect("into")
            && reader.quoted("the field's label or name", step.target) && reader.end();
    } else if (verb == QLatin1String("choose")) {
        step.kind = ItemStep::Kind::Choose;
        // An empty target after this tells the driver to treat text as the name of a radio button
        // or check box rather than a list entry.
        read = reader.quoted("the option", step.text)
            && (!reader.take("in") || reader.quoted("the list's label or name", step.target)) && reader.end();
    } else if (verb == QLatin1String("press")) {
        step.kind = ItemStep::Kind::Press;
        read = reader.bare(step.key) || reader.fail(QStringLiteral("expected a key such as Enter, Escape or Tab"));
        // The key is checked while parsing, so a misspelt one is reported as a grammar error
        // before anything is sent to the window.
        if (read && !stepKey(step.key))
            read = reader.fail(QStringLiteral("%1 is not a key (Enter, Escape, Tab, Space, Ctrl+A, ...)").arg(step.key));
        read = read && reader.end();
    } else if (verb == QLatin1String("wait")) {
        step.kind = ItemStep::Kind::Wait;
        read = readWait(reader, step);
    } else if (verb == QLatin1String("screenshot")) {
        step.kind = ItemStep::Kind::Screenshot;
        read = reader.quoted("the picture's file name", step.text) && reader.end();
    } else if (verb == QLatin1String("close")) {
        step.kind = ItemStep::Kind::Close;
        read = reader.end();
    } else {
        reader.fail(QStringLiteral("unknown step %1 (click, type, choose, press, wait, screenshot, close)").arg(verb));
    }
    // Every branch that leaves read false has recorded its reason in the reader.
    if (!read) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return step;
}
