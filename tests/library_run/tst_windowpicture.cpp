// The bench window keeps the picture of the item window of its last
// library run: the log's context menu saves it through the file dialog
// seam, and offers nothing before a run or after one without a window.
#include "BenchTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTest>

namespace {

const QString kItemModulePlugin = QStringLiteral(ITEM_MODULE_PLUGIN_PATH);
const QString kEchoFixture = QStringLiteral(FIXTURE_PLUGIN_PATH);

LibraryRunOptions answeredRuns()
{
    LibraryRunOptions options;
    options.host.linuxHostProgram = QStringLiteral(ITEMBENCH_PATH);
    options.answer = IHP_ANSWER_OK;
    return options;
}

// The state of the menu item, as the menu would offer it now.
bool saveOffered(TFormMain &form)
{
    std::unique_ptr<QMenu> menu(form.createLogContextMenu());
    auto *action = menu->findChild<QAction *>(QStringLiteral("ActionSaveWindowPicture"));
    return action && action->text() == QStringLiteral("Сохранить снимок окна модуля…") && action->isEnabled();
}

struct FileDialogAnswer {
    std::optional<QString> answer;
    QList<BenchDialogs::FileDialogRequest> asked;

    explicit FileDialogAnswer(std::optional<QString> path)
        : answer(std::move(path))
    {
        BenchDialogs::setFileDialogHandler([this](const BenchDialogs::FileDialogRequest &request) {
            asked << request;
            return answer;
        });
    }
    ~FileDialogAnswer() { BenchDialogs::setFileDialogHandler(nullptr); }
};

} // namespace

class TestWindowPicture : public QObject {
    Q_OBJECT

private slots:
    void init() { TFormMain::setDefaultLibraryRunOptions(answeredRuns()); }
    void cleanup() { TFormMain::setDefaultLibraryRunOptions(LibraryRunOptions()); }

    void savedFromTheLogMenu();
    void cancelledDialogWritesNothing();
    void nothingToSaveWithoutAWindow();
};

void TestWindowPicture::savedFromTheLogMenu()
{
    BenchWindow bench;
    QVERIFY(!saveOffered(*bench.form));
    bench.form->fnMyDLLFN = kItemModulePlugin;
    bench.form->BFormFromDLLClick();
    QCOMPARE(logLines(*bench.form).size(), 16);
    QVERIFY(saveOffered(*bench.form));

    const QString path = bench.folder.filePath(QStringLiteral("окно модуля"));
    FileDialogAnswer dialog(path);
    std::unique_ptr<QMenu> menu(bench.form->createLogContextMenu());
    menu->findChild<QAction *>(QStringLiteral("ActionSaveWindowPicture"))->trigger();

    QCOMPARE(dialog.asked.size(), 1);
    QVERIFY(dialog.asked.first().save);
    QVERIFY2(dialog.asked.first().suggestedPath.endsWith(QStringLiteral("libitem_module-окно.png")),
             qPrintable(dialog.asked.first().suggestedPath));
    // A name without a suffix gets .png; the picture is the window's.
    const QImage saved(path + QStringLiteral(".png"));
    QCOMPARE(saved.size(), QSize(577, 270));
    QCOMPARE(saved, bench.form->lastWindowPicture().convertToFormat(saved.format()));
}

void TestWindowPicture::cancelledDialogWritesNothing()
{
    BenchWindow bench;
    bench.form->fnMyDLLFN = kItemModulePlugin;
    bench.form->BFormFromDLLClick();
    FileDialogAnswer dialog(std::nullopt);
    RecordedMessages messages;
    bench.form->SaveWindowPictureClick();
    QCOMPARE(dialog.asked.size(), 1);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(QDir(bench.folder.path()).entryList({QStringLiteral("*.png")}), QStringList());
}

void TestWindowPicture::nothingToSaveWithoutAWindow()
{
    // A picture of an earlier run is not passed off as this one's.
    BenchWindow bench;
    bench.form->fnMyDLLFN = kItemModulePlugin;
    bench.form->BFormFromDLLClick();
    QVERIFY(saveOffered(*bench.form));
    bench.form->fnMyDLLFN = kEchoFixture;
    bench.form->BFormFromDLLClick();
    QCOMPARE(logLines(*bench.form).size(), 32);
    QVERIFY(!saveOffered(*bench.form));
    FileDialogAnswer dialog(bench.folder.filePath(QStringLiteral("x.png")));
    bench.form->SaveWindowPictureClick();
    QVERIFY(dialog.asked.isEmpty());
}

QTEST_MAIN(TestWindowPicture)
#include "tst_windowpicture.moc"
