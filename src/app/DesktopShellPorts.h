#pragma once
// The program's own ShellPorts: the screen-access probe of the engine, the kit's message bubble, notices
// and the "Note" question as message boxes over the main window, the file manager, the scheduling window,
// the machine's model name and the usage-analytics log. The audio routing is reset only once the routing
// centre is handed in (start-up does so; a main window built alone leaves the user's devices alone).
#include "app/ShellPorts.h"

#include <QPointer>

#include <memory>

namespace zv {

class AlertWindow;
class AutoAudioCenter;

class DesktopShellPorts : public ShellPorts {
public:
    // Message boxes open over the window of `parent` (the main controller); `audio` is the routing
    // centre whose reset puts the user's devices back (none: nothing to put back).
    explicit DesktopShellPorts(QWidget *parent, AutoAudioCenter *audio = nullptr) : m_parent(parent), m_audio(audio) {}

    void probeScreenAccess(std::function<void(bool allowed)> answer) override;
    void showBubble(const QString &text, QWidget *anchor) override;
    void hideBubble() override;
    bool bubbleShown() const override;
    void resetAudioConfig() override;
    void revealInFileManager(const QString &file) override;
    void showMessage(const QString &text) override;
    bool askToDrop(const QString &question) override;
    void hideSchedulingWindow() override;
    QString modelName() const override;
    void postUsageEvent(const QString &event, const QVariantMap &properties) override;

private:
    QPointer<QWidget> m_parent;
    AutoAudioCenter *m_audio = nullptr;
    // The bubble shown now (alertWindow); it clears itself here when it goes.
    std::shared_ptr<QPointer<AlertWindow>> m_alertWindow = std::make_shared<QPointer<AlertWindow>>();
};

} // namespace zv
