/*
 * Carries out the shell's requests by forwarding them to the engine, the windows and the desktop.
 * What changes between calls is the shared slot for the current bubble: showBubble fills it, the
 * bubble's handler or hideBubble empties it, and bubbleShown reads it. Notices return at once,
 * while the question blocks until it is answered.
 */
#include "app/DesktopShellPorts.h"

#include "app/DesktopActions.h"
#include "audio/AutoAudioCenter.h"
#include "engine/MachineInfo.h"
#include "engine/ScreenRecordAccessable.h"
#include "platform/core/Analytics.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "services/timer/RecordTimerWindow.h"
#include "ui/alerts/AlertWindow.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zv {

void DesktopShellPorts::probeScreenAccess(std::function<void(bool allowed)> answer)
{
    ScreenRecordAccessable::checkAccessableForScreenRecordWithComplention(std::move(answer));
}

void DesktopShellPorts::showBubble(const QString &text, QWidget *anchor)
{
    AlertWindow *bubble = AlertWindow::window();
    bubble->setAlertString(text);
    // The bubble may outlive these ports: its handler forgets it only while they are there.
    std::weak_ptr<QPointer<AlertWindow>> slot = m_alertWindow;
    bubble->setHander([slot] {
        if (auto shown = slot.lock())
            shown->clear();
    });
    *m_alertWindow = bubble;
    bubble->showForView(anchor);
}

void DesktopShellPorts::hideBubble()
{
    if (AlertWindow *bubble = m_alertWindow->data())
        bubble->hidden();
    // Emptied here too, so bubbleShown() is false after this call whether or not hidden() ran the
    // bubble's handler.
    m_alertWindow->clear();
}

// The QPointer turns null by itself when the bubble is deleted; isGone() covers one that still
// exists as an object.
bool DesktopShellPorts::bubbleShown() const { return !m_alertWindow->isNull() && !(*m_alertWindow)->isGone(); }

void DesktopShellPorts::resetAudioConfig()
{
    if (m_audio)
        m_audio->resetAudioConfig();
}

// The zv:: prefix selects the free function; without it the name would find this member and
// recurse without end.
void DesktopShellPorts::revealInFileManager(const QString &file) { zv::revealInFileManager(file); }

void DesktopShellPorts::showMessage(const QString &text)
{
    // On the heap because show() returns before the user has answered; WA_DeleteOnClose then frees
    // the box. Once the parent widget is gone, m_parent is null and the box opens without a
    // parent.
    auto *box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                                m_parent ? m_parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

bool DesktopShellPorts::askToDrop(const QString &question)
{
    QMessageBox box(QMessageBox::Warning, localized("Note"), localized("Note"), QMessageBox::NoButton,
                    m_parent ? m_parent->window() : nullptr);
    box.setInformativeText(question);
    QPushButton *yes = box.addButton(localized("YES"), QMessageBox::AcceptRole);
    box.addButton(localized("NO"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    // Escape or closing the box counts as the reject button, so the result is true only for YES,
    // which Enter also presses as the default.
    return box.clickedButton() == yes;
}

void DesktopShellPorts::hideSchedulingWindow() { RecordTimerWindow::window()->setIsVisible(false); }

QString DesktopShellPorts::modelName() const { return GetProductName(); }

void DesktopShellPorts::postUsageEvent(const QString &event, const QVariantMap &properties)
{
    // Off the main thread: the log write must not hold up a click.
    Dispatch::global([event, properties] { Analytics::shared().event(event, properties); });
}

} // namespace zv
