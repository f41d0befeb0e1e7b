// The module built as a plug-in (libitem_module.so), loaded with dlopen
// beside the copy built into this test: driven through its ten exported
// names, independent of the built-in copy, and fully unloaded by dlclose.
#include "ModalRun.h"
#include "ModuleState.h"
#include "item_module_api.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <type_traits>

#include <dlfcn.h>

namespace {

const char *const kPluginPath = ITEM_MODULE_PLUGIN_PATH;

QString text(const ItemChar16 *chars)
{
    return chars ? QString::fromUtf16(chars) : QStringLiteral("<null>");
}

TMyStartRecord startNow(int limit, int lessonType)
{
    const QDateTime now = QDateTime::currentDateTime();
    return TMyStartRecord{limit, lessonType, now.date().year(), now.date().month(), now.date().day(),
                          now.time().hour(), now.time().minute(), now.time().second(),
                          now.time().msec()};
}

// The plug-in's entry points, resolved by name.
struct Plugin {
    void *handle = nullptr;
    PrepareStartTFn PrepareStartT = nullptr;
    PrepareAndShowModalFn PrepareAndShowModal = nullptr;
    ItemIntFn DestroyMyDLGForm = nullptr;
    ItemTextFn GetMyQuestion = nullptr;
    ItemIntFn GetMyResult = nullptr;
    ItemTextFn GetMyScriptForReturn = nullptr;
    ItemTextFn GetMyEntAnswer = nullptr;
    ItemTextFn GetMyCorrectAnswer = nullptr;
    ItemIntFn GetMyReturnIntValue1 = nullptr;
    ItemIntFn GetMyReturnIntValue2 = nullptr;

    // Empty on success, else what went wrong.
    QString load()
    {
        handle = dlopen(kPluginPath, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return QString::fromLocal8Bit(dlerror());
        QString missing;
        auto resolve = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            if (!fn)
                missing += QLatin1String(name) + QLatin1Char(' ');
        };
        resolve(PrepareStartT, "PrepareStartT");
        resolve(PrepareAndShowModal, "PrepareAndShowModal");
        resolve(DestroyMyDLGForm, "DestroyMyDLGForm");
        resolve(GetMyQuestion, "GetMyQuestion");
        resolve(GetMyResult, "GetMyResult");
        resolve(GetMyScriptForReturn, "GetMyScriptForReturn");
        resolve(GetMyEntAnswer, "GetMyEntAnswer");
        resolve(GetMyCorrectAnswer, "GetMyCorrectAnswer");
        resolve(GetMyReturnIntValue1, "GetMyReturnIntValue1");
        resolve(GetMyReturnIntValue2, "GetMyReturnIntValue2");
        return missing.isEmpty() ? QString() : QStringLiteral("not exported: ") + missing;
    }

    // Empty on success.
    QString unload()
    {
        void *h = handle;
        *this = Plugin();
        if (h && dlclose(h) != 0)
            return QString::fromLocal8Bit(dlerror());
        return QString();
    }

    bool stillMapped() const
    {
        void *h = dlopen(kPluginPath, RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h); // drop the reference NOLOAD took
        return h != nullptr;
    }
};

// How a shown item window looked and how it was ended.
struct WindowRun {
    int result = 0;
    bool leaveEnabled = false;
    bool timeOutShown = false;
};

// Shows an item through show and ends it with the named button.
template <typename Show>
WindowRun runItem(const char *button, Show show)
{
    WindowRun run;
    run.result = runModal(
        [&](QWidget *window) {
            auto *out = window->findChild<QPushButton *>(QStringLiteral("BBOut"));
            auto *panel = window->findChild<QWidget *>(QStringLiteral("PanelTimeOut"));
            QVERIFY(out && panel);
            run.leaveEnabled = out->isEnabled();
            run.timeOutShown = panel->isVisible();
            QVERIFY(clickButton(window, button));
        },
        show);
    return run;
}

} // namespace

class TestItemPlugin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resolvesTheTenEntryPoints();
    void stateIsIndependentOfTheBuiltInCopy();
    void invalidDateReturnsNonZero();
    void unloadsAndReloadsFresh();
    void unloadsWithWindowLeftBehind();

private:
    Plugin plugin_;
};

void TestItemPlugin::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QString::fromLocal8Bit(kPluginPath)), kPluginPath);
    QVERIFY(!plugin_.stillMapped());
}

void TestItemPlugin::cleanup()
{
    if (plugin_.handle)
        plugin_.DestroyMyDLGForm();
    plugin_.unload();
    DestroyMyDLGForm();
}

