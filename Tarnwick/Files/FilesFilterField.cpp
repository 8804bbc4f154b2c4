/*
 * Keeps the filter field's keyboard focus in step with the host's isEditing binding. Each pass
 * through body reports the window state and the host's wish to the shared bookkeeping object,
 * which takes the focus on a later main-queue turn. Focus changes travel back through setFocused
 * and editingChanged to the binding.
 */
#include "Tarnwick/Files/FilesFilterField.hpp"

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Presentation.hpp"
#include "UI/TextEditing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

void FilesFilterTextField::requestFocus(bool wanted) {
    wantsFocus = wanted;
    if (!wanted || !isInWindow || hasFocus || focusScheduled) return;
    focusScheduled = true;
    std::weak_ptr<FilesFilterTextField> weak = weak_from_this();
    MainQueue::shared().async([weak] {
        if (auto self = weak.lock()) self->applyFocus();
    });
}

// The wish, the window or the focus may have changed since scheduling, so all three are tested
// again. The pending flag is cleared first, so that a later request can schedule anew even if this
// one gives up.
void FilesFilterTextField::applyFocus() {
    focusScheduled = false;
    if (!wantsFocus || !isInWindow || hasFocus) return;
    ++focusAttempts;
    setFocused(true);
    if (hasFocus && placeCaretAtEnd) placeCaretAtEnd();
}

void FilesFilterTextField::setInWindow(bool inWindow) {
    const bool entered = inWindow && !isInWindow;
    isInWindow = inWindow;
    if (entered) requestFocus(wantsFocus);
}

void FilesFilterTextField::setFocused(bool focused) {
    // Reporting real changes only keeps the binding and the bookkeeping from calling each other in
    // circles.
    if (hasFocus == focused) return;
    hasFocus = focused;
    if (editingChanged) editingChanged(focused);
}

ui::View FilesFilterField::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto state = field.get();
    const auto editing = isEditing;
    state->editingChanged = [editing](bool focused) {
        if (editing.get() != focused) editing.set(focused);
    };
    state->setInWindow(env.get<ui::PresentationHostKey>().panel.lock() != nullptr);
    // An editing that ended from outside (the host cleared it) gives the focus up.
    if (!isEditing.get() && state->hasFocus) {
        // Written directly, without setFocused, because the host already knows that editing has
        // ended.
        state->hasFocus = false;
    }
    // Comes after setInWindow, because a request outside a window is only remembered.
    state->requestFocus(isEditing.get());
    const auto caret = selection.binding();
    const auto typed = text;
    state->placeCaretAtEnd = [caret, typed] {
        const auto n = typed.get().size();
        caret.set({ n, n });
    };
    // The field edits this view's own selection, so the caret can be placed when the focus arrives.
    ui::TextField input { .prompt = placeholder,
                          .text = text,
                          .onSubmit = onSubmit,
                          .onEscape = onCancel,
                          .focus = ui::FocusBinding { [state] { return state->hasFocus; }, [state](bool focused) { state->setFocused(focused); } },
                          .selection = selection,
                          .label = fieldLabel };
    return ui::View(input).font(ui::Font::system(12 * f));
}

}
