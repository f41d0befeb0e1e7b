/*
 * Drives the bench window: it gathers the input fields into run records, runs the built-in item or
 * the chosen library with them, and writes the report to the log. A library runs in this process
 * or, when isolated, in a host process; one such host is kept ready in warmHost_, handed to the
 * next run and then replaced. The chosen path lives in fnMyDLLFN, which the runs, the recording
 * and the warm host share, while LEFN only shows it. Settings are read at the end of construction
 * and written when the window closes.
 */
#include "FormMain.h"

#include "Anchors.h"
#include "AutoSizeLabels.h"
#include "Cancellation.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "EntryPointHints.h"
#include "HostFailureText.h"
#include "IsolatedRun.h"
#include "ItemTestRecording.h"
#include "LeftoverProcesses.h"
#include "ItemLibrary.h"
#include "ItemRun.h"
#include "ModuleFormat.h"
#include "RunInputBlocker.h"
#include "RunInputs.h"
#include "ScriptedAnswer.h"
#include "SettingsPath.h"
#include "WinePrefixDialog.h"
#include "ui_FormMain.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTextCursor>

#include <cstdio>
#include <exception>

namespace {

QFont tahoma11()
{
    // A size in pixels, unlike one in points, does not grow with the screen's DPI, so captions
    // keep to the designed sizes.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

void reportToStandardError(const QString &text)
{
    // The temporary byte array lives until the end of this statement, so the pointer is good for
    // the whole call.
    std::fprintf(stderr, "itembench: %s\n", text.toLocal8Bit().constData());
}

LibraryRunOptions &defaultLibraryRunOptions()
{
    // Built on first use and returned by reference, so setDefaultLibraryRunOptions writes to this
    // same object. A window copies it when constructed: set the defaults before making the window,
    // as runBench does.
    static LibraryRunOptions options;
    return options;
}

void reportNoFile(const QString &path)
{
    // An empty path means that no library was chosen, which is not worth a message.
    if (!path.isEmpty())
        reportToStandardError(QStringLiteral("нет файла библиотеки: %1").arg(path));
}

void reportLoadFailure(const QString &path, const QString &reason)
{
    reportToStandardError(QStringLiteral("не удалось загрузить библиотеку %1: %2").arg(path, reason));
}

// Why they are missing, as far as the library's exports tell.
QStringList missingEntryPointsHints(const QString &path, const QStringList &missing)
{
    // Works from the path alone, so the hints are also there after an isolated run, where this
    // process never loaded the library.
    const MissingEntryPointHints found = explainMissingEntryPoints(missing, exportedNamesOfFile(path));
    // With no exports at all there is one common cause, and a hint for each entry point would add
    // nothing.
    if (found.nothingExported)
        return {QStringLiteral("Библиотека не экспортирует ни одной функции: она собрана со скрытой видимостью, "
                               "а точки входа объявлены без ITEM_EXPORT из item_module_api.h.")};
    QStringList lines;
    for (const EntryPointHint &hint : found.hints) {
        switch (hint.kind) {
        case EntryPointHint::Kind::WithoutExternC:
            lines << QStringLiteral("%1 экспортирована под именем C++ %2: объявлена без extern \"C\"; "
                                    "подключите item_module_api.h.")
                         .arg(hint.entryPoint, hint.exportedName);
            break;
        // The closing advice depends on the parameters found: with an & among them it is to pass
        // the record by value, otherwise to declare the function as the header does.
        case EntryPointHint::Kind::OtherParameters:
            lines << QStringLiteral("%1 экспортирована под именем C++ %2: она принимает (%3), а не (%4), как "
                                    "объявлено в item_module_api.h, и потому стала перегрузкой C++; %5.")
                         .arg(hint.entryPoint, hint.exportedName, hint.parameters, hint.headerParameters,
                              hint.parameters.contains(QLatin1Char('&'))
                                  ? QStringLiteral("передавайте запись по значению")
                                  : QStringLiteral("объявите её, как в заголовке"));
            break;
        case EntryPointHint::Kind::NearMiss:
            lines << QStringLiteral("Библиотека экспортирует %1: может быть, имелось в виду %2?")
                         .arg(hint.exportedName, hint.entryPoint);
            break;
        case EntryPointHint::Kind::Decorated:
            lines << QStringLiteral("%1 экспортирована под украшенным именем %2: соберите с --kill-at "
                                    "(или через item_module_add_plugin).")
                         .arg(hint.entryPoint, hint.exportedName);
            break;
        }
    }
    return lines;
}

QString missingEntryPointsText(const QString &path, const QStringList &missing)
{
    // The first line names all missing entry points, joined as "A, B"; each hint follows on a line
    // of its own. Both ways of running a library use this text.
    QStringList text{QStringLiteral("В библиотеке %1 нет точек входа: %2. Модуль не запущен.")
                         .arg(path, missing.join(QStringLiteral(", ")))};
    return (text + missingEntryPointsHints(path, missing)).join(QLatin1Char('\n'));
}

// The item window's picture is taken as soon as it is drawn, before a
// tester has typed into it.
constexpr std::uint32_t kWindowPictureAfterMs = 0;

} // namespace

// The seed path and the notice stay empty, so FormCreate reads settingsPath itself and logs no
// notice.
TFormMain::TFormMain(const QString &settingsPath, QWidget *parent)
    : TFormMain(SettingsLocation{settingsPath, {}, {}}, parent)
{
}

TFormMain::TFormMain(const SettingsLocation &settings, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFormMain>())
    , settings_(settings)
    , libraryRun_(defaultLibraryRunOptions())
{
    ui->setupUi(this);
    setFont(tahoma11());
    autoSizeLabels(this);

    // Anchors of the design; the labels of labeled edits stay with their edits.
    setAnchors(ui->LEFN, kAnchorsLeftTopRight);
    // Without a left anchor the button keeps its width and moves with the right edge, while LEFN
    // beside it stretches.
    setAnchors(ui->BFormFromDLL, Anchors(Anchor::Top) | Anchor::Right);
    setAnchors(ui->GroupBox1, kAnchorsLeftTopRight);
    for (QLineEdit *edit : {ui->LEText, ui->LETestImageFN, ui->LETestSoundFN, ui->LETestMovieFN,
                            ui->LEMyScript})
        setAnchors(edit, kAnchorsLeftTopRight);
    setAnchors(ui->SESecondsTO, kAnchorsLeftTopRight);
    setAnchors(ui->MemoDebug, kAnchorsAll);

    // Each click runs under guarded, so an exception from a handler becomes a box over this window
    // and does not pass through Qt's signal code.
    connect(ui->Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(ui->BFormFromDLL, &QPushButton::clicked, this,
            [this] { guarded([this] { BFormFromDLLClick(); }); });
    connect(ui->SpeedButton1, &QToolButton::clicked, this,
            [this] { guarded([this] { SpeedButton1Click(); }); });
    // A text edit's mouse events go to its viewport, so a filter on MemoDebug itself would miss
    // the double click.
    ui->MemoDebug->viewport()->installEventFilter(this);
    ui->MemoDebug->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->MemoDebug, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = createLogContextMenu();
        // popup returns at once, so nothing here could delete the menu after use; it deletes
        // itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(ui->MemoDebug->viewport()->mapToGlobal(at));
    });
    winePrefixDialog_ = std::make_unique<WinePrefixDialog>(this);

