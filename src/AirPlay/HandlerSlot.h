#pragma once
// A handler that a client sets and clears on the main thread while a stream's queue calls it.
//
// Calls and changes are serialised: set() (also with nullptr) returns only once no call of the old handler
// runs, and the old handler is never called after it returned. A handler may replace or clear its own slot
// from inside a call. A handler must not wait for the thread that changes the slot (the main thread).
#include <functional>
#include <mutex>

namespace zv {

template <class... Args> class HandlerSlot {
public:
    using Function = std::function<void(Args...)>;

    HandlerSlot() = default;
    HandlerSlot(const HandlerSlot &) = delete;
    HandlerSlot &operator=(const HandlerSlot &) = delete;
    HandlerSlot &operator=(Function f)
    {
        set(std::move(f));
        return *this;
    }

    void set(Function f)
    {
        std::lock_guard lock(m_mutex);
        m_function = std::move(f);
    }
    explicit operator bool() const
    {
        std::lock_guard lock(m_mutex);
        return bool(m_function);
    }
    // Calls the handler when one is set; whether one was.
    bool operator()(Args... args) const
    {
        std::lock_guard lock(m_mutex);
        if (!m_function)
            return false;
        const Function call = m_function; // the handler may replace itself meanwhile
        call(args...);
        return true;
    }

private:
    mutable std::recursive_mutex m_mutex;
    Function m_function;
};

} // namespace zv
