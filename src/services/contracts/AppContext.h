#pragma once
// The program's services as the windows use them: built once at start-up (Program), handed to the window
// factories and kept until the process ends, so that each window takes what it needs from its context.
//
// The context owns the services of the windows' own floor: the settings model and the watcher that
// carries its switches out (hot keys, display sleep), the Window menu and the status item. It refers to
// the services of the floors below, which it is handed or asks for: those are reached by code that has
// no context (the capture and sound layers, C callbacks of the sound server, the signal handlers that
// put the user's sound devices back), so each keeps its own process-wide entry point.
//
// Tests build a context of their own on a store and base folder of theirs; windows made on a context
// must be gone before it is. Main thread only.
#include <QString>

#include <memory>

namespace zv {

class Analytics;
class AudioSystem;
class AutoAudioCenter;
class DeviceRegistry;
class GeneralSettings;
class NotificationCenter;
class OTStatusBar;
class SettingsEffects;
class UserDefaults;
class WindowMenu;

class AppContext {
public:
    // The services of the floors below, as this process has them.
    struct Handed {
        UserDefaults &defaults;
        NotificationCenter &notifications;
        Analytics &analytics;
        DeviceRegistry &devices;
        static Handed process();
    };

    // A settings model on handed.defaults and baseFolder (the recordings' base folder), its watcher,
    // a Window menu of its own; the status item comes with the first statusItem().
    AppContext(const Handed &handed, const QString &baseFolder);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // The running program's context, built on the first call (Program makes that call at start-up, after
    // the application object) and never torn down: windows and menus of the program may outlive main().
    // What is reached from outside any window (the single-instance callback, tests) comes through here.
    static AppContext &program();

    // The status item (tray icon and its menu): made on the first call, which needs the application
    // object; owned by the context.
    OTStatusBar &statusItem() const;
    // The watcher of the settings model (its hot keys and display inhibition).
    SettingsEffects &settingsEffects() const { return *m_effects; }
    // The sound server's devices and their changes: the sound layer's installed system, asked at each
    // call because a test may install one of its own at any time.
    AudioSystem &sound() const;
    // The automatic sound sources and their routing: the sound layer's one centre (the exit paths and
    // the signal handlers restore the user's devices through it), made by the first call, so that a
    // context alone builds nothing on the sound server.
    AutoAudioCenter &audioRouting() const;

private:
    std::unique_ptr<GeneralSettings> m_settings;
    std::unique_ptr<SettingsEffects> m_effects; // watches m_settings, so goes before it
    std::unique_ptr<WindowMenu> m_windowMenu;
    mutable std::unique_ptr<OTStatusBar> m_statusItem;

public:
    UserDefaults &defaults;            // the user's stored defaults
    GeneralSettings &settings;         // the settings model
    NotificationCenter &notifications; // the program's notices
    Analytics &analytics;              // usage events
    DeviceRegistry &devices;           // the picture and sound capture devices
    WindowMenu &windowMenu;            // the Window menu's list of open windows
};

} // namespace zv
