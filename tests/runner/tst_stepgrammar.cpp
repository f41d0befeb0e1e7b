// The grammar of steps, one table (step_texts.tsv) for both readings: the
// C++ one of the Linux host and the parent, and the C one of the Windows
// hosts. A step that means one thing on Linux and another on Windows, or
// is refused with other words, fails here.
#include "ItemStep.h"

extern "C" {
#include "step_text.h"
}

#include <QFile>
#include <QTest>

namespace {

// The switch has no default label, so a compiler that checks enum switches can point out a kind
// left without a word.
QString kindName(ItemStep::Kind kind)
{
    switch (kind) {
    case ItemStep::Kind::Click: return QStringLiteral("click");
    case ItemStep::Kind::Type: return QStringLiteral("type");
    case ItemStep::Kind::Choose: return QStringLiteral("choose");
    case ItemStep::Kind::Press: return QStringLiteral("press");
    case ItemStep::Kind::Wait: return QStringLiteral("wait");
    case ItemStep::Kind::Screenshot: return QStringLiteral("screenshot");
    case ItemStep::Kind::Close: return QStringLiteral("close");
    }
    // Reached only by a value that is none of the enumerators above.
    return QString();
}

QString cKindName(StepKind kind)
{
    // The C kind serves as an index here, so this list has to stand in the order of StepKind's
    // values, counted from zero. A kind added to the C enum needs its place here too.
    const ItemStep::Kind kinds[] = {ItemStep::Kind::Click, ItemStep::Kind::Type,  ItemStep::Kind::Choose,
                                    ItemStep::Kind::Press, ItemStep::Kind::Wait, ItemStep::Kind::Screenshot,
                                    ItemStep::Kind::Close};
    return kindName(kinds[kind]);
}

// Takes exactly count units, so no terminating zero is needed, and copies them, so the result
// outlives step_text_free.
QString text(const StepUnits &units)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(units.units), qsizetype(units.count));
}

// A reading as the table writes it: kind, target, text or key, until
// enabled, wait ms, at; or error and the error.
QStringList cppReading(const QString &line)
{
    QString error;
    const std::optional<ItemStep> step = parseItemStep(line, &error);
    if (!step)
        return {QStringLiteral("error"), error};
    // Six columns for a step, two for an error. A step without a point ends in an empty column; a
    // point at x 3, y 4 reads "3,4".
    return {kindName(step->kind),
            step->target,
            step->kind == ItemStep::Kind::Press ? step->key : step->text,
            QString::number(int(step->untilEnabled)),
            QString::number(step->waitMs),
            step->at ? QStringLiteral("%1,%2").arg(step->at->x()).arg(step->at->y()) : QString()};
}

QStringList cReading(const QString &line)
{
    ParsedStep step;
    // The length is passed along, so the parser gets the units without QString's terminating zero.
    const int read = step_text_parse(reinterpret_cast<const uint16_t *>(line.utf16()), size_t(line.size()), &step);
    QStringList reading;
    if (!read)
        reading = {QStringLiteral("error"), text(step.error)};
    else
        reading = {cKindName(step.kind),
                   text(step.target),
                   text(step.kind == STEP_PRESS ? step.key : step.text),
                   QString::number(step.untilEnabled),
                   QString::number(step.waitMs),
                   step.hasPoint ? QStringLiteral("%1,%2").arg(step.x).arg(step.y) : QString()};
    // Freed after a refused line as well, and only once the reading holds its own copies of the
    // texts.
    step_text_free(&step);
    return reading;
}

} // namespace

// The table's rows go through both parsers, and each reading is flattened to the same list of
// strings, so one expected list serves both. The virtual keys are checked apart, since only the C
// reading has them.
class TestStepGrammar : public QObject {
    Q_OBJECT

private slots:
    void bothReadingsAgreeWithTheTable_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");
        QFile table(QStringLiteral(STEP_TEXTS_PATH));
        QVERIFY2(table.open(QIODevice::ReadOnly), qPrintable(table.fileName()));
        int number = 0;
        while (!table.atEnd()) {
            ++number;
            QString row = QString::fromUtf8(table.readLine());
            // Only the line feed goes; the table needs plain LF ends, as a carriage return would
            // stay in the last column.
            if (row.endsWith(u'\n'))
                row.chop(1);
            if (row.isEmpty() || row.startsWith(u'#'))
                continue;
            // Empty columns survive the split: "a", tab, "b", tab gives the step line "a" and the
            // expected list "b", "". A row must therefore carry all its tabs.
            QStringList columns = row.split(u'\t');
            const QString line = columns.takeFirst();
            QTest::addRow("line %d: %s", number, qPrintable(line)) << line << columns;
        }
    }

    void bothReadingsAgreeWithTheTable()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        // A mismatch returns at once, so the C reading is compared only where the C++ one already
        // fits.
        QCOMPARE(cppReading(line), expected);
        QCOMPARE(cReading(line), expected);
    }

    // The keys a Windows host presses, as virtual keys with their modifiers.
    void cKeysAreVirtualKeys_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<uint>("virtualKey");
        QTest::addColumn<uint>("modifiers");
        QTest::newRow("enter") << "press Enter" << 0x0Du << 0u;
        QTest::newRow("return") << "press Return" << 0x0Du << 0u;
        QTest::newRow("escape, any case") << "press escape" << 0x1Bu << 0u;
        // A letter's virtual key is the code of its capital, so the small a is expected as 'A'
        // with no Shift added.
        QTest::newRow("letter") << "press Ctrl+a" << uint('A') << uint(STEP_KEY_CTRL);
        // Function keys count up from 0x70 for F1, so F12 is 0x70 + 11 = 0x7B. The modifiers are
        // flags joined into one number.
        QTest::newRow("two modifiers") << "press Shift+Alt+F12" << 0x7Bu << uint(STEP_KEY_SHIFT | STEP_KEY_ALT);
        QTest::newRow("page down") << "press PgDown" << 0x22u << 0u;
    }

    void cKeysAreVirtualKeys()
    {
        QFETCH(QString, line);
        QFETCH(uint, virtualKey);
        QFETCH(uint, modifiers);
        ParsedStep step;
        QVERIFY(step_text_parse(reinterpret_cast<const uint16_t *>(line.utf16()), size_t(line.size()), &step));
        QCOMPARE(step.virtualKey, virtualKey);
        QCOMPARE(step.modifiers, modifiers);
        step_text_free(&step);
    }
};

QTEST_MAIN(TestStepGrammar)
#include "tst_stepgrammar.moc"
