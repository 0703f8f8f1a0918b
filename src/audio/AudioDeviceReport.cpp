/*
 * Sends an analytics event for each unskipped audio device that is not yet in a stored list, then
 * adds it to that list. The report functions flatten devices into entries on the calling thread,
 * and reportEntries passes them to the serial queue of their direction, where runReport compares
 * them with the list. Inputs and outputs have their own queue and defaults key, so their reports
 * can run side by side without touching each other's list.
 */
#include "audio/AudioDeviceReport.h"

#include "audio/AVCaptureDevice+Recognize.h"
#include "audio/TDAudioDevice+Recognize.h"
#include "platform/core/Analytics.h"
#include "platform/core/Dispatch.h"
#include "platform/core/UserDefaults.h"

#include <QVariantMap>

namespace zv {

namespace {
const QString kInputKey = QStringLiteral("Input-Devices");
const QString kOutputKey = QStringLiteral("Output-Devices");

SerialQueue &queueFor(bool isInput)
{
    // Never destroyed: a report queued at exit must not run against defaults already torn down.
    static SerialQueue *input = new SerialQueue("zorvane.audio.report.input");
    static SerialQueue *output = new SerialQueue("zorvane.audio.report.output");
    return isInput ? *input : *output;
}

QVariantList readList(const QString &key)
{
    return UserDefaults::standard().object(key).toList();
}

void writeList(const QString &key, const QVariantList &list)
{
    UserDefaults::standard().setObject(key, list);
    UserDefaults::standard().synchronize();
}

void runReport(bool isInput, const std::vector<AudioDeviceReport::Entry> &entries)
{
    const QString key = isInput ? kInputKey : kOutputKey;
    const QString eventName = isInput ? QStringLiteral("[Audio]InputDevice") : QStringLiteral("[Audio]OutputDevice");
    QVariantList list = readList(key);
    bool changed = false;
    for (const AudioDeviceReport::Entry &e : entries) {
        if (e.skip)
            continue;
        const QVariantMap element{{QStringLiteral("name"), e.name},
                                  {QStringLiteral("UID"), e.uid},
                                  {QStringLiteral("TransportType"), e.transportType}};
        // All three fields must match, so a device that comes back with another name or transport
        // is reported again. The list grows during the loop, so a duplicate within the same
        // entries is caught here too.
        const bool known = std::any_of(list.begin(), list.end(), [&](const QVariant &v) {
            const QVariantMap m = v.toMap();
            return m.value(QStringLiteral("name")).toString() == e.name &&
                   m.value(QStringLiteral("UID")).toString() == e.uid &&
                   m.value(QStringLiteral("TransportType")).toInt() == e.transportType;
        });
        if (known || !Analytics::shared().isStarted())
            continue;
        if (!Analytics::shared().event(eventName, {{e.name, QStringLiteral("[UID]%1 [Type]%2").arg(e.uid).arg(e.transportType)}}))
            continue; // not written: try again on a later pass
        list.append(element);
        changed = true;
    }
    // One write serves the whole pass, and there is none when no event was sent.
    if (changed)
        writeList(key, list);
}
} // namespace

QVariantList AudioDeviceReport::cacheInputAudioDevices() { return readList(kInputKey); }
void AudioDeviceReport::setCacheInputAudioDevices(const QVariantList &devices) { writeList(kInputKey, devices); }
QVariantList AudioDeviceReport::cacheOutputAudioDevices() { return readList(kOutputKey); }
void AudioDeviceReport::setCacheOutputAudioDevices(const QVariantList &devices) { writeList(kOutputKey, devices); }

void AudioDeviceReport::reportEntries(bool isInput, const std::vector<Entry> &entries)
{
    // The task holds its own copy of the entries, so the caller's vector may go as soon as this
    // returns.
    queueFor(isInput).async([isInput, entries] { runReport(isInput, entries); });
}

void AudioDeviceReport::reportInputDevices(const std::vector<AudioCaptureDevice> &devices)
{
    std::vector<Entry> entries;
    // The word rules run here, on the calling thread; the queue then needs only strings and
    // numbers, no device objects.
    for (const AudioCaptureDevice &d : devices)
        entries.push_back({d.localizedName, d.uniqueID, int(d.transportType), isRecognized(d) || isFiltered(d)});
    reportEntries(true, entries);
}

void AudioDeviceReport::reportOutputDevices(const std::vector<TDAudioDevice> &devices)
{
    std::vector<Entry> entries;
    // The source type fills the transport slot, so an output whose source type changes no longer
    // matches its stored element and is sent again.
    for (const TDAudioDevice &d : devices)
        entries.push_back({d.name(), d.coreAudioDeviceUID(), int(d.coreAudioSourceType()),
                           isRecognized(d) || isFiltered(d)});
    reportEntries(false, entries);
}

void AudioDeviceReport::waitForReports()
{
    // A serial queue runs its tasks in order, so once the empty task has run, the reports queued
    // before it are done.
    queueFor(true).sync([] {});
    queueFor(false).sync([] {});
}

} // namespace zv
