/*
 * Composes the panel for one slot: an optional title line above the body that belongs to the slot.
 * Three choices are made from the slot alone, namely the title's form, the alignment and the body,
 * and body() puts them together. They have to agree, so a new slot needs a look at titleLine,
 * isCentred and panelBody. The result observes the model, which must not be null.
 */
#include "Tarnwick/IslandContent/EarPanelView.hpp"

#include <cctype>
#include <string>

#include "Tarnwick/IslandContent/ClockCalendarPane.hpp"
#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/IslandContent/SystemStatsPanels.hpp"
#include "Tarnwick/IslandContent/VolumePanelBody.hpp"
#include "Tarnwick/IslandContent/WiFiPanelBody.hpp"
#include "Tarnwick/IslandContent/WidgetPanelBodies.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// Works byte by byte, which suits ASCII titles. The cast to unsigned char is needed because
// toupper is undefined for negative values other than EOF.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
}

// The symbol goes with the slots whose body is EmptyPanelBody, the bare title with those that
// share SystemStatsPanelBody.
EarPanelView::TitleLine EarPanelView::titleLine(EarSlot slot) {
    switch (slot) {
    case EarSlot::none:
    case EarSlot::notifications:
    case EarSlot::pin: return TitleLine::symbolAndTitle;
    case EarSlot::cpu:
    case EarSlot::gpu:
    case EarSlot::memory:
    case EarSlot::network: return TitleLine::titleOnly;
    default: return TitleLine::none;
    }
}

// These are the same four slots that panelBody gives a ClockPanelBody.
bool EarPanelView::isCentred(EarSlot slot) {
    return slot == EarSlot::time || slot == EarSlot::date || slot == EarSlot::weekday || slot == EarSlot::weekdayAndDate;
}

ui::View EarPanelView::panelBody(const ui::Environment&) const {
    switch (slot) {
    case EarSlot::none:
    case EarSlot::notifications:
    case EarSlot::pin: return EmptyPanelBody {};
    case EarSlot::windows: return ui::View();
    case EarSlot::time:
    case EarSlot::date:
    case EarSlot::weekday:
    case EarSlot::weekdayAndDate: return ClockPanelBody { model };
    case EarSlot::battery: return BatteryPanelBody { model };
    case EarSlot::weather: {
        // The appear handler holds the model weakly, so it doesn't keep it alive by itself, and
        // does nothing once the model is gone.
        const std::weak_ptr<IslandViewModel> weak = model;
        return ui::View(CrownWidgetPanelBody { GlanceModule::weather, model }).onAppear([weak] {
            if (auto m = weak.lock()) m->weather->refreshIfStale();
        });
    }
    case EarSlot::timer: return CrownWidgetPanelBody { GlanceModule::timer, model };
    case EarSlot::volume: return VolumePanelBody { model };
    case EarSlot::wifi: return WiFiPanelBody { model, onWiFiHeightChange };
    // Bluetooth reports its height through the same callback as Wi-Fi, despite the name.
    case EarSlot::bluetooth: return BluetoothPanelBody { model, onWiFiHeightChange };
    case EarSlot::cpu:
    case EarSlot::gpu:
    case EarSlot::memory:
    case EarSlot::network: return SystemStatsPanelBody { model, slot };
    case EarSlot::systemStats: return SystemStatsCombinedPanelBody { model };
    }
    // Reached only by a slot value with no case above, which gets an empty view.
    return ui::View();
}

ui::View EarPanelView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::Alignment alignment = isCentred(slot) ? ui::Alignment::center : ui::Alignment::topLeading;
    const auto titleText = [&] {
        return ui::Text(upper(title(slot)))
            .font(ui::Font::system(scaled(10, f), ui::Weight::medium))
            .tracking(0.7 * f)
            .foregroundStyle(ui::primary.opacity(0.55));
    };
    ui::Views stack;
    switch (titleLine(slot)) {
    case TitleLine::none: break;
    case TitleLine::titleOnly: stack.push_back(titleText().frame(ui::maxWidth(ui::infinity).height(scaled(17, f)))); break;
    case TitleLine::symbolAndTitle:
        // The spacer takes the leftover width and keeps symbol and title at the leading edge.
        stack.push_back(ui::HStack(ui::VerticalAlignment::center, 8 * f,
                                   { ui::Image::system(std::string(systemImage(slot)))
                                         .font(ui::Font::system(scaled(12, f), ui::Weight::semibold))
                                         .foregroundStyle(ui::primary.opacity(0.75)),
                                     titleText(), ui::Spacer() })
                            .frame(ui::height(scaled(17, f))));
        break;
    }
    // The body takes the height the title leaves. The alignment is given both here and on the
    // outer frame, so that content smaller than its frame is placed the same way in each.
    stack.push_back(panelBody(env).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), alignment));
    return ui::VStack(ui::HorizontalAlignment::leading, 8 * f, stack)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), alignment)
        .observe(*model);
}

}
