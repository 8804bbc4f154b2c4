#include "Tarnwick/Communication/NotificationHistoryView.hpp"

#include "Tarnwick/Island/PlainPane.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View NotificationHistoryView::body(const ui::Environment&) const {
    ui::Views rows;
    for (const auto& n : notifications) {
        const auto open = onOpen;
        const auto remove = onRemove;
        rows.push_back(ui::Text(ui::verbatim, n.title.empty() ? n.bundleIdentifier : n.title)
                           .font(ui::Font::system(12))
                           .lineLimit(1)
                           .contentShape(ui::Rectangle())
                           .onTapGesture([open, n] {
                               if (open) open(n);
                           })
                           .accessibilityAction("Remove", [remove, n] {
                               if (remove) remove(n);
                           }));
    }
    return plainPane("bell.fill", "Notifications", { notifications.empty() ? "No Notifications" : "" }, std::move(rows));
}

}
