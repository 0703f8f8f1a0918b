#pragma once
// A settings window on a private settings file and base folder.
#include "services/settings/GeneralSettingWindow.h"
#include "engine/GeneralSettings.h"
#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zv::test {

class SettingsFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> store;
    std::unique_ptr<GeneralSettings> settings;
    std::unique_ptr<GeneralSettingWindow> window;

    // A model on the store as it is (call again to "restart the program").
    void open()
    {
        window.reset();
        settings.reset();
        store = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
        settings = std::make_unique<GeneralSettings>(*store, dir.filePath(QStringLiteral("Zorvane")));
        window = std::make_unique<GeneralSettingWindow>(*settings);
    }
    QVariantMap stored() const
    {
        UserDefaults reread(dir.filePath(QStringLiteral("defaults.ini")));
        return reread.object(QString::fromLatin1(kGeneralSettingsInfoKey)).toMap();
    }
    void SetUp() override { open(); }
};

} // namespace zv::test
