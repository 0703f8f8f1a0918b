/*
 * Adapts the status bar and the tip window to the port that the recording flow calls. Bar calls
 * are passed straight on, while the tip is placed by the bar's main item frame. The adapter keeps
 * only a reference, so the bar must outlive it.
 */
#include "screen/window/ScreenStatusItem.h"

#include "services/status/MenuAlertWindow.h"
#include "services/status/OTStatusBar.h"
#include "platform/desktop/WorkspaceSticky.h"

namespace zv {

namespace {

class StatusItem final : public ScreenStatusPort {
public:
    explicit StatusItem(OTStatusBar &bar) : m_bar(bar) {}
    void setEnabled(bool on) override { m_bar.setEnabled(on); }
    void setScreenRecording(bool on) override { m_bar.setScreenRecording(on); }
    void setScreenPausing(bool on) override { m_bar.setScreenPausing(on); }
    void updateRecordTime(std::uint64_t seconds, int type) override
    {
        m_bar.updateRecordTime(seconds, type);
    }
    void showTip(bool joinAllSpaces, std::function<void()> done) override
    {
        MenuAlertWindow *tip = MenuAlertWindow::window();
        if (joinAllSpaces)
            setOnAllWorkspaces(tip, true);
        // The callback is in place before the tip is shown, so a tip on screen already carries it.
        tip->hander = std::move(done);
        tip->showForMenu(m_bar.mainItemFrame());
    }
    void hideTip() override
    {
        // Asked first so that hiding with no current tip never reaches window().
        if (MenuAlertWindow::hasCurrent())
            MenuAlertWindow::window()->hidden();
    }

private:
    OTStatusBar &m_bar;
};

} // namespace

std::unique_ptr<ScreenStatusPort> screenStatusItem(OTStatusBar &bar) { return std::make_unique<StatusItem>(bar); }

} // namespace zv
