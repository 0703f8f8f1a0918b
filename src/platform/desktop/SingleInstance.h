#pragma once
// One running program per user and display. The first launch owns a name on the user's session bus that
// is made from the display; a later launch on the same display finds the name taken, asks its owner to
// reopen (show its main window) and ends. The bus hands the name to one process only, so two launches
// at the same moment cannot both be first; the name goes with the owner's connection when it ends,
// however it ends.
//
// Main thread only. claim() blocks for at most a few seconds (the bus is local).
#include <QObject>

#include <functional>

namespace zv {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zorvane.Zorvane.Instance")
public:
    enum class Claim {
        First,    // this process owns the name; later launches reach onReopen
        Running,  // another process owns it and was asked to reopen
        Unguarded // no session bus: this process runs without the guard
    };

    // The bus name for a display (":0", ":99.0", "wayland-0", "offscreen"): the screen number and any
    // character a bus name cannot hold are left out.
    static QString busName(const QString &display);
    // The display this process shows on, as busName() takes it.
    static QString currentDisplay();

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // onReopen runs on the main thread for every later launch.
    Claim claim(std::function<void()> onReopen);

public slots:
    // The bus method a later launch calls.
    Q_SCRIPTABLE void Reopen();

private:
    std::function<void()> m_onReopen;
    QString m_name;
};

} // namespace zv
