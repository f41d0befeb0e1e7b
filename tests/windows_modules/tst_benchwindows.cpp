// Windows modules seen from the bench window: the dialog while Wine makes
// its prefix.
#include "BenchTestSupport.h"
#include "WineHost.h"

#include <QLabel>
#include <QProgressDialog>
#include <QTest>

class TestBenchWindows : public QObject {
    Q_OBJECT

private slots:
    void prefixProgressDialog();
    void progressAfterTheWindowIsGone();
};

void TestBenchWindows::prefixProgressDialog()
{
    BenchWindow bench;
    bench.form->show();
    WinePrefixProgress progress;
    progress.prefix = QStringLiteral("/home/user/.local/share/itembench/wine");
    reportWinePrefixProgress(progress);
    auto *dialog = bench.child<QProgressDialog>("WinePrefixProgress");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->findChild<QLabel *>()->text().contains(progress.prefix));

    progress.stage = WinePrefixProgress::Stage::Running;
    progress.elapsedMs = 12500;
    reportWinePrefixProgress(progress);
    QCOMPARE(bench.child<QProgressDialog>("WinePrefixProgress"), dialog);
    QVERIFY(dialog->findChild<QLabel *>()->text().contains(QStringLiteral("Прошло 12 с")));

    progress.stage = WinePrefixProgress::Stage::Finished;
    reportWinePrefixProgress(progress);
    QVERIFY(!bench.child<QProgressDialog>("WinePrefixProgress"));

    // A failure closes it too; the run that needed Wine tells the reason.
    progress.stage = WinePrefixProgress::Stage::Started;
    reportWinePrefixProgress(progress);
    QVERIFY(bench.child<QProgressDialog>("WinePrefixProgress"));
    progress.stage = WinePrefixProgress::Stage::Failed;
    reportWinePrefixProgress(progress);
    QVERIFY(!bench.child<QProgressDialog>("WinePrefixProgress"));
}

void TestBenchWindows::progressAfterTheWindowIsGone()
{
    {
        BenchWindow bench;
        WinePrefixProgress progress;
        reportWinePrefixProgress(progress); // a dialog left open by the window's end
    }
    // The window's handler went with it: this reaches standard error, not a
    // destroyed window.
    WinePrefixProgress progress;
    progress.stage = WinePrefixProgress::Stage::Finished;
    reportWinePrefixProgress(progress);
}

QTEST_MAIN(TestBenchWindows)
#include "tst_benchwindows.moc"
