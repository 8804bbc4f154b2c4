#include "Tarnwick/WindowShelf/WindowShelfView.hpp"

#include "Tarnwick/Island/PlainPane.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

ui::View textButton(const std::string& title, const std::function<void()>& action) {
    return ui::View(ui::Button(ui::Text(ui::verbatim, title).font(ui::Font::system(12, ui::Weight::medium)).foregroundStyle(ui::primary), [action] {
        if (action) action();
    }));
}

}

ui::View WindowShelfView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views rows;
    const auto activate = onActivate;
    const auto close = onClose;
    for (const auto& w : service->windows.get())
        rows.push_back(ui::Text(ui::verbatim, w.title.empty() ? "Untitled Window" : w.title)
                           .font(ui::Font::system(12 * f))
                           .lineLimit(1)
                           .contentShape(ui::Rectangle())
                           .onTapGesture([activate, w] {
                               if (activate) activate(w);
                           })
                           .accessibilityAction("Close", [close, w] {
                               if (close) close(w);
                           }));
    rows.push_back(ui::HStack(10 * f, { textButton("Back", onDismiss), textButton("Open " + tile.label, onOpenApp) }));
    const std::string count = std::to_string(service->windows->size()) + (service->windows->size() == 1 ? " window" : " windows");
    return plainPane("macwindow.on.rectangle", tile.label, { count }, std::move(rows))
        .padding(ui::Edge::top, topContentInset * f)
        .observe(*service);
}

ui::View WindowShelfMessageView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool empty = service->selectedBundleIdentifier.get() && service->windows->empty() && !service->isActionInFlight();
    if (!empty) return ui::View(ui::Color::clear).frame(ui::size(0, 0)).observe(*service);
    return ui::Text("No open windows")
        .font(ui::Font::system(11 * f, ui::Weight::medium))
        .foregroundStyle(ui::primary.opacity(0.7))
        .padding(ui::Edge::top, 10 * f)
        .observe(*service);
}

ui::AnyTransition windowShelfFadeTransition(bool) { return ui::AnyTransition::opacity(); }

}
