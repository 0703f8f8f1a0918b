#include "screen/window/ScreenStatusItem.h"

#include "services/status/MenuAlertWindow.h"
#include "services/status/OTStatusBar.h"
#include "platform/desktop/WorkspaceSticky.h"

namespace zv {

namespace {

class StatusItem final : public ScreenStatusPort {
public:
    void setEnabled(bool on) override { OTStatusBar::statusBar().setEnabled(on); }
    void setScreenRecording(bool on) override { OTStatusBar::statusBar().setScreenRecording(on); }
    void setScreenPausing(bool on) override { OTStatusBar::statusBar().setScreenPausing(on); }
    void updateRecordTime(std::uint64_t seconds, int type) override
    {
        OTStatusBar::statusBar().updateRecordTime(seconds, type);
    }
    void showTip(bool joinAllSpaces, std::function<void()> done) override
    {
        MenuAlertWindow *tip = MenuAlertWindow::window();
        if (joinAllSpaces)
            setOnAllWorkspaces(tip, true);
        tip->hander = std::move(done);
        tip->showForMenu(OTStatusBar::statusBar().mainItemFrame());
    }
    void hideTip() override
    {
        if (MenuAlertWindow::hasCurrent())
            MenuAlertWindow::window()->hidden();
    }
};

} // namespace

ScreenStatusPort &screenStatusItem()
{
    static StatusItem item;
    return item;
}

} // namespace zv
