/*
 * Builds a placeholder card whose lengths all follow the island's scale factor; the closure holds
 * its own copies of both texts and the inset, so it can run after the caller's strings are gone.
 */
#include "Tarnwick/Communication/CommunicationCardStandIn.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View communicationStandInCard(const std::string& title, const std::string& detail, double hiddenTopInset) {
    return IslandScaled { [=](const IslandLayoutScale& scale) {
        const double f = scale.factor;
        return ui::VStack(ui::HorizontalAlignment::leading, 4 * f, {
                   ui::Text(title).font(ui::Font::system(13 * f, ui::Weight::semibold)).foregroundStyle(ui::primary).lineLimit(1),
                   ui::Text(detail).font(ui::Font::system(12 * f)).foregroundStyle(ui::primary.opacity(0.7)).lineLimit(2),
               })
            .padding(EdgeInsets { (hiddenTopInset + 10) * f, 20 * f, 14 * f, 20 * f })
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
    } };
}

}
