/*
 * Sorts audio devices by string tests on their id, transport and port name, without asking the
 * sound server. The recognised and filtered tests are independent, so one id can pass both. The
 * kind functions return at the first rule that fits, which makes the order of their tests part of
 * the result. Matching is case-sensitive except for the headphone port name.
 */
#include "audio/AudioDeviceWords.h"

#include "platform/sound/AudioSystem.h"

#include <QStringList>

namespace zv {

namespace {
bool containsAny(const QString &s, const QStringList &words)
{
    for (const QString &w : words)
        if (s.contains(w))
            return true;
    return false;
}

// For "input" the prefix is "alsa_input.", so "alsa_input.pci-0000_00" passes, while
// "alsa_input.usb-x" and "alsa_output.pci-0000_00" do not.
bool isLinuxBuiltIn(const QString &uid, const char *direction)
{
    const QString prefix = QStringLiteral("alsa_%1.").arg(QLatin1String(direction));
    return uid.startsWith(prefix + QStringLiteral("pci-")) || uid.startsWith(prefix + QStringLiteral("platform-"));
}

bool isDisplayUID(const QString &uid)
{
    // Six parts mean at least five colons; empty parts count, as split keeps them.
    return uid.split(QLatin1Char(':')).size() >= 6 && uid.contains(QLatin1String("-screen"));
}
} // namespace

bool isRecognizedInputUID(const QString &uid, std::uint32_t transport)
{
    // For a built-in input the answer is final here: an id that has ":input" but none of these
    // words is not recognised.
    if (transport == Transport::BuiltIn)
        return uid == QLatin1String("BuiltInHeadphoneInputDevice") || uid == QLatin1String("BuiltInMicrophoneDevice") ||
               containsAny(uid, {QStringLiteral("AppleUSBAudioEngine"), QStringLiteral("AppleHDAEngineInput")}) ||
               isLinuxBuiltIn(uid, "input");
    return transport == Transport::Bluetooth || uid.contains(QLatin1String(":input")) ||
           uid.startsWith(QLatin1String("bluez_"));
}

bool isRecognizedOutputUID(const QString &uid, std::uint32_t transport)
{
    // Unlike the input rule, the id words count here whatever the transport; only the Linux card
    // prefix also needs the built-in one.
    return uid == QLatin1String("BuiltInHeadphoneOutputDevice") || uid == QLatin1String("BuiltInMicrophoneDevice") ||
           containsAny(uid, {QStringLiteral("AppleHDAEngineOutput"), QStringLiteral("BuiltInSpeakerDevice"),
                             QStringLiteral("AppleGFXHDAEngineOutputDP")}) ||
           transport == Transport::Bluetooth || uid.contains(QLatin1String(":output")) || isDisplayUID(uid) ||
           // Linux
           (transport == Transport::BuiltIn && isLinuxBuiltIn(uid, "output")) || transport == Transport::HDMI ||
           uid.startsWith(QLatin1String("bluez_"));
}

bool isFilteredUID(const QString &uid)
{
    static const QStringList words = {
        QStringLiteral("Aggregate"), QStringLiteral("com.veltrin"), QStringLiteral("VeltrinEngine"),
        QStringLiteral("com.audiojinglex.soundtree.mastereffect"), QStringLiteral("com.aunbox.audio"),
        QStringLiteral("BGMDevice"), QStringLiteral("BlackHole"),
        // Linux
        QStringLiteral("~:Veltrin_"), kZorvaneLoopbackUID};
    // An id such as "bluez_sink.x.monitor" is recognised as an input by its prefix, yet filtered
    // here by its ending.
    return containsAny(uid, words) || uid.endsWith(QLatin1String(".monitor"));
}

OutputKind outputKindOf(const QString &uid, std::uint32_t transport, const QString &activePortName)
{
    // The port name counts only for built-in devices; a Bluetooth output with a headphone port
    // falls through to External.
    if (uid == QLatin1String("BuiltInHeadphoneOutputDevice") ||
        (transport == Transport::BuiltIn && activePortName.contains(QLatin1String("headphone"), Qt::CaseInsensitive)))
        return OutputKind::Headphone;
    // Must come before the ":output" rule: "AppleHDAEngineOutput:1:output" fits both and is meant
    // to be BuiltIn.
    if (uid == QLatin1String("BuiltInMicrophoneDevice") ||
        containsAny(uid, {QStringLiteral("AppleHDAEngineOutput"), QStringLiteral("BuiltInSpeakerDevice")}))
        return OutputKind::BuiltIn;
    if (transport == Transport::Bluetooth || uid.contains(QLatin1String(":output")) || transport == Transport::USB)
        return OutputKind::External;
    // Tested before the built-in fallback, so a display id on a built-in card is a Display.
    if (isDisplayUID(uid) || transport == Transport::HDMI)
        return OutputKind::Display;
    if (transport == Transport::BuiltIn)
        return OutputKind::BuiltIn;
    return OutputKind::Other;
}

InputKind inputKindOf(const QString &uid, std::uint32_t transport)
{
    // A Bluetooth microphone ends here as Other, although isRecognizedInputUID accepts it.
    if (transport != Transport::BuiltIn)
        return InputKind::Other;
    if (uid == QLatin1String("BuiltInHeadphoneInputDevice"))
        return InputKind::Headphone;
    if (uid == QLatin1String("BuiltInMicrophoneDevice") || uid.contains(QLatin1String("AppleHDAEngineInput")) ||
        isLinuxBuiltIn(uid, "input"))
        return InputKind::BuiltInMicrophone;
    return InputKind::Other;
}

int loopbackRank(const QString &name)
{
    static const QStringList names = {QStringLiteral("BlackHole 16ch"), QStringLiteral("Soundflower (2ch)"),
                                      QStringLiteral("Soundflower (64ch)"), kZorvaneLoopbackName};
    // The table's order is the ranking: "BlackHole 16ch" is 0 and the program's own loopback 3.
    // The whole name must match, so "BlackHole 2ch" gives -1.
    return int(names.indexOf(name));
}

} // namespace zv
