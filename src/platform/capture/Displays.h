#pragma once
// The displays of the X screen: RandR 1.5 monitors (what `xrandr --listmonitors` shows), each with its
// bounds in root-window pixels. A display's id is the X atom of the monitor's name, so it stays the same
// for as long as the server runs and can be found again from the name (idForName). Id 0 means the main
// display: the primary monitor, else the one at the origin, else the first one.
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Error.h"

namespace zv {

class XConnection;

struct DisplayInfo {
    std::uint32_t id = 0;
    QString name;
    QRect bounds;  // root-window pixels, y down
    bool primary = false;
};

class Displays {
public:
    static constexpr std::uint32_t kMainDisplay = 0;

    // The monitors of the default display; an error when the display cannot be opened. A server without
    // RandR monitors gives one display covering the whole screen, named "screen".
    static std::vector<DisplayInfo> list(MaybeError *error = nullptr);
    static std::vector<DisplayInfo> list(XConnection &conn);
    // The display of an id (0: the main display); empty when no such display is connected.
    static std::optional<DisplayInfo> find(std::uint32_t id, MaybeError *error = nullptr);
    static std::optional<DisplayInfo> find(XConnection &conn, std::uint32_t id);
    // The id of the monitor with this name ("ZV-2"); 0 when there is none.
    static std::uint32_t idForName(const QString &name);
    // Which of the listed displays id 0 stands for.
    static const DisplayInfo *mainOf(const std::vector<DisplayInfo> &displays);
};

// The pixels of a display that a crop covers. The crop is in the display's own frame with y up and the
// origin at its bottom-left corner (the frame the recording windows work in); a null or empty crop
// means the whole display. The result is in root-window pixels (y down), rounded outwards to whole
// pixels and clipped to the display; empty when the crop lies wholly outside it.
QRect cropToRootPixels(const QRectF &crop, const QRect &displayBounds);

} // namespace zv
