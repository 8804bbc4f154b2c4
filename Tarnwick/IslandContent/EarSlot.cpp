#include "Tarnwick/IslandContent/EarSlot.hpp"

#include <algorithm>

namespace tarnwick {

std::vector<std::vector<EarSlot>> CrownEditorPane::slotCatalog(const std::vector<EarSlot>& left,
                                                               const std::vector<EarSlot>& right) {
    std::vector<std::vector<EarSlot>> rows {
        { EarSlot::time, EarSlot::notifications }, { EarSlot::date, EarSlot::wifi },
        { EarSlot::battery, EarSlot::bluetooth }, { EarSlot::weather, EarSlot::windows },
        { EarSlot::timer, EarSlot::pin },
    };
    const auto fixed = [&](EarSlot s) {
        return std::any_of(rows.begin(), rows.begin() + 5, [&](const auto& row) {
            return std::find(row.begin(), row.end(), s) != row.end();
        });
    };
    std::vector<EarSlot> kept;
    for (const auto* lane : { &left, &right })
        for (EarSlot s : *lane)
            if (!fixed(s)) kept.push_back(s);
    for (std::size_t i = 0; i < kept.size(); i += 2)
        rows.push_back(i + 1 < kept.size() ? std::vector { kept[i], kept[i + 1] } : std::vector { kept[i] });
    return rows;
}

}
