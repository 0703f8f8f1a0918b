// Closing the player: the close request, the prompt after saving and the tear-down.
#include "player/PlayWindow.h"

#include "services/settings/GeneralSettingWindow.h"
#include "services/windows/WindowMenu.h"
#include "platform/core/UserDefaults.h"
#include "player/PlayerView.h"
#include "player/PromptAlertWindow.h"
#include "player/export/PlaySettingPanel.h"
#include "ui/controls/ProgressView.h"

#include <QApplication>
#include <QCloseEvent>

#include <cmath>

namespace zv {

namespace {

// A key that was never stored counts as not switched off, so the prompt appears until the user
// picks NoPromptAnyMore.
bool promptSwitchedOff(UserDefaults &defaults)
{
    const QVariant stored = defaults.object(QStringLiteral("OrtolinNotShowPromptAlertKey"));
    return stored.isValid() && defaultsBoolValue(stored);
}

} // namespace

// A stored bool is returned as it is. Anything else is read as text: leading spaces, one sign and
// zeros are skipped, and the next character decides. " +007" reaches 7 and is true, "YES" is true
// through its Y, while "no" and "0.5" are false.
bool defaultsBoolValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString();
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text[i] == QLatin1Char('0'))
        ++i;
    // Empty text, a lone sign and "000" all run out here and count as false.
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}


// Returns true only for a hidden or minimized window. For a visible one it refuses, and
// closeCompletion later calls close() once the prompt is answered.
bool PlayWindow::windowShouldClose()
{
    const bool visible = isVisible() && !isMinimized();
    if (m_player && std::fabs(m_player->rate()) > 0.01)
        playAction();
    if (!visible) {
        // A window nobody sees cannot carry the prompt: its owner is told at once.
        closeCompletion();
        return true;
    }
    // A second close request while the prompt is up must not open another prompt.
    if (m_prompt)
        return false;
    showPromitComplention([self = QPointer<PlayWindow>(this)] {
        if (self)
            self->closeCompletion();
    });
    return false;
}

// Runs the block at once when the prompt is switched off, otherwise after a click, whichever
// button it was.
void PlayWindow::showPromitComplention(std::function<void()> block)
{
    if (promptSwitchedOff(m_context.defaults)) {
        block();
        return;
    }
    PromptAlertWindow *prompt = PromptAlertWindow::window();
    m_prompt = prompt;
    QPointer<PlayWindow> weakSelf(this);
    prompt->setClickHandle([weakSelf, context = &m_context, defaults = &m_context.defaults, block = std::move(block)](int code) {
        switch (code) {
        case PromptAlertWindow::GoPreferences: {
            // Taken now, shown once the prompt and the player have gone.
            QPointer<GeneralSettingWindow> settings = GeneralSettingWindow::window(*context);
            // Not bound to this window, and later than the 0.3 s after which closeCompletion
            // closes it, so it still fires when the player is gone.
            Dispatch::after(0.5, [settings] {
                if (!settings)
                    return;
                settings->setIsVisible(true);
                settings->orderFront();
            });
            break;
        }
        case PromptAlertWindow::NoPromptAnyMore:
            defaults->setObject(QStringLiteral("OrtolinNotShowPromptAlertKey"), QStringLiteral("YES"));
            defaults->synchronize();
            break;
        case PromptAlertWindow::OpenInFinder:
            if (weakSelf)
                weakSelf->openInFinder();
            break;
        default:
            break;
        }
        block();
    });
    prompt->beginSheetModalForWindow(this, [](int) {});
}

void PlayWindow::closeCompletion()
{
    if (m_closing)
        return;
    // Set before the callback runs: a nested call then returns above, and closeEvent accepts the
    // coming close() without asking again.
    m_closing = true;
    m_context.windowMenu.removeWindowsItem(this);
    // Moved out and cleared first, so the owner is told once even if the callback leads back here.
    if (auto complention = std::move(m_complention)) {
        m_complention = nullptr;
        complention();
    }
    m_context.windowMenu.removeWindowsItem(this);
    hide();
    Dispatch::after(0.3, this, [this] { close(); });
}

void PlayWindow::closeEvent(QCloseEvent *event)
{
    if (m_closing || m_tornDown) {
        tearDown();
        event->accept();
        return;
    }
    // True means windowShouldClose has already run closeCompletion, so only the tear-down is left.
    if (windowShouldClose()) {
        tearDown();
        event->accept();
    } else {
        event->ignore();
    }
}

// Reached from closeEvent and again from the destructor; the flag makes the second call a no-op.
void PlayWindow::tearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_context.windowMenu.removeWindowsItem(this);
    hiddenAlert();
    m_pointerPoll.stop();
    qApp->removeEventFilter(this);
    if (m_player) {
        // Signals are cut before the engine stops, so nothing emitted by stopping reaches a window
        // being dismantled.
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->removeTimeObserver();
        m_player->setRate(0);
        m_player->stop();
    }
    if (m_playView)
        m_playView->setPlayer(nullptr);
    if (PlaySettingPanel *panel = PlaySettingPanel::of(this))
        panel->volumePV()->setValueHander(nullptr);
    if (m_prompt)
        m_prompt->deleteLater();
}

} // namespace zv
