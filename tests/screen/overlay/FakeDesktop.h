#pragma once
// A desktop for the overlay's rules: two screens side by side (1920 x 1080 points each, global y-up),
// a window list the test sets, and the overlay's window, which moveOverlay just re-frames.
#include "OverlayPrinters.h"
#include "screen/overlay/OverlayDesktop.h"

namespace zv::overlay::test {

constexpr std::uint32_t kLeftDisplay = 11, kRightDisplay = 22, kOverlayNumber = 99;

class FakeDesktop final : public OverlayDesktop {
public:
    std::vector<OverlayScreen> screenList{{kLeftDisplay, {0, 0, 1920, 1080}, 1}, {kRightDisplay, {1920, 0, 1920, 1080}, 1}};
    std::vector<OverlayWindowInfo> windowList;
    QRectF frame{0, 0, 1920, 1080};
    bool visible = true;
    int moves = 0;

    std::vector<OverlayScreen> screens() const override { return screenList; }
    std::vector<OverlayWindowInfo> windows() const override { return windowList; }
    std::uint32_t overlayWindowNumber() const override { return kOverlayNumber; }
    QRectF overlayFrame() const override { return frame; }
    bool overlayVisible() const override { return visible; }
    void moveOverlay(const QRectF &f) override
    {
        frame = f;
        ++moves;
    }
};

} // namespace zv::overlay::test
