/*
 * Builds the Bluetooth menu from the current state of one service, along with the device rows and
 * pairing prompt shown inside it. The menu's body picks one content area and one status area by
 * fixed priority and passes both to the shared WiFiMenuLayout. Rows and prompt receive values and
 * callbacks; the callbacks lead back to the service, whose observed changes feed the next pass.
 * They hold the service as a raw pointer, so it must outlive the views and their handlers.
 * Appearing and disappearing bracket the service's active refresh.
 */
#include "Tarnwick/SystemServicesViews/BluetoothMenuView.hpp"

#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SystemServices/BluetoothSessions.hpp"
#include "Tarnwick/SystemServicesViews/WiFiMenuViews.hpp"

namespace tarnwick {

namespace {

using Op = BluetoothService::ConnectionOperation;

// With wraps set, the text keeps its full height at the width offered and so runs onto further
// lines. Device rows leave it off because they limit the status to one line.
ui::View secondaryText(const std::string& text, double size, bool wraps = false) {
    ui::View t = ui::Text(text).font(ui::Font::system(size)).foregroundStyle(ui::secondary);
    return wraps ? t.fixedSize(false, true) : t;
}

// Takes no factor, unlike the helpers around it; islandScaledControl is left to handle the scale.
ui::View miniProgress() { return islandScaledControl(ui::ProgressView {}.environment<ui::ControlSizeKey>(ui::ControlSize::mini)); }

// The minimum height keeps the content area from shrinking to the height of a symbol and one line
// of text.
ui::View placeholder(const std::string& symbol, const std::string& message, double f) {
    return ui::VStack(ui::HorizontalAlignment::center, 6 * f,
                      { ui::Image::system(symbol).font(ui::Font::system(18 * f, ui::Weight::semibold)).foregroundStyle(ui::primary.opacity(0.35)),
                        secondaryText(message, 12 * f) })
        .frame(ui::maxWidth(ui::infinity).minHeight(64 * f));
}

ui::View heading(const std::string& title, double f) {
    return ui::Text(title).font(ui::Font::system(12 * f, ui::Weight::medium)).foregroundStyle(ui::secondary);
}

// Style, font and height are set on the row, so the buttons passed in inherit them and need no
// styling of their own.
ui::View buttonRow(ui::Views children, double f) {
    return ui::HStack(ui::VerticalAlignment::center, std::nullopt, std::move(children))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .font(ui::Font::system(13 * f))
        .frame(ui::minHeight(32 * f));
}

// Keeps its full height so that a long error message wraps instead of being cut off.
ui::View redText(const std::string& text, double size) {
    return ui::Text(text).font(ui::Font::system(size)).foregroundStyle(ui::Color::red).fixedSize(false, true);
}

}

// MARK: Device row

std::string BluetoothDeviceRow::statusText() const {
    // The order matters. An action label replaces everything else, and a running operation hides
    // the connection state, so a device that still counts as connected reads "Disconnecting…". An
    // idle, unconnected device shows the action "Connect", not a state.
    if (actionLabel) return *actionLabel;
    if (operation == Op::connecting) return "Connecting…";
    if (operation == Op::disconnecting) return "Disconnecting…";
    if (operation == Op::forgetting) return "Forgetting…";
    return device.isConnected ? "Connected" : "Connect";
}

// Follows the same order as statusText(), but the last case names the state, "Not connected",
// because the hint already speaks the action. A new operation needs a branch in both methods, or
// it falls through to the plain connection state.
std::string BluetoothDeviceRow::accessibilityValueText() const {
    if (actionLabel) return *actionLabel;
    if (operation == Op::connecting) return "Connecting";
    if (operation == Op::disconnecting) return "Disconnecting";
    if (operation == Op::forgetting) return "Forgetting";
    return device.isConnected ? "Connected" : "Not connected";
}

// Takes no account of a running operation, during which body() disables the row anyway.
std::string BluetoothDeviceRow::accessibilityHintText() const {
    if (actionLabel) return "Pair with this device";
    return device.isConnected ? "Disconnect from this device" : "Connect to this device";
}

// The address on the second line tells apart devices that share a name.
std::string BluetoothDeviceRow::helpText() const {
    const std::string verb = actionLabel ? "Pair with " : device.isConnected ? "Disconnect from " : "Connect to ";
    return verb + device.name + "\n" + device.address;
}

ui::View BluetoothDeviceRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const bool connected = device.isConnected;
    const std::string symbol = device.symbolName();
    // ActionSymbolView is given a concrete colour as its tint, so the primary colour is worked out
    // here from the colour scheme. The system image below can use the adaptive ui::primary
    // directly.
    const ui::Color primaryColor = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark ? ui::Color::white : ui::Color::black;

