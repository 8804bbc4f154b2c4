/*
 * Builds the login password sheet from its owner's pending request and hands the typed text back
 * to that owner. The OK button and the field's submit share one closure, which takes the text out
 * of the bound state, empties the state and then submits. Cancel and Escape share another, which
 * empties the state and cancels the request. Both hold the owner as a plain pointer, so it has to
 * outlive the view that was built.
 */
#include "Tarnwick/PasswordsViews/OwnerPasswordSheetView.hpp"

#include "Platform/OwnerAuthentication.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// The text is copied out first, since the state is emptied before the sheet sees anything. An
// empty field or a null sheet ends here without a submit.
void submitOwnerPassword(OwnerPasswordSheet* sheet, const ui::Binding<std::string>& typed) {
    std::string text = typed.get();
    // The state's copy is overwritten before it is let go.
    std::string blank(text.size(), '\0');
    typed.set(blank);
    typed.set({});
    // The field's onSubmit has no check of its own for emptiness, unlike the OK button, so the
    // empty case has to be caught here.
    if (text.empty() || !sheet) {
        platform::wipeText(text);
        return;
    }
    sheet->submit(text);
}

}  // namespace

// The reason has to read on after "wants to": "show a password" gives "Tarnwick wants to show a
// password."
std::string OwnerPasswordSheetView::reasonText(const std::string& reason) {
    return "Tarnwick wants to " + reason + ". Enter your login password to allow this.";
}

ui::View OwnerPasswordSheetView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // This has to come before the pending request is read through the pointer.
    if (!owner) return ui::View();
    const auto request = owner->pending.get();
    const auto typed = password.binding();
    const auto focused = fieldFocused.binding();
    OwnerPasswordSheet* s = owner;
    const auto ok = [s, typed] { submitOwnerPassword(s, typed); };
    const auto cancel = [s, typed] {
        typed.set({});
        s->cancel();
    };

    ui::Views rows { ui::HStack(ui::VerticalAlignment::center, scaled(8, f),
                                { ui::Image::system("key.fill").font(ui::Font::system(scaled(18, f), ui::Weight::medium)),
                                  ui::Text("Login password").font(ui::Font::system(scaled(14, f), ui::Weight::semibold)) }) };
    // Without a pending request the sheet still has its title, field and buttons, only no
    // explanation.
    if (request) {
        if (request->message)
            rows.push_back(ui::Text(*request->message).font(ui::Font::system(scaled(12, f))).fixedSize(false, true));
        rows.push_back(ui::Text(reasonText(request->reason))
                           .font(ui::Font::system(scaled(11, f)))
                           .foregroundStyle(ui::secondary)
                           .fixedSize(false, true));
    }
    ui::TextField field = ui::SecureField("Password", typed);
    field.label = "Login password";
    field.onSubmit = ok;
    field.onEscape = cancel;
    field.focus = ui::FocusBinding { [focused] { return focused.get(); }, [focused](bool on) { focused.set(on); } };
    rows.push_back(ui::View(field)
                       .font(ui::Font::system(scaled(13, f)))
                       .padding(ui::Edge::horizontal, scaled(8, f))
                       .padding(ui::Edge::vertical, scaled(6, f))
                       .background(ui::RoundedRectangle(scaled(7, f), ui::CornerStyle::continuous).fill(ui::primary.opacity(0.1))));
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(8, f),
                              { ui::Spacer(),
                                ui::keyboardShortcut(ui::Button("Cancel", cancel), ui::KeyboardShortcut::cancelAction, cancel),
                                ui::keyboardShortcut(ui::Button("OK", ok), ui::KeyboardShortcut::defaultAction, ok,
                                                     !typed.get().empty()) }));
    // The pending request belongs to the owner and not to this view's state, so the owner is
    // observed too.
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(10, f), rows)
        .padding(scaled(16, f))
        .frame(ui::width(scaled(300, f)))
        .onAppear([focused] { focused.set(true); })
        .observe(*owner);
}

}
