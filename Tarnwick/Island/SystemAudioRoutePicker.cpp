/*
 * Shows a glyph that fills its frame and opens a menu of audio outputs when tapped. While laid
 * out, the view records its frame in a shared rectangle; the tap handler reads it to place the
 * menu under the glyph. The entries are built on each tap, so the list and its check mark are
 * current, and the isActive state selects the glyph's colour.
 */
#include "Tarnwick/Island/SystemAudioRoutePicker.hpp"

#include <algorithm>

#include "Platform/Appearance.hpp"
#include "Platform/AudioOutputs.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Event.hpp"
#include "UI/Containers.hpp"
#include "UI/Stacks.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Image.hpp"
#include "UI/Presentation.hpp"
#include "UI/Shape.hpp"

namespace tarnwick {

namespace {

// The outputs, the default one checked; choosing one makes it the default.
std::vector<ui::MenuEntry> outputEntries() {
    std::vector<ui::MenuEntry> entries;
    const auto& services = platform::Services::current();
    auto outputs = services.audioOutputs;
    if (!outputs) return entries;
    const auto chosen = outputs->defaultDevice();
    // Weak, so an entry that outlives the service does nothing when chosen and does not keep the
    // service alive.
    std::weak_ptr<platform::AudioOutputs> weak = outputs;
    for (const auto& device : outputs->devices()) {
        auto entry = ui::MenuEntry::item(device.name, [weak, id = device.identifier] {
            if (auto o = weak.lock()) o->setDefaultDevice(id);
        });
        // Compared by identifier, so two devices with the same name are still told apart.
        entry.checked = chosen == device.identifier;
        entries.push_back(std::move(entry));
    }
    return entries;
}

}

ui::Color SystemAudioRoutePicker::glyphColor(bool active) const {
    // Tested first, so a hidden glyph stays clear even while the menu is open.
    if (hidesGlyph) return ui::Color();
    if (!active) return buttonColor;
    const auto& services = platform::Services::current();
    return services.appearance ? ui::Color(services.appearance->controlAccentColor()) : buttonColor;
}

ui::View SystemAudioRoutePicker::body(const ui::Environment& env) const {
    auto menus = env.get<ui::MenusKey>();
    // Menus set in the environment take precedence over the platform's; with neither, a tap does
    // nothing.
    if (!menus) menus = platform::Services::current().menus;
    auto host = env.get<ui::PresentationHostKey>().panel;
    // The pointer is shared by the geometry reader, which writes the frame, and the tap handler,
    // which reads it later.
    auto place = placement.get();
    auto active = isActive;
    // The content shape makes the whole frame take taps, not just the drawn glyph.
    return ui::ZStack({ ui::View(ui::Color()),
                        ui::Image::system(symbolName)
                            .font(ui::Font::system(15, ui::Weight::regular))
                            .foregroundStyle(glyphColor(isActive.get())) })
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
        .contentShape(ui::Rectangle())
        .background(ui::GeometryReader([place](const ui::GeometryProxy& proxy) {
            *place = proxy.frame(ui::CoordinateSpace::global());
            return ui::View(ui::Color());
        }))
        .onTapGesture([menus, host, place, active] {
            if (!menus) return;
            const platform::Event* e = ui::detail::currentEvent();
            auto panel = e ? e->window.lock() : nullptr;
            // The event's own window is preferred; the presentation host's panel serves when there
            // is no event or its window is gone.
            if (!panel) panel = host.lock();
            // The menu hangs from the picker's bottom left, on screen (bottom left, y up).
            Point at = e ? e->screenLocation : Point {};
            // The placement counts y down from the panel's top, so it is subtracted from maxY. A
            // panel with minX 100 and maxY 900 and a placement with minX 20 and maxY 40 give (120,
            // 860). Without a panel, the event's screen location is used, or a default point.
            if (panel) at = { panel->frame().minX() + place->minX(), panel->frame().maxY() - place->maxY() };
            // Set just around the call that presents the menu, so the accent colour lasts as long
            // as that call.
            active.set(true);
            ui::presentMenu(*menus, outputEntries(), at, panel);
            active.set(false);
        })
        .help(label)
        .accessibilityLabel(label);
}

}