    // Comes last because it fills the widgets set up above. Under guarded, an exception while
    // reading the settings gives an error box and still leaves a constructed window.
    guarded([this] { FormCreate(); });
}

// Defined here, where ui_FormMain.h makes Ui::TFormMain complete: the unique_ptr needs the full
// type to delete it.
TFormMain::~TFormMain() = default;

void TFormMain::setLibraryRunOptions(const LibraryRunOptions &options)
{
    libraryRun_ = options;
    // The waiting host was launched with the old options, so it must not serve a run under the new
    // ones. The next call of startWarmHost launches another.
    warmHost_.reset();
}

void TFormMain::setDefaultLibraryRunOptions(const LibraryRunOptions &options)
{
    defaultLibraryRunOptions() = options;
}

qint64 TFormMain::warmHostPid() const
{
    // A failed host counts as none, the same test by which startWarmHost decides to replace it; 0
    // means that no host is ready.
    return warmHost_ && !warmHost_->hasFailed() ? warmHost_->pid() : 0;
}

void TFormMain::FormCreate()
{
    ui->DTPStartLesson->setValue(itemdt::Now());
    // The seed is only read: what could not be read of it is not at stake.
    const bool fromSeed = !settings_.seedPath.isEmpty() && !somethingAt(settings_.path);
    // The seed is used only while nothing lies at the window's own settings path. closeEvent
    // writes to that path and never to the seed, so after the first save the seed is no longer
    // read.
    const bool loaded = LoadMyParam(fromSeed ? settings_.seedPath : settings_.path);
    // The flag alone does not prevent saving: closeEvent also checks that something lies at the
    // path, so a first start with no file there can still create one.
    settingsUnreadableAtStart_ = !loaded && !fromSeed;
    ui->LEFN->setText(fnMyDLLFN);
    // Logged after loading, so that nothing done while the settings are read can come between the
    // notice and the log's later lines.
    if (!settings_.notice.isEmpty())
        addLogLine(settings_.notice);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // A file that could not be read holds settings this window never saw;
    // its values written over them would lose them for good.
    if (settingsUnreadableAtStart_ && somethingAt(settings_.path))
        BenchDialogs::showMessage(this, settingsNotSavedMessage(settings_.path));
    else
        SaveMyParam(settings_.path);
    // The window closes whatever became of the settings.
    event->accept();
}

void TFormMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (painted_)
        return;
    // Set before the timer is started, so that later repaints do not schedule a second launch.
    painted_ = true;
    // A host for the module the settings name, started once the window is
    // on screen so that the window does not wait for it; not where Wine's
    // environment would first have to be made (a minute, with a dialog):
    // that waits for the first run.
    QTimer::singleShot(0, this, [this] {
        // The path is read when the timer fires, not when the window was painted. A file of no
        // known kind gives no value, and no host is started.
        const std::optional<HostKind> kind = hostKindOfFile(fnMyDLLFN, nullptr);
        if (kind && hostStartsWithoutPreparation(*kind))
            startWarmHost();
    });
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->MemoDebug->viewport() && event->type() == QEvent::MouseButtonDblClick)
        guarded([this] { MemoDebugDblClick(); });
    // The event is not swallowed: after the log is cleared the memo still gets its double click.
    return QWidget::eventFilter(watched, event);
}

// Runs a handler and ends any exception here, with the box placed over this window.
// BenchApplication::notify would catch only what escapes during event delivery, and FormCreate
// runs before the message loop starts.
void TFormMain::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        BenchDialogs::showError(this, QString::fromUtf8(error.what()));
    } catch (...) {
        BenchDialogs::showError(this, QStringLiteral("Неизвестная ошибка"));
    }
}

void TFormMain::addLogLine(const QString &line)
{
    // Every line ends with a line break, so an empty line is a line too and
    // the next one starts below it.
    QPlainTextEdit *memo = ui->MemoDebug;
    // A cursor of its own writes at the end of the text, wherever the memo's cursor or selection
    // is.
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    const QString text = memo->toPlainText();
    // Text left without a final line break is closed first: "abc" and then the line "x" give
    // "abc\nx\n", not "abcx\n".
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(line + QLatin1Char('\n'));
}

void TFormMain::MemoDebugDblClick()
{
    ui->MemoDebug->clear();
}

// Builds a new menu on each call, and the caller has to delete it. Whether the two added actions
// are enabled is settled here, from the last picture and the chosen path, so a menu kept for later
// would show an old state.
QMenu *TFormMain::createLogContextMenu()
{
    QMenu *menu = ui->MemoDebug->createStandardContextMenu();
    menu->addSeparator();
    QAction *save = menu->addAction(QStringLiteral("Сохранить снимок окна модуля…"));
    save->setObjectName(QStringLiteral("ActionSaveWindowPicture"));
    save->setEnabled(!lastWindowPicture_.isNull());
    connect(save, &QAction::triggered, this, [this] { guarded([this] { SaveWindowPictureClick(); }); });
    QAction *record = menu->addAction(QStringLiteral("Записать тест…"));
    record->setObjectName(QStringLiteral("ActionRecordTest"));
    record->setEnabled(isLibraryFile(fnMyDLLFN));
    connect(record, &QAction::triggered, this, [this] { guarded([this] { RecordTestClick(); }); });
    return menu;
}

