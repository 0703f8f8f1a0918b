// The application context owns the settings model, its watcher and the status item, made on the store
// and base folder it is given, and takes them down in an order that leaves no hot key held and no
// service reaching one already gone.
#include "services/contracts/AppContext.h"

#include "services/status/OTStatusBar.h"
#include "services/windows/WindowMenu.h"
#include "engine/GeneralSettings.h"
#include "engine/foundation/FakeHotKeys.h"
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zv;

namespace {

std::unique_ptr<AppContext> contextOn(UserDefaults &store, const QString &base)
{
    const AppContext::Handed process = AppContext::Handed::process();
    return std::make_unique<AppContext>(
        AppContext::Handed{store, process.notifications, process.analytics, process.devices}, base);
}

} // namespace

TEST(AppContext, ItsStatusItemHoldsTheHotKeysThroughItsOwnWatcherUntilTheContextGoes)
{
    QTemporaryDir dir;
    test::FakeHotKeys keys;
    UserDefaults store(dir.filePath("d.ini"));
    auto context = contextOn(store, dir.filePath("base"));
    EXPECT_EQ(context->settings.defaultVideoPath(), dir.filePath("base") + "/Video");
    EXPECT_TRUE(store.object(kGeneralSettingsInfoKey).isValid()); // the model loaded and stored on this store

    // The status item is made once, on this context's settings, and its screen recording takes the
    // keys through the watcher the context made.
    OTStatusBar &bar = context->statusItem();
    EXPECT_EQ(&bar, &context->statusItem());
    bar.setRecordtype(1);
    bar.setScreenRecording(true);
    EXPECT_EQ(keys.held.size(), 4u);
    EXPECT_EQ(context->settings.pausingHotKeyRef(), context->settingsEffects().hotKeys(SettingsEffects::Shortcut::Pause));

    // Gone while the recording is shown: the status item lets go of the switch before the model goes,
    // and every key is released.
    context.reset();
    EXPECT_TRUE(keys.held.empty());
}

TEST(AppContext, TheProgramsContextKeepsItsRecordingsInTheUsersVideosFolder)
{
    AppContext &program = AppContext::program();
    EXPECT_EQ(&program, &AppContext::program());
    EXPECT_EQ(program.settings.defaultVideoPath(), GeneralSettings::baseFolderPath() + "/Video");
    EXPECT_EQ(&program.defaults, &UserDefaults::standard());
}
