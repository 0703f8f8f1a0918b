#pragma once
// "At most one open at a time" for a class of pop-ups (menus, drop-downs, bubbles).
//
// OpenSlot<T> is a process-wide slot per class T that names the instance opened last. The slot holds
// the instance weakly: a freed instance leaves it empty, so it never points at a dead object.
//
//   if (PopMenu *other = OpenSlot<PopMenu>::current(); other && other != this)
//       other->hidden();                       // close the one open before
//   OpenSlot<PopMenu>::set(this);              // ... show this one ...
//   OpenSlot<PopMenu>::clearIf(this);          // on closing: empty the slot only if it is ours
//
// Main thread only.
#include <QPointer>

namespace zv::kit {

template <class T> class OpenSlot {
public:
    static T *current() { return slot().data(); }
    static void set(T *instance) { slot() = instance; }
    static void clearIf(const T *instance)
    {
        if (slot().data() == instance)
            slot().clear();
    }
    static void clear() { slot().clear(); }

private:
    static QPointer<T> &slot()
    {
        static QPointer<T> s;
        return s;
    }
};

} // namespace zv::kit
