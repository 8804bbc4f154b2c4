#pragma once
// Lets a custom view take modifiers directly: `Header { .title = t }.padding(8)` rather than
// `View(Header { .title = t }).padding(8)`. Written as members rather than a base class so the view stays an
// aggregate (a base would take the first brace). Put `TARNWICK_VIEW_MODIFIERS` in the public part:
//
//     struct Header {
//         std::string title;
//         ui::View body(const ui::Environment& env) const;
//         TARNWICK_VIEW_MODIFIERS
//     };
//
// A data member named like a modifier (`font`, `id`, `offset`, ...) clashes with it: name the member otherwise.
#include <utility>
#include <vector>

#include "UI/View.hpp"

namespace tarnwick::ui::detail {
// `*this` made to depend on a modifier's arguments, so a view type's node is only made in files that modify it.
template <class... A, class V> const V& deferred(const V& view) { return view; }
}

// Makes one method for a modifier whose template arguments, if it has any, can be deduced from the
// call. `name` serves both as the new method and as the View method it calls, so it must match
// View's spelling exactly. For `header.opacity(0.5)`, `A` is `double` and the body becomes
// `View(deferred<double>(*this)).opacity(0.5)`. Overloads and default arguments are settled by
// View, since just the arguments written at the call are passed on. The struct must be copyable:
// `deferred` returns a const reference, so even a temporary is copied into the View. The leading
// `::` lets the macro expand in any namespace.
#define TARNWICK_VIEW_FORWARD_(name)                                                                          \
    template <class... A> ::tarnwick::ui::View name(A&&... a) const {                                          \
        return ::tarnwick::ui::View(::tarnwick::ui::detail::deferred<A...>(*this)).name(std::forward<A>(a)...);                                        \
    }
// The form for modifiers whose `Key` appears in no deducible argument, so the caller has to name
// it: `header.environment<FontKey>(font)` sets `Key` to `FontKey` and deduces `A` from `font`.
// Only `Key` is named again in the inner call; View deduces the rest, such as the callable type of
// `onPreferenceChange`, from the forwarded arguments. With the plain form, a type written in angle
// brackets would be taken as the first argument's type instead. `onChange` and `task` are
// templates too, but their types follow from their arguments, so they use the plain form.
#define TARNWICK_VIEW_FORWARD_KEYED_(name)                                                                    \
    template <class Key, class... A> ::tarnwick::ui::View name(A&&... a) const {                               \
        return ::tarnwick::ui::View(::tarnwick::ui::detail::deferred<Key, A...>(*this)).template name<Key>(std::forward<A>(a)...);                          \
    }

