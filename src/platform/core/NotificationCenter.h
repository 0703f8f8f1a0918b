#pragma once
// The process-wide notification centre, keyed by notification names such as
// "kHotKeyReceivedNotificationKey". post() calls every observer of the name synchronously on the posting
// thread, in the order they were added. Observers added with a QObject context are dropped when the
// context is destroyed; removeObserver() by token is safe from any thread and from inside an observer.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zv {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification &)>;
    using Token = std::uint64_t;

    static NotificationCenter &defaultCenter();

    Token addObserver(const QString &name, Observer observer, const QObject *context = nullptr);
    void removeObserver(Token token);
    void post(const QString &name, const QVariantMap &userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        Observer observer;
        QPointer<const QObject> context;
        bool hasContext;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_next = 1;
};

} // namespace zv