    // This one symbol name is drawn as the Bluetooth logo; any other name goes to the system image
    // as it is.
    ui::View glyph = symbol == "wave.3.forward"
                         ? ui::View(ActionSymbolView { .name = symbol,
                                                       .size = 13,
                                                       .tint = connected ? ui::Color::white : primaryColor,
                                                       .style = ActionIconStyle::current,
                                                       .usesBluetoothLogo = true })
                         : ui::View(ui::Image::system(symbol)
                                        .font(ui::Font::system(13 * f, ui::Weight::semibold))
                                        .foregroundStyle(connected ? ui::ShapeStyle(ui::Color::white) : ui::ShapeStyle(ui::primary)));
    // Both variants show a connection in blue. Glass gets no tint at all when unconnected, while
    // the plain disc falls back to a faint primary fill.
    ui::View disc = glass ? ui::View(ui::GlassEffectView::glass(ui::GlassStyle::regular,
                                                                connected ? std::optional<ui::Color>(ui::Color::blue) : std::nullopt, 13 * f))
                          : ui::Circle().fill(connected ? ui::ShapeStyle(ui::Color::blue) : ui::ShapeStyle(ui::primary.opacity(0.1)));
    ui::View symbolView = glyph.frame(ui::size(26 * f, 26 * f)).background(disc.accessibilityIdentifier("bluetooth.disc"));

    ui::Views line { symbolView.accessibilityIdentifier("bluetooth.symbol"), ui::Text(device.name).font(ui::Font::system(14 * f)).lineLimit(1),
                     ui::Spacer(8 * f), secondaryText(statusText(), 11 * f).lineLimit(1) };
    if (operation) line.push_back(miniProgress().frame(ui::size(12 * f, 12 * f)).accessibilityIdentifier("bluetooth.progress"));

    // The hover handler captures a copy of the state handle, not this row value, which is rebuilt
    // on later passes.
    const auto hover = hovering;
    // The highlight is always in the tree and only changes its fill, and the rectangular content
    // shape makes the gaps between name and status react to the pointer too. A row with an
    // operation under way is disabled whatever isEnabled says, so a second tap cannot start
    // another.
    ui::View button = ui::Button(ui::HStack(ui::VerticalAlignment::center, 8 * f, line)
                                     .padding(ui::Edge::horizontal, 4 * f)
                                     .frame(ui::height(34 * f))
                                     .background(ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous)
                                                     .fill(hovering.get() ? ui::ShapeStyle(ui::primary.opacity(0.07)) : ui::ShapeStyle(ui::Color::clear))
                                                     .accessibilityIdentifier("bluetooth.row.highlight"))
                                     .contentShape(ui::Rectangle()),
                                 onTap)
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .onHover([hover](bool inside) { hover.set(inside); })
                          .accessibilityLabel(device.name)
                          .accessibilityValue(accessibilityValueText())
                          .accessibilityHint(accessibilityHintText())
                          .disabled(operation.has_value() || !isEnabled)
                          .help(helpText());
    if (!error) return button;
    // The error sits outside the button, so it is neither part of the tap target nor disabled with
    // it. Its indent of 38 is the row's padding of 4, the disc's 26 and the spacing of 8, which
    // lines it up with the device name.
    return ui::VStack(ui::HorizontalAlignment::leading, 0,
                      { button, redText(*error, 11 * f).padding(ui::Edge::leading, 38 * f).padding(ui::Edge::bottom, 6 * f) });
}

// MARK: Pairing prompt

std::string BluetoothPairingPromptView::codeAccessibilityLabel(const std::string& code) {
    // Spaces make a screen reader speak the characters one by one: "0420" becomes "Pairing code 0
    // 4 2 0", not a number. The empty test avoids a leading space.
    std::string spaced;
    for (const char c : code) {
        if (!spaced.empty()) spaced += ' ';
        spaced += c;
    }
    return "Pairing code " + spaced;
}

