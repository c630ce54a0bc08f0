#pragma once
// One object per thread, lent to one user at a time; a user nested inside
// another's loan makes its own. For objects that cost far more to make than
// to use, such as text break iterators. `make` may return null; `get()` is
// then null too.

#include <memory>

namespace scrivla::platform {

template <typename T, std::unique_ptr<T> (*make)()>
class ThreadLocalLoan {
public:
    ThreadLocalLoan()
    {
        if (!t_busy) {
            if (!t_cached)
                t_cached = make();
            if (t_cached) {
                t_busy = true;
                m_object = t_cached.get();
                return;
            }
        }
        m_own = make();
        m_object = m_own.get();
    }
    ~ThreadLocalLoan()
    {
        if (!m_own && m_object)
            t_busy = false;
    }
    ThreadLocalLoan(const ThreadLocalLoan&) = delete;
    ThreadLocalLoan& operator=(const ThreadLocalLoan&) = delete;

    T* get() const { return m_object; }

private:
    static inline thread_local std::unique_ptr<T> t_cached;
    static inline thread_local bool t_busy = false;
    std::unique_ptr<T> m_own;
    T* m_object = nullptr;
};

} // namespace scrivla::platform
