#include "services/contracts/AppContext.h"

#include "audio/AutoAudioCenter.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Analytics.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "services/windows/WindowMenu.h"

namespace zv {

AppContext AppContext::program()
{
    return AppContext{UserDefaults::standard(),        GeneralSettings::defaults(), NotificationCenter::defaultCenter(),
                      AutoAudioCenter::defaultCenter(), WindowMenu::shared(),        Analytics::shared()};
}

} // namespace zv
