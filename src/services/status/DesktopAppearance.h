#pragma once
// Whether the desktop shows a dark appearance, and when that changes: the freedesktop settings portal's
// colour scheme ("org.freedesktop.appearance" / "color-scheme": 1 prefers dark, 0 and 2 do not), read
// over the session bus and followed through its SettingChanged signal. Until the portal answers, and
// on desktops without one, the application palette decides (a dark window colour means dark) and its
// changes count. A failed read never fails outwards: it only leaves the palette's answer in force.
//
// The read is asynchronous, so creating one never waits for the bus. Main thread only.
#include <QObject>

#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>

namespace zv {

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // Follows the portal on the session bus, or on the given connection.
    explicit DesktopAppearance(QObject *parent = nullptr);
    explicit DesktopAppearance(QDBusConnection bus, QObject *parent = nullptr);

    bool isDark() const;
    // Called on the main thread whenever isDark() may have changed.
    std::function<void()> changeHander;

    // The colour-scheme value as the portal gives it (a number, possibly wrapped in variants):
    // dark for 1, light for other numbers, nothing for a value that is not a number.
    static std::optional<bool> darkFromPortalValue(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void settingChanged(const QDBusMessage &message);

private:
    void setPortalAnswer(std::optional<bool> dark);
    std::optional<bool> m_portalDark;
};

} // namespace zv
