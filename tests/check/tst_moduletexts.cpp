// Whatever texts a module returns, the reports stay readable: JUnit files
// are well-formed XML 1.0 (as strict parsers read them), the HTML report
// and JSON are written, and `run` names a text that is not well-formed
// UTF-16 as `check`'s texts check does.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray transcript() const
    {
        return (QStringLiteral("exit %1\n").arg(exitCode) + out + QStringLiteral("--- stderr:\n") + err).toUtf8();
    }
};

Finished itembench(const QStringList &arguments, const QString &misbehave)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ITEMBENCH_FIXTURE_MISBEHAVE"), misbehave);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ITEMBENCH_PATH), arguments);
    Finished finished;
    if (!process.waitForStarted(10000) || !process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        finished.err = QStringLiteral("itembench did not finish");
        return finished;
    }
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Why the XML is not well-formed; empty when it is. xmllint, where it is
// installed, reads as CI systems' parsers do.
QString xmlProblem(const QString &path)
{
    QXmlStreamReader xml(fileBytes(path));
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return QString();
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), path});
    if (!lint.waitForFinished(30000) || lint.exitCode() != 0)
        return QString::fromUtf8(lint.readAllStandardError());
    return QString();
}

} // namespace

class TestModuleTexts : public QObject {
    Q_OBJECT

private slots:
    void reportsStayWellFormed_data();
    void reportsStayWellFormed();
};

void TestModuleTexts::reportsStayWellFormed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text"); // badtext: a lone surrogate; ctltext: control characters
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("finding"); // a line on standard error; empty: none looked for

    QTest::newRow("run: a lone surrogate")
        << "run" << "badtext" << 7
        << "itembench run: GetMyQuestion returned a text that is not well-formed UTF-16: a lone surrogate 0xd800 "
           "at unit 2";
    QTest::newRow("run: control characters") << "run" << "ctltext" << 0 << QString();
    QTest::newRow("check: a lone surrogate") << "check" << "badtext" << 1 << QString();
    QTest::newRow("check: control characters") << "check" << "ctltext" << 0 << QString();
}

void TestModuleTexts::reportsStayWellFormed()
{
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(int, exitCode);
    QFETCH(QString, finding);
    QTemporaryDir folder;
    const QString junit = folder.filePath(QStringLiteral("report.xml"));
    const QString report = folder.filePath(QStringLiteral("report"));
    QStringList arguments{command, QStringLiteral(FIXTURE_MISBEHAVING_PATH), "--junit", junit, "--format", "json"};
    if (command == QLatin1String("check"))
        arguments << "--only" << "texts" << "--report" << report;

    const Finished finished = itembench(arguments, text + QStringLiteral("@GetMyQuestion"));
    QVERIFY2(finished.exitCode == exitCode, finished.transcript());
    if (!finding.isEmpty())
        QVERIFY2(finished.err.contains(finding), finished.transcript());
    QVERIFY2(QFile::exists(junit), finished.transcript());
    const QString problem = xmlProblem(junit);
    QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral("\n") + QString::fromUtf8(fileBytes(junit))));
    // What XML cannot carry is shown by its code, in the one way every report uses.
    const QByteArray xml = fileBytes(junit);
    if (command == QLatin1String("run"))
        QVERIFY2(xml.contains(text == QLatin1String("badtext") ? "ab\\uD800cd" : "a\\u0001b\\u001Bc"), xml.constData());
    QJsonParseError error{};
    QJsonDocument::fromJson(finished.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, finished.transcript());
    if (command == QLatin1String("check"))
        QVERIFY(fileBytes(QDir(report).filePath(QStringLiteral("index.html"))).contains("</html>"));
}

QTEST_GUILESS_MAIN(TestModuleTexts)
#include "tst_moduletexts.moc"