void TFormMain::SaveWindowPictureClick()
{
    if (lastWindowPicture_.isNull())
        return;
    // The suggestion drops only the last suffix: /lib/item.v2.so gives item.v2-окно.png in the
    // home folder.
    const QString suggested = QDir(QDir::homePath())
                                  .filePath(QFileInfo(fnMyDLLFN).completeBaseName() + QStringLiteral("-окно.png"));
    const std::optional<QString> chosen =
        BenchDialogs::getSaveFileName(this, {QStringLiteral("PNG (*.png)")}, suggested);
    if (!chosen)
        return;
    QString path = *chosen;
    // Only a name without a suffix gets one: "shot" becomes "shot.png", while "shot.jpg" keeps its
    // name although the content is PNG.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the way
    // leaves an existing picture as it was. The order matters: each step runs only if the one
    // before succeeded.
    if (!file.open(QIODevice::WriteOnly) || !lastWindowPicture_.save(&file, "PNG") || !file.commit())
        BenchDialogs::showError(this, QStringLiteral("Не удалось сохранить снимок окна модуля в %1: %2")
                                          .arg(path, file.errorString()));
}

void TFormMain::RecordTestClick()
{
    // The file may have gone since the menu was built, so it is checked again.
    if (!isLibraryFile(fnMyDLLFN)) {
        reportNoFile(fnMyDLLFN);
        return;
    }
    // The recording's host is itembench, as the runs' is.
    const QString program = libraryRun_.host.linuxHostProgram.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                         : libraryRun_.host.linuxHostProgram;
    // The recording starts from the same inputs a run would use, read from the fields at this
    // moment.
    recordItemTest(window(), program, runInputs(), [this](const QString &line) { addLogLine(line); });
}

RunInputs TFormMain::runInputs() const
{
    RunInputs inputs;
    // The path comes from the member, not from LEFN, whose text may have been edited without
    // choosing a library.
    inputs.fnMyDLLFN = fnMyDLLFN;
    inputs.ID = ui->SpinEdit1->readValue();
    inputs.MyTestType = ui->SpinEdit2->readValue();
    inputs.Text = ui->LEText->text();
    inputs.TestImageFN = ui->LETestImageFN->text();
    inputs.TestSoundFN = ui->LETestSoundFN->text();
    inputs.TestMovieFN = ui->LETestMovieFN->text();
    inputs.AnswersType = ui->SEAnswersType->readValue();
    inputs.WeightTest = ui->SEWeightTest->readValue();
    inputs.SecondsTO = ui->SESecondsTO->readValue();
    inputs.MyScript = ui->LEMyScript->text();
    inputs.iCurSecForTO = ui->SEiCurSecForTO->readValue();
    inputs.myLessonType = ui->CBmyLessonType->currentIndex();
    return inputs;
}

void TFormMain::showInputs(const RunInputs &inputs)
{
    ui->SpinEdit1->setValue(inputs.ID);
    ui->SpinEdit2->setValue(inputs.MyTestType);
    ui->LEText->setText(inputs.Text);
    ui->LETestImageFN->setText(inputs.TestImageFN);
    ui->LETestSoundFN->setText(inputs.TestSoundFN);
    ui->LETestMovieFN->setText(inputs.TestMovieFN);
    ui->SEAnswersType->setValue(inputs.AnswersType);
    ui->SEWeightTest->setValue(inputs.WeightTest);
    ui->SESecondsTO->setValue(inputs.SecondsTO);
    ui->LEMyScript->setText(inputs.MyScript);
    ui->SEiCurSecForTO->setValue(inputs.iCurSecForTO);
}

