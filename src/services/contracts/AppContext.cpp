/*
 * Wires the windows' services together: it builds the settings model, its watcher and the Window
 * menu, and keeps references to the services it was handed. The status item is built on first use,
 * and the sound services are looked up at each call.
 */
#include "services/contracts/AppContext.h"

#include "audio/AutoAudioCenter.h"
#include "engine/GeneralSettings.h"
#include "engine/SettingsEffects.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Analytics.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioSystem.h"
#include "services/status/OTStatusBar.h"
#include "services/windows/WindowMenu.h"

namespace zv {

AppContext::Handed AppContext::Handed::process()
{
    return Handed{UserDefaults::standard(), NotificationCenter::defaultCenter(), Analytics::shared(),
                  DeviceRegistry::shared()};
}

// Members initialise in declaration order, so m_settings exists before the watcher takes it and
// the owning pointers are filled before the public references bind to what they point at.
AppContext::AppContext(const Handed &handed, const QString &baseFolder)
    : m_settings(std::make_unique<GeneralSettings>(handed.defaults, baseFolder)),
      m_effects(std::make_unique<SettingsEffects>(*m_settings)), m_windowMenu(std::make_unique<WindowMenu>()),
      defaults(handed.defaults), settings(*m_settings), notifications(handed.notifications), analytics(handed.analytics),
      devices(handed.devices), windowMenu(*m_windowMenu)
{
}

// The status item and the Window menu go before the model they show; the watcher releases what it holds
// before the model it watches.
AppContext::~AppContext()
{
    m_statusItem.reset();
    m_windowMenu.reset();
    m_effects.reset();
}

AppContext &AppContext::program()
{
    // The static is a plain pointer that is never deleted, so no destructor runs at exit; later
    // calls return the same object.
    static AppContext *context = new AppContext(Handed::process(), GeneralSettings::baseFolderPath());
    return *context;
}

AudioSystem &AppContext::sound() const { return AudioSystem::shared(); }

AutoAudioCenter &AppContext::audioRouting() const { return AutoAudioCenter::defaultCenter(); }

OTStatusBar &AppContext::statusItem() const
{
    // The pointer is mutable so that this const getter can fill it once.
    if (!m_statusItem)
        m_statusItem = std::make_unique<OTStatusBar>(*m_settings);
    return *m_statusItem;
}

} // namespace zv
