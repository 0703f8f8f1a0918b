#pragma once
// Follows two facts of the X desktop that the program's floating windows depend on:
//  - whether a compositing manager runs on the default screen (it owns the _NET_WM_CM_S<n> selection):
//    only then does a translucent window show what lies behind it; without one its transparent pixels
//    show black. XFixes reports every change of the selection's owner, so a compositor that starts or
//    stops while a window shows is followed at once;
//  - which workspace the window manager shows (_NET_CURRENT_DESKTOP on the root window).
//
// One XCB connection of its own, read on the main thread; `changed` runs there after either fact
// changed. Off X11 (offscreen, Wayland) compositing() answers true and there is no workspace.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class DesktopWatch {
public:
    DesktopWatch();
    ~DesktopWatch();
    DesktopWatch(const DesktopWatch &) = delete;
    DesktopWatch &operator=(const DesktopWatch &) = delete;

    bool compositing() const;
    // The workspace shown now; none without a window manager that publishes it.
    std::optional<std::uint32_t> currentWorkspace() const;

    std::function<void()> changed;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether a compositing manager runs on the X display's default screen now (false without a display).
bool x11CompositorRunning();

} // namespace zv
