/*
 * Lays out the password form as a column: a lock with the network's name, a secure field, an error
 * if there is one, then Cancel and Join. Submitting from the field and pressing Join run one
 * closure, and it shares its empty check with submit(). Nothing here clears the password or closes
 * the form, so both are left to whoever supplies the callbacks.
 */
#include "Tarnwick/IslandContent/WiFiPasswordPrompt.hpp"

#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// An empty password or an unset `onJoin` makes this do nothing, without any message.
void submitIfTyped(const std::string& password, const std::function<void(const std::string&)>& onJoin) {
    if (!password.empty() && onJoin) onJoin(password);
}
}

void WiFiPasswordPrompt::submit() const { submitIfTyped(password.get(), onJoin); }

ui::View WiFiPasswordPrompt::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The handlers below run after this call has returned, so they capture bindings and a copy of
    // `onJoin`, not `this`.
    const auto typed = password.binding();
    const auto focused = fieldFocused.binding();
    // Submits what the field holds now, through the state's binding.
    const auto submitTyped = [typed, join = onJoin] { submitIfTyped(typed.get(), join); };

    const ui::View title = ui::HStack(ui::VerticalAlignment::center, 6 * f,
                                      { ui::Image::system("lock.fill")
                                            .font(ui::Font::system(scaled(10, f), ui::Weight::bold))
                                            .foregroundStyle(ui::primary.opacity(0.7)),
                                        ui::Text("Password for " + network.ssid)
                                            .font(ui::Font::system(scaled(11.5, f), ui::Weight::medium))
                                            .foregroundStyle(ui::primary.opacity(0.92))
                                            .lineLimit(1) });
    ui::TextField field = ui::SecureField("Password", password.binding());
    field.onSubmit = submitTyped;
    // Focus goes both ways: the field reads the state and also writes it back.
    field.focus = ui::FocusBinding { [focused] { return focused.get(); }, [focused](bool on) { focused.set(on); } };
    const ui::View secure = ui::View(field)
                                .font(ui::Font::system(scaled(12, f)))
                                .padding(ui::Edge::horizontal, 8 * f)
                                .padding(ui::Edge::vertical, 6 * f)
                                .background(ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.1)));
    ui::Views rows { title, secure };
    // The error sits between the field and the buttons, so the column has three rows without it
    // and four with it.
    if (error)
        rows.push_back(ui::Text(*error)
                           .font(ui::Font::system(scaled(9.5, f)))
                           .foregroundStyle(PanelPalette::coral().opacity(0.9))
                           .lineLimit(2));
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, 6 * f,
                              { ui::Spacer(), PanelLinkButton { "Cancel", "xmark", onCancel },
                                PanelLinkButton { "Join", "wifi", submitTyped } }));
    // Focusing on appearance lets the user type at once, without clicking the field.
    return ui::VStack(ui::HorizontalAlignment::leading, 6 * f, rows).onAppear([focused] { focused.set(true); });
}

}
