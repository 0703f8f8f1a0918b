#pragma once
// The usage-analytics client. It sends nothing anywhere: once started, each event is appended as one
// JSON line ({"time", "event", "properties"}) to "analytics.log" in the program's data folder, where
// the user can read or delete it. Before start() events are dropped, and callers that must not lose an
// event (the device reports) ask isStarted() first. Thread-safe.
#include <QString>
#include <QVariantMap>

#include <mutex>

namespace zv {

class Analytics {
public:
    static Analytics &shared();

    // Starts the client on the log file (empty: "analytics.log" in the data folder). Calling it again
    // moves it to another file (tests).
    void start(const QString &logPath = {});
    void stop();
    bool isStarted() const;
    QString logPath() const;

    // Appends the event when started; answers whether it was written.
    bool event(const QString &name, const QVariantMap &properties = {});

private:
    mutable std::mutex m_mutex;
    bool m_started = false;
    QString m_path;
};

} // namespace zv
