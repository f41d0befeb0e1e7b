// The item test file a recording writes, read back by a TOML parser: every
// text a module or a person can produce (quotes, apostrophes, line breaks,
// control characters, a lone surrogate) arrives as it was, or as U+FFFD
// where TOML cannot hold it; [inputs] holds what differs from the design
// values, with the run's names for them.
#include "RecordedTestFile.h"

#include <QTest>

#include <toml++/toml.h>

namespace {

QString stringAt(const toml::node_view<const toml::node> &node)
{
    return QString::fromStdString(node.value_or(std::string("<missing>")));
}

} // namespace

class TestRecordedTestFile : public QObject {
    Q_OBJECT

private slots:
    void textsReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("quotes of a step") << "click \"Волга\"" << "click \"Волга\"";
        QTest::newRow("apostrophe") << "type \"it's\" into \"Ответ\"" << "type \"it's\" into \"Ответ\"";
        QTest::newRow("backslash") << "GetMyEntAnswer = \"a\\\\b\"" << "GetMyEntAnswer = \"a\\\\b\"";
        QTest::newRow("line break and tab") << "строка\nвторая\tстрока" << "строка\nвторая\tстрока";
        QTest::newRow("control character") << QStringLiteral("a\u0001b\u007f") << QStringLiteral("a\u0001b\u007f");
        QTest::newRow("beyond the BMP") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QLatin1Char('x')
                                        << QString(QChar(QChar::ReplacementCharacter)) + QLatin1Char('x');
    }

    void textsReadBack()
    {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        RecordedCase recorded;
        recorded.module = QStringLiteral("libquiz.so");
        recorded.inputs.Text = text;
        recorded.name = text;
        recorded.steps = {text};
        recorded.expectations = {text};
        const std::string written = recordedTestFile(recorded).toStdString();
        try {
            const toml::table file = toml::parse(written);
            QCOMPARE(stringAt(file["inputs"]["text"]), readBack);
            const auto first = toml::node_view<const toml::node>(file["case"].as_array()->get(0));
            QCOMPARE(stringAt(first["name"]), readBack);
            QCOMPARE(stringAt(first["steps"][0]), readBack);
            QCOMPARE(stringAt(first["expect"][0]), readBack);
        } catch (const toml::parse_error &error) {
            QFAIL(qPrintable(QString::fromUtf8(error.what()) + u'\n' + QString::fromStdString(written)));
        }
    }

    // Only what differs from the design values, the text always, under
    // the names of run's options; a lesson start and a code page as given.
    void inputsThatDiffer()
    {
        RecordedCase recorded;
        recorded.module = QStringLiteral("sub/libquiz.so");
        recorded.inputs.SecondsTO = 30;
        recorded.inputs.iCurSecForTO = 0;
        recorded.inputs.TestImageFN = QStringLiteral("river.png");
        recorded.lessonStart = LessonStart{2026, 12, 18, 9, 5, 0, 7};
        recorded.codePage = "CP1251";
        const toml::table file = toml::parse(recordedTestFile(recorded).toStdString());
        const toml::table &inputs = *file["inputs"].as_table();
        QStringList keys;
        for (const auto &[key, value] : inputs)
            keys << QString::fromStdString(std::string(key.str()));
        keys.sort();
        QCOMPARE(keys, (QStringList{"code-page", "image", "lesson-seconds", "lesson-start", "seconds", "text"}));
        QCOMPARE(inputs["seconds"].value_or(-1), 30);
        QCOMPARE(inputs["lesson-seconds"].value_or(-1), 0);
        QCOMPARE(inputs["code-page"].value_or(-1), 1251);
        QCOMPARE(stringAt(inputs["lesson-start"]), QStringLiteral("2026-12-18T09:05:00.007"));
        QCOMPARE(stringAt(file["module"]), QStringLiteral("sub/libquiz.so"));
    }
};

QTEST_MAIN(TestRecordedTestFile)
#include "tst_recordedtestfile.moc"