void TestItemPlugin::resolvesTheTenEntryPoints()
{
    const QString error = plugin_.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The plug-in's own code, not the copy built into this test.
    QVERIFY(plugin_.PrepareStartT != &PrepareStartT);
    QVERIFY(plugin_.GetMyQuestion != &GetMyQuestion);

    QCOMPARE(text(plugin_.GetMyQuestion()), QString());
    QCOMPARE(text(plugin_.GetMyScriptForReturn()), QString());
    QCOMPARE(text(plugin_.GetMyEntAnswer()), QString());
    QCOMPARE(text(plugin_.GetMyCorrectAnswer()), QString());
    QCOMPARE(plugin_.GetMyReturnIntValue1(), 0);
    QCOMPARE(plugin_.GetMyReturnIntValue2(), 0);
    QCOMPARE(plugin_.GetMyResult(), 0);
}

void TestItemPlugin::stateIsIndependentOfTheBuiltInCopy()
{
    const QString error = plugin_.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // A survey in the plug-in, training in the built-in copy; whichever
    // were shared, one window would show the other's lesson.
    QCOMPARE(plugin_.PrepareStartT(startNow(0, 2)), 0);
    QCOMPARE(PrepareStartT(startNow(0, 0)), 0);
    itemModuleState().MyQuestion = QStringLiteral("built-in copy");

    TRecTestPChar rec{};
    rec.Text = u"Вопрос";
    const WindowRun inPlugin = runItem("BBCancel", [&] { return plugin_.PrepareAndShowModal(rec); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(inPlugin.result, int(ITEM_RESULT_DONT_KNOW));
    QVERIFY(!inPlugin.leaveEnabled);
    // The plug-in cleared its own values only.
    QCOMPARE(text(GetMyQuestion()), QStringLiteral("built-in copy"));
    QCOMPARE(text(plugin_.GetMyQuestion()), QString());

    const WindowRun builtIn = runItem("BBOut", [&] { return PrepareAndShowModal(rec); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(builtIn.result, int(ITEM_RESULT_LEAVE_TEST));
    QVERIFY(builtIn.leaveEnabled);

    // Freeing one copy's window leaves the other's.
    QVERIFY(itemModuleState().FormFromDLL);
    QCOMPARE(plugin_.DestroyMyDLGForm(), 0);
    QVERIFY(itemModuleState().FormFromDLL);
}

void TestItemPlugin::invalidDateReturnsNonZero()
{
    const QString error = plugin_.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(plugin_.PrepareStartT(startNow(0, 0)), 0);

    TMyStartRecord invalid = startNow(0, 3);
    invalid.idtSLMonth = 13;
    std::int32_t returned = 0;
    try {
        returned = plugin_.PrepareStartT(invalid);
    } catch (...) {
        QFAIL("an exception crossed the plug-in's C boundary");
    }
    QVERIFY(returned != 0);

    // The lesson type was stored all the same.
    TRecTestPChar rec{};
    const WindowRun run = runItem("BBOk", [&] { return plugin_.PrepareAndShowModal(rec); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result, int(ITEM_RESULT_DONE));
    QVERIFY(!run.leaveEnabled);
}

void TestItemPlugin::unloadsAndReloadsFresh()
{
    QString error = plugin_.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // A lesson with an hour's limit, a survey: the time-out panel shows,
    // "Выйти из теста" is disabled.
    QCOMPARE(plugin_.PrepareStartT(startNow(3600, 2)), 0);
    TRecTestPChar rec{};
    WindowRun run = runItem("BBOk", [&] { return plugin_.PrepareAndShowModal(rec); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result, int(ITEM_RESULT_DONE));
    QVERIFY(run.timeOutShown);
    QVERIFY(!run.leaveEnabled);

    QCOMPARE(plugin_.DestroyMyDLGForm(), 0);
    error = plugin_.unload();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(!plugin_.stillMapped(), "the plug-in stayed mapped after dlclose");

    // Loaded again it knows nothing of the lesson before.
    error = plugin_.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(text(plugin_.GetMyQuestion()), QString());
    run = runItem("BBCancel", [&] { return plugin_.PrepareAndShowModal(rec); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result, int(ITEM_RESULT_DONT_KNOW));
    QVERIFY(!run.timeOutShown);
    QVERIFY(run.leaveEnabled);

    // The built-in copy still shows its windows once the plug-in's code is gone.
    QCOMPARE(plugin_.DestroyMyDLGForm(), 0);
    error = plugin_.unload();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(PrepareStartT(startNow(0, 0)), 0);
    run = runItem("BBOk", [&] { return PrepareAndShowModal(rec); });
    QCOMPARE(run.result, int(ITEM_RESULT_DONE));
}

void TestItemPlugin::unloadsWithWindowLeftBehind()
{
    QString error = plugin_.load();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(plugin_.PrepareStartT(startNow(0, 0)), 0);
    TRecTestPChar rec{};
    const WindowRun run = runItem("BBOk", [&] { return plugin_.PrepareAndShowModal(rec); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.result, int(ITEM_RESULT_DONE));

    // No DestroyMyDLGForm: the plug-in frees its window as it goes.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    error = plugin_.unload();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!plugin_.stillMapped());
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore - 1);
}

QTEST_MAIN(TestItemPlugin)
#include "tst_itemplugin.moc"
