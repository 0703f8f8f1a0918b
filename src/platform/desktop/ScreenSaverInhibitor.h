#pragma once
// Keeping the display awake through the desktop's org.freedesktop.ScreenSaver service on the session
// bus. The service ties an inhibition to this program's bus connection, so it also ends when the process
// does. Calls block the calling thread for at most a few seconds (the service is local).
#include "platform/core/Error.h"

#include <QString>

#include <cstdint>

namespace zv {

class ScreenSaverInhibitor {
public:
    // Inhibit(application, reason). On success the service's cookie goes to *cookie.
    static MaybeError inhibit(const QString &application, const QString &reason, std::uint32_t *cookie);
    // UnInhibit(cookie).
    static MaybeError uninhibit(std::uint32_t cookie);
};

} // namespace zv