void TFormMain::gatherInputs(RunRecords &run)
{
    const RunInputs inputs = runInputs();
    run.r = testRecordOf(inputs);
    // rpch is made from r, so r has to be filled first.
    TRecTestToTRecTestPChar(run.r, run.rpch);

    // A run starts now: the picker is set to the current time before it is read, which replaces a
    // time entered by hand. It hands back the exact value it was given, not the whole seconds it
    // shows.
    ui->DTPStartLesson->setValue(itemdt::Now());
    run.sr = startRecordOf(inputs, ui->DTPStartLesson->value());
}

void TFormMain::Button1Click()
{
    RunRecords run;
    gatherInputs(run);
    // The built-in item always runs in this process, whatever libraryRun_ says, and reports to the
    // same log as a library.
    runItem(builtInEntryPoints(), run, [this](const QString &line) { addLogLine(line); });
}

void TFormMain::BFormFromDLLClick()
{
    RunRecords run;
    // Done before the path is checked, so the picker moves to the current time even when there is
    // no library to run.
    gatherInputs(run);

    // Only the chosen path counts, never what was typed into LEFN.
    const QString path = fnMyDLLFN;
    if (!isLibraryFile(path)) {
        reportNoFile(path);
        return;
    }
    if (libraryRun_.isolated)
        runLibraryIsolated(path, run);
    else
        runLibraryInProcess(path, run);
}

void TFormMain::runLibraryInProcess(const QString &path, const RunRecords &run)
{
    // Declared first and so destroyed last: the entry points and the window watch are gone before
    // the library is released. An exception from the run is rethrown to guarded, which reads its
    // text after this function has been left; that is why the library then stays loaded.
    ItemLibrary library;
    if (!library.load(path)) {
        reportLoadFailure(path, library.errorString());
        return;
    }

    ItemEntryPoints dll;
    const QStringList missing = library.resolve(dll);
    if (!missing.isEmpty()) {
        // None of the entry points is called; the library is released below.
        BenchDialogs::showMessage(this, missingEntryPointsText(path, missing));
        return;
    }

    // Cleared before the run, so that a run without a picture does not leave the previous module's
    // window to be saved under this module's name.
    lastWindowPicture_ = QImage();
    ItemWindowWatch::Callbacks callbacks;
    callbacks.picture = [this](const QImage &picture) { lastWindowPicture_ = picture; };
    // Must exist before runItem, which returns only when the item is done; the picture arrives
    // through the callback in the meantime.
    ItemWindowWatch watch(IHP_ANSWER_PERSON, 0, 0, std::move(callbacks));
    watch.takePicture(kWindowPictureAfterMs);
    try {
        runItem(dll, run, [this](const QString &line) { addLogLine(line); });
    } catch (...) {
        // What the library raised may still refer to its code and data.
        library.keepLoaded();
        throw;
    }
}

HostOptions TFormMain::hostOptions()
{
    // Works on a copy, so the question added below does not get into libraryRun_. The question
    // captures this window, so a host holding it must not outlive the window; it reads the path
    // when asked. Closing the box counts as no, which means to go on waiting.
    HostOptions options = libraryRun_.host;
    options.endWhenNotResponding = [this](int call) {
        return BenchDialogs::ask(this, notRespondingQuestion(fnMyDLLFN, call), QStringLiteral("Завершить"),
                                 QStringLiteral("Ждать"));
    };
    return options;
}

