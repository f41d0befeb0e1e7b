#pragma once

#include "LibraryRunOptions.h"
#include "SettingsPath.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ItemHostSession;
class QMenu;
class WinePrefixDialog;
struct ItemEntryPoints;
struct RunInputs;
struct RunRecords;
namespace Ui {
class TFormMain;
}

// The bench's main window: the inputs of one test item and one lesson start,
// the in-built run ("Форма из приложения"), the run of a library chosen on
// disk ("Форма из DLL"), and the log of run reports. Its inputs and the
// chosen library survive a restart through the settings file.
class TFormMain : public QWidget {
    Q_OBJECT

public:
    // settingsPath: the settings file read now and written on close.
    explicit TFormMain(const QString &settingsPath, QWidget *parent = nullptr);
    explicit TFormMain(const SettingsLocation &settings, QWidget *parent = nullptr);
    ~TFormMain() override;

    QString settingsPath() const { return settings_.path; }
    // The library that "Форма из DLL" runs.
    QString fnMyDLLFN;

    // The handlers, callable from tests as from the window.
    void Button1Click();
    void BFormFromDLLClick();
    void SpeedButton1Click();
    void MemoDebugDblClick();
    // "Сохранить снимок окна модуля…": saves the picture of the item window
    // of the last library run, asking where.
    void SaveWindowPictureClick();
    // "Записать тест…": a person answers the chosen library's item with
    // these inputs, and what they did is saved as an item test, asking where.
    void RecordTestClick();

    // The log's context menu: its own items and the bench's.
    QMenu *createLogContextMenu();
    // The picture of the item window of the last library run; null before one.
    QImage lastWindowPicture() const { return lastWindowPicture_; }

    // Settings file: controls and fnMyDLLFN from and to the file fn. A
    // failure is shown in a message box; the return value says whether the
    // file was read or written.
    bool LoadMyParam(const QString &fn);
    bool SaveMyParam(const QString &fn);

    // The inputs as the controls hold them now, with fnMyDLLFN.
    RunInputs runInputs() const;

    // Gathers the records of one run from the inputs and sets the lesson
    // start picker to now.
    void gatherInputs(RunRecords &run);

    // Appends one line to the log box.
    void addLogLine(const QString &line);

    // How "Форма из DLL" runs a library. The default for windows created
    // from now on is set before the first one (itembench --in-process, tests).
    void setLibraryRunOptions(const LibraryRunOptions &options);
    static void setDefaultLibraryRunOptions(const LibraryRunOptions &options);
    // The item host started ahead for the next run, 0 when there is none.
    qint64 warmHostPid() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    // Puts the kept inputs into their controls; the lesson type stays.
    void showInputs(const RunInputs &inputs);
    // Runs handler; an error it raises ends it and is shown in an error box.
    void guarded(const std::function<void()> &handler);

    void runLibraryInProcess(const QString &path, const RunRecords &run);
    void runLibraryIsolated(const QString &path, const RunRecords &run);
    // Starts an item host for the chosen library ahead of its next run, so
    // that its toolkit is up by the time of the click.
    void startWarmHost();
    HostOptions hostOptions();

    std::unique_ptr<Ui::TFormMain> ui;
    SettingsLocation settings_;
    // A settings file was at settings_.path at creation but could not be read.
    bool settingsUnreadableAtStart_ = false;
    LibraryRunOptions libraryRun_;
    std::unique_ptr<ItemHostSession> warmHost_;
    bool painted_ = false;
    // Wine's first-use preparation, shown over this window.
    std::unique_ptr<WinePrefixDialog> winePrefixDialog_;
    QImage lastWindowPicture_;
};
