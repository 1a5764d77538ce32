#pragma once

// One subscriber's place in a single-subscriber event slot that may already be taken. Attach
// exchanges the slot's handler for the link's: the slot then runs the link's own handler, which
// calls on to the handler it replaced through Next. Detach gives the slot back whatever happened
// since: when the slot still holds the link, the replaced handler goes back in; when a later
// subscriber took the slot over on top of the link, the link stays in that chain as a plain
// pass-through to the handler it replaced, so links can be detached in any order.
//
// Main thread only, like the slots it is used with; the exchange function takes whatever lock the
// slot's owner takes to set its handler. The slot's owner must outlive the attachment (Detach, or
// the link's destruction, writes to the slot).

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature>
class TEventLink;

template <typename R, typename... Args>
class TEventLink<R(Args...)>
{
public:
    using THandler = std::function<R(Args...)>;
    // Puts a handler into the slot and returns the one it replaces.
    using TExchange = std::function<THandler(THandler)>;

    TEventLink() = default;
    ~TEventLink() { Detach(); }
    TEventLink(const TEventLink &) = delete;
    TEventLink &operator=(const TEventLink &) = delete;

    bool Attached() const { return m_state != nullptr; }

    // Detaches first when attached. unsetAnswer is what Next answers when the link replaced no
    // handler (for a slot whose owner treats "no handler" as that answer).
    template <typename... Answer>
    void Attach(TExchange exchange, THandler own, Answer... unsetAnswer)
    {
        static_assert(sizeof...(Answer) <= 1 && (std::is_void_v<R> || sizeof...(Answer) == 1),
                      "a slot with an answer needs the answer given when no handler follows");
        Detach();
        auto state = std::make_shared<TState>();
        state->own = std::move(own);
        if constexpr (!std::is_void_v<R>)
            state->unsetAnswer = R(unsetAnswer...);
        state->next = exchange(TCall{state});
        m_state = std::move(state);
        m_exchange = std::move(exchange);
    }

    void Detach()
    {
        if (!m_state)
            return;
        THandler current = m_exchange(m_state->next);
        const TCall *call = current.template target<TCall>();
        if (!call || call->state != m_state)
            m_exchange(std::move(current));
        m_state->own = nullptr;
        m_state.reset();
        m_exchange = nullptr;
    }

    // The handler that the link replaced; without one, nothing (or the unset answer).
    R Next(Args... args) const
    {
        if (!m_state)
            return Answer();
        return m_state->Next(std::forward<Args>(args)...);
    }

private:
    using TAnswer = std::conditional_t<std::is_void_v<R>, bool, R>;

    struct TState
    {
        THandler own;
        THandler next;
        TAnswer unsetAnswer{};

        R Next(Args... args) const
        {
            if (next)
                return next(std::forward<Args>(args)...);
            if constexpr (!std::is_void_v<R>)
                return unsetAnswer;
        }
    };

    // The slot's handler: the own handler while attached, else straight on to the replaced one.
    struct TCall
    {
        std::shared_ptr<TState> state;

        R operator()(Args... args) const
        {
            // Kept alive for the call: the own handler may detach its link.
            const std::shared_ptr<TState> held = state;
            if (held->own) {
                const THandler own = held->own;
                return own(std::forward<Args>(args)...);
            }
            return held->Next(std::forward<Args>(args)...);
        }
    };

    R Answer() const
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }

    std::shared_ptr<TState> m_state;
    TExchange m_exchange;
};