void TFormMain::runLibraryIsolated(const QString &path, const RunRecords &run)
{
    // Copies all that the host needs into the request, runs it with this window's input blocked,
    // and then reports by the outcome's status. The cases of the switch break rather than return,
    // so leftovers are reported and a new warm host is started after failures too.
    IsolatedRunRequest request;
    request.libraryPath = path;
    request.start = run.sr;
    request.item = showModalArgsOf(run.rpch.rec);
    // How the item gets answered is part of the window's run options; runLibraryInProcess does not
    // use these two values.
    request.item.answer = libraryRun_.answer;
    request.item.answerAfterMs = libraryRun_.answerAfterMs;
    // The item window is placed as a modal child of this window would be;
    // only a platform with foreign windows can do that across processes.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        request.item.parentWindowId = window()->winId();
    request.host = hostOptions();
    request.item.pictureAfterMs = kWindowPictureAfterMs;
    // Only a completed run fills this again, so after any other outcome the menu's picture action
    // stays disabled.
    lastWindowPicture_ = QImage();

    // What the module starts comes back to this process once its host is
    // gone, even from a session of its own, to be ended and named after the
    // run, as the command line does; its host's process group alone would
    // outlive the host.
    adoptOrphans();
    IsolatedRunOutcome outcome;
    {
        // As under a modal window: no input, but repainting goes on.
        RunInputBlocker blocker(window());
        // The warm host is given up to this run, so startWarmHost at the end has to provide the
        // one for the next. The inner block lifts the input blocker before any message box below
        // is opened.
        outcome = runIsolated(request, std::move(warmHost_));
    }

    using Status = IsolatedRunOutcome::Status;
    // Whoever chose to end a module that stopped responding knows; a run
    // ended because the bench is closing needs no word either.
    const bool failureTold = outcome.status == Status::HostFailed
        && outcome.failure.kind != HostFailure::Kind::NotResponding
        && outcome.failure.kind != HostFailure::Kind::Cancelled;
    // What the module left running is told with the failure, else in the log.
    const QString leftovers = outcome.leftovers.isEmpty() ? QString() : leftoverProcessesText(outcome.leftovers);
    switch (outcome.status) {
    case Status::Completed:
        lastWindowPicture_ = outcome.windowPicture;
        // Written only from a completed outcome; a failed run puts no report in the log, as the
        // text of the failure box says.
        writeRunReport(outcome.mmodres, outcome.values, [this](const QString &line) { addLogLine(line); });
        break;
    case Status::NoFile:
        reportNoFile(path);
        break;
    case Status::LoadFailed:
        reportLoadFailure(path, outcome.reason);
        break;
    case Status::MissingEntryPoints:
        BenchDialogs::showMessage(this, missingEntryPointsText(path, outcome.missingEntryPoints));
        break;
    case Status::StepsUnsupported: // the window gives no steps
        break;
    case Status::HostFailed:
        if (failureTold)
            BenchDialogs::showError(this,
                                    hostFailureText(path, outcome.failure)
                                        + (leftovers.isEmpty() ? QString() : QLatin1Char('\n') + leftovers)
                                        + QStringLiteral("\nЖурнал и поля ввода не изменены."),
                                    hostCrashDetails(outcome.failure));
        break;
    }
    // Covers the outcomes without a failure box, including a host ended on request. After a
    // completed run this line comes below the report.
    if (!failureTold && !leftovers.isEmpty())
        addLogLine(leftovers);
    startWarmHost();
}

void TFormMain::startWarmHost()
{
    // Nothing is launched for runs inside the bench, once termination was requested, or without a
    // library file; a host already there is left as it is.
    if (!libraryRun_.isolated || Cancellation::isRequested() || !isLibraryFile(fnMyDLLFN))
        return;
    const std::optional<HostKind> kind = hostKindOfFile(fnMyDLLFN, nullptr);
    if (!kind)
        return;
    // A host is launched for a kind, not for a library, so choosing another library of the same
    // kind keeps the waiting one. One of another kind, or one that has failed, is replaced.
    if (warmHost_ && warmHost_->kind() == *kind && !warmHost_->hasFailed())
        return;
    HostOptions options = hostOptions();
    // Set on the local copy, so it holds for warm hosts only and not for the options a run passes
    // in its request.
    options.prepareFirstWindow = true;
    warmHost_ = ItemHostSession::launch(*kind, options);
}

void TFormMain::SpeedButton1Click()
{
    // The pattern *.so.* also finds versioned names such as libitem.so.1. The string is kept in a
    // variable because the preselected filter must equal an entry of the list.
    const QString soFilter = QStringLiteral("*.so (*.so *.so.*)");
    const QStringList filters = {QStringLiteral("*.dll (*.dll)"), QStringLiteral("*.* (*)"), soFilter};
    const std::optional<QString> chosen = BenchDialogs::getOpenFileName(this, filters, soFilter);
    if (!chosen)
        return;
    // Reached only with a chosen file: cancelling keeps the old path and its warm host. The path
    // is set before startWarmHost, which reads it to find the kind of host.
    fnMyDLLFN = *chosen;
    ui->LEFN->setText(fnMyDLLFN);
    startWarmHost();
}