// A View modifier can be called directly on a struct only if it is listed here; otherwise wrap the
// struct in `View(...)` first. Each line but the last must end in a backslash, and notes inside
// must be block comments, because `//` would swallow the rest of the joined line. In
// `contextMenu({ ... })` the braces give nothing to deduce `E` from, so its default, `MenuEntry`,
// applies. Being a template parameter, `E` also delays the need for the complete type until the
// call, as View.hpp only forward declares it. `alert` does the same for its buttons, but deduces
// `B` from the binding passed.
#define TARNWICK_VIEW_MODIFIERS                                                                               \
    TARNWICK_VIEW_FORWARD_(frame)                                                                              \
    TARNWICK_VIEW_FORWARD_(padding)                                                                            \
    TARNWICK_VIEW_FORWARD_(offset)                                                                             \
    TARNWICK_VIEW_FORWARD_(position)                                                                           \
    TARNWICK_VIEW_FORWARD_(fixedSize)                                                                          \
    TARNWICK_VIEW_FORWARD_(layoutPriority)                                                                     \
    TARNWICK_VIEW_FORWARD_(zIndex)                                                                             \
    TARNWICK_VIEW_FORWARD_(aspectRatio)                                                                        \
    TARNWICK_VIEW_FORWARD_(scaledToFit)                                                                        \
    TARNWICK_VIEW_FORWARD_(scaledToFill)                                                                       \
    TARNWICK_VIEW_FORWARD_(background)                                                                         \
    TARNWICK_VIEW_FORWARD_(overlay)                                                                            \
    TARNWICK_VIEW_FORWARD_(id)                                                                                 \
    TARNWICK_VIEW_FORWARD_(opacity)                                                                            \
    TARNWICK_VIEW_FORWARD_(clipShape)                                                                          \
    TARNWICK_VIEW_FORWARD_(clipped)                                                                            \
    TARNWICK_VIEW_FORWARD_(contentShape)                                                                       \
    TARNWICK_VIEW_FORWARD_(mask)                                                                               \
    TARNWICK_VIEW_FORWARD_(shadow)                                                                             \
    TARNWICK_VIEW_FORWARD_(blur)                                                                               \
    TARNWICK_VIEW_FORWARD_(brightness)                                                                         \
    TARNWICK_VIEW_FORWARD_(scaleEffect)                                                                        \
    TARNWICK_VIEW_FORWARD_(rotationEffect)                                                                     \
    TARNWICK_VIEW_FORWARD_(compositingGroup)                                                                   \
    TARNWICK_VIEW_FORWARD_(blendMode)                                                                          \
    TARNWICK_VIEW_FORWARD_(hidden)                                                                             \
    TARNWICK_VIEW_FORWARD_(transformEnvironment)                                                               \
    TARNWICK_VIEW_FORWARD_KEYED_(environment)                                                                  \
    TARNWICK_VIEW_FORWARD_(font)                                                                               \
    TARNWICK_VIEW_FORWARD_(foregroundStyle)                                                                    \
    TARNWICK_VIEW_FORWARD_(lineLimit)                                                                          \
    TARNWICK_VIEW_FORWARD_(truncation)                                                                         \
    TARNWICK_VIEW_FORWARD_(minimumScaleFactor)                                                                 \
    TARNWICK_VIEW_FORWARD_(allowsTightening)                                                                   \
    TARNWICK_VIEW_FORWARD_(tracking)                                                                           \
    TARNWICK_VIEW_FORWARD_(multilineTextAlignment)                                                             \
    TARNWICK_VIEW_FORWARD_(textCase)                                                                           \
    TARNWICK_VIEW_FORWARD_(colorScheme)                                                                        \
    TARNWICK_VIEW_FORWARD_(labelsHidden)                                                                       \
    TARNWICK_VIEW_FORWARD_KEYED_(preference)                                                                   \
    TARNWICK_VIEW_FORWARD_KEYED_(anchorPreference)                                                             \
    TARNWICK_VIEW_FORWARD_KEYED_(onPreferenceChange)                                                           \
    TARNWICK_VIEW_FORWARD_KEYED_(overlayPreferenceValue)                                                       \
    TARNWICK_VIEW_FORWARD_KEYED_(backgroundPreferenceValue)                                                    \
    TARNWICK_VIEW_FORWARD_(coordinateSpace)                                                                    \
    TARNWICK_VIEW_FORWARD_(onAppear)                                                                           \
    TARNWICK_VIEW_FORWARD_(onDisappear)                                                                        \
    TARNWICK_VIEW_FORWARD_(onChange)                                                                           \
    TARNWICK_VIEW_FORWARD_(task)                                                                               \
    TARNWICK_VIEW_FORWARD_(observe)                                                                            \
    TARNWICK_VIEW_FORWARD_(animation)                                                                          \
    TARNWICK_VIEW_FORWARD_(transaction)                                                                        \
    TARNWICK_VIEW_FORWARD_(transition)                                                                         \
    TARNWICK_VIEW_FORWARD_(contentTransition)                                                                  \
    TARNWICK_VIEW_FORWARD_(symbolEffect)                                                                       \
    TARNWICK_VIEW_FORWARD_(accessibilityLabel)                                                                 \
    TARNWICK_VIEW_FORWARD_(accessibilityIdentifier)                                                            \
    TARNWICK_VIEW_FORWARD_(accessibilityHidden)                                                                \
    TARNWICK_VIEW_FORWARD_(accessibilityValue)                                                                 \
    TARNWICK_VIEW_FORWARD_(accessibilityHint)                                                                  \
    TARNWICK_VIEW_FORWARD_(accessibilityAddTraits)                                                             \
    TARNWICK_VIEW_FORWARD_(accessibilityRemoveTraits)                                                          \
    TARNWICK_VIEW_FORWARD_(accessibilityElement)                                                               \
    TARNWICK_VIEW_FORWARD_(accessibilityAction)                                                                \
    TARNWICK_VIEW_FORWARD_(accessibilityAdjustableAction)                                                      \
    TARNWICK_VIEW_FORWARD_(allowsHitTesting)                                                                   \
    TARNWICK_VIEW_FORWARD_(gesture)                                                                            \
    TARNWICK_VIEW_FORWARD_(simultaneousGesture)                                                                \
    TARNWICK_VIEW_FORWARD_(highPriorityGesture)                                                                \
    TARNWICK_VIEW_FORWARD_(onTapGesture)                                                                       \
    TARNWICK_VIEW_FORWARD_(onLongPressGesture)                                                                 \
    TARNWICK_VIEW_FORWARD_(onHover)                                                                            \
    TARNWICK_VIEW_FORWARD_(onContinuousHover)                                                                  \
    TARNWICK_VIEW_FORWARD_(onScrollWheel)                                                                      \
    TARNWICK_VIEW_FORWARD_(onKeyPress)                                                                         \
    TARNWICK_VIEW_FORWARD_(onExitCommand)                                                                      \
    TARNWICK_VIEW_FORWARD_(onSecondaryClick)                                                                   \
    TARNWICK_VIEW_FORWARD_(disabled)                                                                           \
    TARNWICK_VIEW_FORWARD_(pointerStyle)                                                                       \
    TARNWICK_VIEW_FORWARD_(focusable)                                                                          \
    TARNWICK_VIEW_FORWARD_(popover)                                                                            \
    TARNWICK_VIEW_FORWARD_(sheet)                                                                              \
    /* Spelled out where a braced list is the usual argument, which a forwarding template cannot take. */     \
    ::tarnwick::ui::View padding(::tarnwick::EdgeInsets insets) const {                                     \
        return ::tarnwick::ui::View(*this).padding(insets);                                                    \
    }                                                                                                          \
    template <class E = ::tarnwick::ui::MenuEntry> ::tarnwick::ui::View contextMenu(std::vector<E> entries) const {   \
        return ::tarnwick::ui::View(::tarnwick::ui::detail::deferred<E>(*this)).contextMenu(std::move(entries));                                    \
    }                                                                                                          \
    template <class E = ::tarnwick::ui::MenuEntry> ::tarnwick::ui::View pullDownMenu(std::vector<E> entries) const {  \
        return ::tarnwick::ui::View(::tarnwick::ui::detail::deferred<E>(*this)).pullDownMenu(std::move(entries));                                   \
    }                                                                                                          \
    template <class B, class E = ::tarnwick::ui::AlertButton>                                                  \
    ::tarnwick::ui::View alert(const std::string& title, B isPresented, std::vector<E> buttons, const std::string& message = {}) const { \
        return ::tarnwick::ui::View(::tarnwick::ui::detail::deferred<B>(*this)).alert(title, std::move(isPresented), std::move(buttons), message);  \
    }
