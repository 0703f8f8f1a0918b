/*
 * Grabs key combinations on the desktop and turns their presses into notifications. Registration
 * translates the program's key code and mask into a keysym and desktop modifiers, then keeps the
 * original pair in a map under the grab's reference. A press arrives with that reference alone, so
 * the pair is looked up there and posted. Registration, release and press share the map without a
 * lock and must therefore stay on one thread.
 */
#include "engine/HotKey.h"

#include "engine/NSObject+Tools.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/GlobalHotKeys.h"

#include <QVariantMap>

#include <map>

namespace zv {

namespace {

struct Registered {
    std::uint32_t keyCode;
    std::uint32_t modifiers;
};

// Registered hot keys by reference; touched on the main thread only.
std::map<HotKeyRef, Registered> &registry()
{
    static std::map<HotKeyRef, Registered> map;
    return map;
}

void onPress(GlobalHotKeys::GrabId id)
{
    // A press whose reference has left the map is dropped without a notification.
    auto it = registry().find(id);
    if (it != registry().end())
        GlobalHotKeyHandler(it->second.modifiers, it->second.keyCode);
}

unsigned desktopModifiers(std::uint32_t mask)
{
    // "⌘" with "⇧" is 256 + 512 = 768 and becomes HotKeyControl | HotKeyShift; bits outside the
    // four masks are ignored.
    unsigned m = 0;
    if (mask & kHotKeyCommandMask)
        m |= HotKeyControl;
    if (mask & kHotKeyControlMask)
        m |= HotKeySuper;
    if (mask & kHotKeyOptionMask)
        m |= HotKeyAlt;
    if (mask & kHotKeyShiftMask)
        m |= HotKeyShift;
    return m;
}

} // namespace

std::uint32_t modifierMaskOfGlyph(const QString &glyph)
{
    if (glyph == QStringLiteral("⌃"))
        return kHotKeyControlMask;
    if (glyph == QStringLiteral("⌥"))
        return kHotKeyOptionMask;
    if (glyph == QStringLiteral("⇧"))
        return kHotKeyShiftMask;
    if (glyph == QStringLiteral("⌘"))
        return kHotKeyCommandMask;
    return 0;
}

HotKeyRef HotKey::registGobleHotKey(std::uint32_t keyCode, std::uint32_t modifiers)
{
    // Codes above 0xFFFF are refused before the cast, which would otherwise wrap 0x10001 to 1 and
    // look up a different key.
    const std::uint32_t keysym = keyCode <= 0xFFFF ? keySymForKeyCode(std::uint16_t(keyCode)) : 0;
    if (!keysym) {
        logFailure("registGobleHotKey", int(keyCode), QStringLiteral("no key has this key code"));
        return 0;
    }
    GlobalHotKeys &backend = GlobalHotKeys::system();
    // The back end keeps one press handler and replaces it, so presses never reach more than one handler.
    backend.setPressHandler(onPress);
    MaybeError error;
    const HotKeyRef ref = backend.grab(keysym, desktopModifiers(modifiers), &error);
    if (!ref) {
        logFailure("registGobleHotKey", error ? error->code : 0,
                   QStringLiteral("key %1 with modifiers %2: %3")
                       .arg(keyCode)
                       .arg(modifiers)
                       .arg(error ? error->message : QString()));
        return 0;
    }
    registry()[ref] = {keyCode, modifiers};
    return ref;
}

void HotKey::unregistHotKey(HotKeyRef ref)
{
    if (!ref)
        return;
    registry().erase(ref);
    GlobalHotKeys::system().ungrab(ref);
}

void GlobalHotKeyHandler(std::uint32_t signature, std::uint32_t id)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kHotKeyReceivedNotificationKey),
                                             {{QString::fromLatin1(kHotKeyIDKey), QVariant::fromValue(id)},
                                              {QString::fromLatin1(kModifiersKey), QVariant::fromValue(signature)}});
}

} // namespace zv
