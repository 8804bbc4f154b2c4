#include "Tarnwick/Files/FilesActivityView.hpp"

#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/IslandContent/PlainPane.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View FilesActivityView::body(const ui::Environment&) const {
    const std::size_t count = store ? store->entries->size() : 0;
    const auto dismiss = onDismiss;
    ui::View close = ui::View(ui::Button(ui::Image::system("xmark").foregroundStyle(ui::primary.opacity(0.8)), [dismiss] {
                                  if (dismiss) dismiss();
                              })).accessibilityLabel("Close Files");
    ui::View pane = plainPane("folder.fill", "Files", { count == 1 ? "1 item" : std::to_string(count) + " items" }, { close });
    return store ? pane.observe(*store) : pane;
}

ui::AnyTransition filesActivityTransition(bool) {
    return ui::AnyTransition::asymmetric(ui::AnyTransition::opacity(), ui::AnyTransition::opacity());
}

const ui::Animation& filesQuickAnimation() {
    static const ui::Animation quick = ui::Animation::easeOut(0.14);
    return quick;
}

}
