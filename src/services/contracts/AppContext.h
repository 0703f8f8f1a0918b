#pragma once
// The program's services as the windows use them: built once at start-up by the shell (Program) and
// handed to the window factories, so that each window takes what it needs from its context rather than
// from the services' own shared() accessors. Those accessors stay, for the code below the windows that
// has no context yet; the context of a running program is program().
//
// The services live as long as the program; a context is a set of references, cheap to copy.
namespace zv {

class Analytics;
class AutoAudioCenter;
class GeneralSettings;
class NotificationCenter;
class UserDefaults;
class WindowMenu;

struct AppContext {
    UserDefaults &defaults;            // the user's stored defaults
    GeneralSettings &settings;         // the settings model (its watcher does the hot keys and the sleep)
    NotificationCenter &notifications; // the program's notices
    AutoAudioCenter &audioRouting;     // the automatic sound sources and their routing
    WindowMenu &windowMenu;            // the Window menu's list of open windows
    Analytics &analytics;              // usage events

    // The services of this process.
    static AppContext program();
};

} // namespace zv
