// A non-owning reference to something callable: what a team of threads or a stream is handed
// to run, without the allocation of std::function.
#pragma once

namespace tbd {

// A non-owning reference to something callable as R(Args...): cheaper than std::function and,
// unlike it, it never allocates, so passing one cannot throw.
template <class Signature>
class CFunctionRef;

template <class R, class... Args>
class CFunctionRef<R(Args...)> {
public:
    template <class F>
    CFunctionRef(F& f) : m_object(&f), m_call([](void* o, Args... a) -> R { return (*static_cast<F*>(o))(a...); }) {}
    R operator()(Args... a) const { return m_call(m_object, a...); }

private:
    void* m_object;
    R (*m_call)(void*, Args...);
};

}  // namespace tbd
