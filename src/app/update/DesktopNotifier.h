#pragma once
// Desktop notices with action buttons, over org.freedesktop.Notifications on the session bus. The body is
// sent as plain text: markup characters are escaped, so text from outside can neither format the notice
// nor make the notification server fetch anything.
//
// A notice's actions are (key, title) pairs; "default" is the click on the notice itself. When the user
// picks one, activated runs on the main thread with the notice's id and the action key; a notice the
// user dismisses reports nothing. Main thread only.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zv {

class Notifier {
public:
    using Actions = std::vector<std::pair<QString, QString>>;
    virtual ~Notifier() = default;
    // Shows a notice; 0 when none could be shown.
    virtual std::uint32_t deliver(const QString &summary, const QString &body, const Actions &actions) = 0;
    virtual void remove(std::uint32_t id) = 0;
    std::function<void(std::uint32_t id, const QString &actionKey)> activated;
};

class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    DesktopNotifier();
    std::uint32_t deliver(const QString &summary, const QString &body, const Actions &actions) override;
    void remove(std::uint32_t id) override;

private slots:
    void actionInvoked(uint id, const QString &actionKey);
};

} // namespace zv
