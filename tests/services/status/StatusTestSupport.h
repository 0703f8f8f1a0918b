#pragma once
// Shared pieces of the status-item tests: a receiver whose senders the test sets, the handler's calls
// as plain records, and devices.
#include "services/contracts/RecordDevice.h"
#include "services/devices/ConnectedSenders.h"
#include "services/status/OTStatusBar.h"
#include "engine/GeneralSettings.h"
#include "engine/foundation/FakeHotKeys.h"
#include "platform/core/UserDefaults.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zv::test {

struct FakeReceiver final : ConnectedSenders {
    QList<RecordDevice> open;
    QList<RecordDevice> connectClients() const override { return open; }
};

inline RecordDevice cable(const QString &name) { return {RecordDevice::Type::Capture, "usb-" + name, name}; }
inline RecordDevice sender(const QString &name) { return {RecordDevice::Type::Air, "air-" + name, name}; }

struct Request {
    int kind, action;
    QString device; // identity, empty for none
    bool operator==(const Request &o) const { return kind == o.kind && action == o.action && device == o.device; }
};
inline void PrintTo(const Request &r, std::ostream *os)
{
    *os << '(' << r.kind << ", " << r.action << ", " << (r.device.isEmpty() ? "nil" : r.device.toStdString()) << ')';
}

// Records every request the status item sends.
inline void recordRequests(OTStatusBar &bar, std::vector<Request> &into)
{
    bar.hander = [&into](int kind, int action, const RecordDevice &device) {
        into.push_back({kind, action, device.isNone() ? QString() : device.identity});
    };
}

// A status item of its own on private settings, with hot keys that are only recorded and a receiver
// whose senders the test sets.
class StatusItemTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults store{dir.filePath("d.ini")};
    FakeHotKeys keys;
    GeneralSettings settings{store, dir.filePath("base")};
    SettingsEffects effects{settings};
    FakeReceiver receiver;
    OTStatusBar bar{settings, &receiver};
    std::vector<Request> requests;
    void SetUp() override { recordRequests(bar, requests); }
};

} // namespace zv::test