// The prompt kind selects the middle part, and the device name and the exit command are common to
// every kind.
ui::View BluetoothPairingPromptView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    using K = BluetoothPairingPrompt::Kind;
    const auto codeDisplay = [&](const std::string& code) {
        return ui::Text(code)
            .font(ui::Font::system(24 * f, ui::Weight::medium, ui::FontDesign::monospaced))
            .accessibilityLabel(codeAccessibilityLabel(code));
    };
    // Callbacks are copied into locals so that the button handlers do not refer back to this view
    // value.
    const auto cancelAction = cancel;
    ui::Views part;
    switch (prompt.kind) {
    case K::confirmation: {
        // Both buttons answer through the same callback, false for a mismatch and true for a
        // match. If none is set, they do nothing.
        const auto answer = confirm;
        part.push_back(secondaryText("Does this code match the code on your device?", 12 * f));
        part.push_back(codeDisplay(prompt.code));
        part.push_back(buttonRow({ ui::Button("Doesn’t match", [answer] { if (answer) answer(false); }), ui::Spacer(),
                                   ui::Button("Pair", [answer] { if (answer) answer(true); }) },
                                 f));
        break;
    }
    // The code is typed on the other device, so nothing is confirmed here and Cancel is the only
    // button.
    case K::passkey:
        part.push_back(secondaryText("Enter this code on your device, then press Return or confirm there.", 12 * f, true));
        part.push_back(codeDisplay(prompt.code));
        part.push_back(buttonRow({ ui::Button("Cancel", cancelAction) }, f));
        break;
    case K::pin: {
        const auto submit = submitPIN;
        // Worked out again on each pass from the current text; Pair stays disabled until
        // bluetoothPINBytes() yields a value.
        const bool qualifies = bluetoothPINBytes(pin.get()).has_value();
        // The field writes and the submission reads through one binding.
        const auto text = pin.binding();
        ui::TextField field { "PIN", text };
        // Submitting from the field does not go through the Pair button, so its disabled state
        // gives no protection here and the PIN is checked again.
        field.onSubmit = [text, submit] {
            const std::string typed = text.get();
            if (submit && bluetoothPINBytes(typed)) submit(typed);
        };
        part.push_back(ui::View(std::move(field))
                           .font(ui::Font::system(13 * f))
                           .padding(8 * f)
                           .background(ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.1)))
                           .accessibilityLabel("Bluetooth pairing PIN"));
        // Reads the text when pressed, not when built. It has no check of its own and relies on
        // being disabled for a PIN that does not qualify.
        part.push_back(buttonRow({ ui::Button("Cancel", cancelAction), ui::Spacer(),
                                   ui::Button("Pair", [text, submit] { if (submit) submit(text.get()); }).disabled(!qualifies) },
                                 f));
        break;
    }
    // The three waiting kinds share one row and differ only in wording; each can still be
    // cancelled.
    case K::connecting:
    case K::authenticating:
    case K::verifying: {
        const char* words = prompt.kind == K::connecting ? "Connecting…" : prompt.kind == K::authenticating ? "Pairing…" : "Confirming pairing…";
        part.push_back(ui::HStack(ui::VerticalAlignment::center, 8 * f,
                                  { miniProgress(), secondaryText(words, 12 * f), ui::Spacer(), ui::Button("Cancel", cancelAction) })
                           .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain()));
        break;
    }
    }
    ui::Views children { ui::Text(device.name).font(ui::Font::system(13 * f, ui::Weight::medium)).lineLimit(2) };
    for (auto& p : part) children.push_back(std::move(p));
    return ui::VStack(ui::HorizontalAlignment::leading, 8 * f, children)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .font(ui::Font::system(13 * f))
        .padding(ui::Edge::vertical, 4 * f)
        .onExitCommand([cancelAction] {
            // The exit command cancels the pairing for every kind. During a confirmation it is
            // therefore a cancel, not an answer of false.
            if (cancelAction) cancelAction();
        });
}

// MARK: Menu

ui::View BluetoothMenuView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    BluetoothService* s = bluetooth;
    // Everything below dereferences the service, so a menu without one draws nothing.
    if (!s) return ui::EmptyView();

    // Content area.
    ui::View content;
    // One builder serves both lists. Nearby rows get an action label and pair on tap; paired rows
    // get their operation and error and toggle the connection. No row made here has both a label
    // and an operation.
    const auto rows = [&](const std::vector<BluetoothDeviceInfo>& list, bool nearby) {
        ui::Views out;
        for (const auto& d : list) {
            // Operations and errors are looked up under the normalized address, whereas the row
            // identity and the pairing comparison use the address as given.
            const std::string key = normalizedBluetoothAddress(d.address);
            BluetoothDeviceRow row { .device = d };
            if (nearby) {
                row.isEnabled = !s->isPairing.get() && !s->isChangingPower.get();
                // While one device pairs, only its own row reads "Pairing…". The others still say
                // "Pair" but are disabled by the line above.
                row.actionLabel = s->pairingDevice.get() && s->pairingDevice.get()->address == d.address ? "Pairing…" : "Pair";
                // The device is captured by value, because the loop reference points into a list
                // that may have been replaced by the time of the tap.
                row.onTap = [s, d] { s->pair(d); };
            } else {
                if (const auto op = s->operations->find(key); op != s->operations->end()) row.operation = op->second;
                if (const auto e = s->deviceErrors->find(key); e != s->deviceErrors->end()) row.error = e->second;
                // Paired rows are also blocked while the question about forgetting a device is
                // open.
                row.isEnabled = !s->isPairing.get() && !s->isChangingPower.get() && !s->pendingForgetDevice.get();
                row.onTap = [s, d] { (void)s->toggleConnection(d); };
            }
            // Identity follows the address, so a row keeps its own state, such as hovering, when
            // the list is reordered.
            out.push_back(ui::View(std::move(row)).id(d.address));
        }
        return ui::View(ui::VStack(ui::HorizontalAlignment::center, 2 * f, out));
    };
    // The first match wins: denied permission hides the power state, and power off hides both
    // lists. The nearby list comes before the paired devices, so it shows even when some are
    // already paired.
    if (s->permissionDenied.get()) content = placeholder("lock.shield", "Bluetooth access is off", f);
    else if (!s->isPoweredOn.get()) content = placeholder("wave.3.forward", "Bluetooth is off", f);
    else if (s->showsNearbyDevices.get()) {
        ui::Views head { ui::Text("Nearby Devices"), ui::Spacer() };
        // Searching and having results are independent, so the spinner can stand above a list that
        // is already filled.
        if (s->isDiscovering.get()) {
            head.push_back(miniProgress());
            head.push_back(ui::Text("Searching…"));
        }
        ui::Views section { ui::HStack(ui::VerticalAlignment::center, std::nullopt, head)
                                .font(ui::Font::system(12 * f, ui::Weight::medium))
                                .foregroundStyle(ui::secondary) };
        // An empty list means "nothing yet" during discovery and "nothing found" after it, hence
        // the two messages.
        if (!s->nearbyDevices->empty()) section.push_back(rows(s->nearbyDevices.get(), true));
        else section.push_back(placeholder("magnifyingglass", s->isDiscovering.get() ? "Looking for devices…" : "No new devices found", f));
        content = ui::VStack(ui::HorizontalAlignment::leading, 7 * f, section);
    } else if (!s->devices->empty()) {
        content = ui::VStack(ui::HorizontalAlignment::leading, 7 * f, { heading("My Devices", f), rows(s->devices.get(), false) });
    } else {
        content = placeholder("magnifyingglass", "No paired devices", f);
    }

    // Status area.
    ui::Views status;
    // Denied permission replaces the whole status area, including any last error and the pairing
    // controls.
    if (s->permissionDenied.get()) {
        status.push_back(secondaryText("Allow Tarnwick to use Bluetooth to view and connect devices.", 12 * f, true));
        status.push_back(ui::Button(ui::Text("Open Bluetooth Privacy Settings…").font(ui::Font::system(13 * f)).foregroundStyle(ui::Color::blue),
                                    openPrivacySettings)
                             .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain()));
    } else {
        // Stands outside the chain below, so an error appears above whichever of the states is
        // showing.
        if (s->lastError.get()) status.push_back(redText(*s->lastError.get(), 11 * f));
        // A pending question about forgetting a device outranks a pairing prompt, which in turn
        // outranks the nearby controls. Only one of them is shown at a time.
        if (const auto& forget = s->pendingForgetDevice.get()) {
            status.push_back(ui::VStack(ui::HorizontalAlignment::leading, 8 * f,
                                        { ui::Text("Forget " + forget->name + "?").font(ui::Font::system(13 * f, ui::Weight::medium)).fixedSize(false, true),
                                          secondaryText("You’ll need to pair it again to reconnect.", 12 * f),
                                          buttonRow({ ui::Button("Cancel",
                                                                 [s] {
                                                                     // Clearing the pending device removes this question
                                                                     // and lifts its block on the device rows, before the
                                                                     // service is asked to refresh.
                                                                     s->pendingForgetDevice.set(std::nullopt);
                                                                     s->refresh();
                                                                 }),
                                                      ui::Spacer(),
                                                      ui::Button(ui::Text("Forget Device").foregroundStyle(ui::Color::red),
                                                                 [s] { (void)s->forgetPendingDevice(); }, ui::ButtonRole::destructive) },
                                                    f) }));
        } else if (s->pairingDevice.get() && s->pairingPrompt.get()) {
            // Both optionals were tested in the condition, so they can be dereferenced here. The
            // address as identity keeps a PIN typed for one device from carrying over to the
            // prompt of another.
            status.push_back(ui::View(BluetoothPairingPromptView { .device = *s->pairingDevice.get(),
                                                                   .prompt = *s->pairingPrompt.get(),
                                                                   .cancel = [s] { s->cancelPairing(); },
                                                                   .submitPIN = [s](const std::string& pin) { s->submitPIN(pin); },
                                                                   .confirm = [s](bool accept) { s->confirmPairing(accept); } })
                                 .id(s->pairingDevice.get()->address));
        } else if (s->showsNearbyDevices.get()) {
            // The hint gives way to an error so that the two do not compete for attention.
            if (!s->lastError.get()) status.push_back(secondaryText("Put your device in pairing mode, then choose it above.", 12 * f, true));
            status.push_back(buttonRow({ ui::Button("Back", [s] { s->hideNearbyDevices(); }), ui::Spacer(),
                                         ui::Button("Search again", [s] { s->startDiscovery(); }).disabled(s->isDiscovering.get()) },
                                       f));
        } else {
            // The pairing message has a place only in this resting state, once the prompt and the
            // nearby list are gone.
            if (s->pairingMessage.get()) status.push_back(secondaryText(*s->pairingMessage.get(), 12 * f));
            status.push_back(ui::Button(ui::HStack(ui::VerticalAlignment::center, 8 * f,
                                                   { ui::Image::system("plus.circle").frame(ui::width(26 * f)), ui::Text("Pair new device…"),
                                                     ui::Spacer(0), ui::Image::system("chevron.right").font(ui::Font::system(10 * f)).foregroundStyle(ui::secondary) })
                                            .font(ui::Font::system(13 * f))
                                            .frame(ui::minHeight(32 * f))
                                            .contentShape(ui::Rectangle()),
                                        [s] { s->showNearbyDevices(); })
                                 .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                 .help("Find nearby devices and pair them in Tarnwick")
                                 .disabled(!s->canPairNewDevice()));
            // Explains why the button above cannot be used while the power is off.
            if (!s->isPoweredOn.get()) status.push_back(secondaryText("Turn on Bluetooth to pair a new device.", 11 * f));
        }
    }

    // Copied for the same reason as the prompt's callbacks: the layout's handler may run after
    // this view value is gone.
    const auto open = openSettings;
    // The switch keeps no value of its own. It reads the power state from the service and sends a
    // change to setPower(), so it shows what the service reports, not what was last asked for.
    WiFiMenuLayout layout { "Bluetooth",
                            "Bluetooth Settings…",
                            ui::Binding<bool>([s] { return s->isPoweredOn.get(); }, [s](bool on) { s->setPower(on); }),
                            s->canChangePower() && !s->permissionDenied.get(),
                            [s, open] {
                                // Leaves the nearby list before settings open, and does so even if
                                // no callback is set.
                                s->hideNearbyDevices();
                                if (open) open();
                            },
                            onHeightChange,
                            content,
                            ui::VStack(ui::HorizontalAlignment::leading, 6 * f, status) };
    // The two refresh calls form a pair. Dropping the second would leave the service in active
    // refresh after the menu has closed.
    return ui::View(std::move(layout))
        .observe(*s)
        .onAppear([s] { s->beginActiveRefresh(); })
        .onDisappear([s] { s->endActiveRefresh(); });
}

}
