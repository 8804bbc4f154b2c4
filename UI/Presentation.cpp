#include "UI/Presentation.hpp"

#include "Platform/Event.hpp"
#include "Platform/Menus.hpp"
#include "UI/HitTesting.hpp"
#include "Platform/Panels.hpp"
#include "UI/Containers.hpp"
#include "UI/Controls.hpp"
#include "UI/Root.hpp"
#include "UI/Shape.hpp"
#include "UI/Stacks.hpp"
#include "UI/State.hpp"
#include "UI/Text.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

std::vector<MenuEntry> MenuEntry::inlinePicker(const std::vector<std::pair<std::string, std::string>>& options, const std::string& selected,
                                               std::function<void(const std::string&)> choose) {
    std::vector<MenuEntry> out;
    for (const auto& [tag, title] : options) {
        MenuEntry e = item(title, [choose, tag = tag] { choose(tag); });
        e.checked = tag == selected;
        out.push_back(std::move(e));
    }
    return out;
}

std::shared_ptr<platform::Menu> makeMenu(const std::vector<MenuEntry>& entries, const std::string& title) {
    auto menu = platform::Menu::make(title);
    for (const auto& e : entries) {
        if (e.kind == MenuEntry::Kind::divider) {
            menu->addItem(platform::MenuItem::separator());
            continue;
        }
        platform::MenuItem item(e.title, e.action);
        item.symbolName = e.symbolName;
        item.state = e.checked ? platform::MenuItem::State::on : platform::MenuItem::State::off;
        item.isEnabled = !e.disabled;
        if (e.kind == MenuEntry::Kind::submenu) item.submenu = makeMenu(e.children, e.title);
        menu->addItem(std::move(item));
    }
    return menu;
}

void presentMenu(platform::Menus& menus, const std::vector<MenuEntry>& entries, Point screenLocation, const std::shared_ptr<platform::Panel>& panel) {
    // popUp runs the chosen item's action itself once tracking ends.
    menus.popUp(makeMenu(entries), screenLocation, panel);
}

namespace {

// Reads the menus from the environment, so a menu can be presented when the click comes.
struct MenuHost {
    View content;
    std::shared_ptr<const std::vector<MenuEntry>> entries;
    bool secondary;
    View body(const Environment& env) const {
        auto menus = env.get<MenusKey>();
        auto list = entries;
        auto present = [menus, list](Point screenLocation) {
            if (!menus) return;
            const platform::Event* e = detail::currentEvent();
            presentMenu(*menus, *list, screenLocation, e ? e->window.lock() : nullptr);
        };
        if (secondary) return content.onSecondaryClick(present);
        return content.contentShape(Rectangle()).onTapGesture([present] {
            const platform::Event* e = detail::currentEvent();
            present(e ? e->screenLocation : Point {});
        });
    }
};

}

View View::contextMenu(std::vector<MenuEntry> entries) const {
    return View(MenuHost { *this, std::make_shared<const std::vector<MenuEntry>>(std::move(entries)), true });
}

View View::pullDownMenu(std::vector<MenuEntry> entries) const {
    return View(MenuHost { *this, std::make_shared<const std::vector<MenuEntry>>(std::move(entries)), false });
}

namespace {

// One presented child panel and the root drawing into it.
struct Presented {
    Rect anchor;  // in the host root's coordinates
    std::shared_ptr<platform::Panel> panel;
    std::shared_ptr<Root> root;

    void show(const Environment& env, platform::ChildPanelKind kind, ArrowEdge edge, const View& content) {
        if (panel) return;
        const PresentationHost host = env.get<PresentationHostKey>();
        auto panels = env.get<PanelsKey>();
        auto parent = host.panel.lock();
        if (!panels || !parent || !host.shaper) return;
        root = std::make_shared<Root>(content, *host.shaper, host.main, env);
        root->layoutFitting({});
        const Size s = root->contentSize();
        const Rect pf = parent->frame();
        // Screen space is y up from the bottom; the anchor is y down from the panel's top.
        const double anchorTop = pf.maxY() - anchor.minY(), anchorBottom = pf.maxY() - anchor.maxY();
        Rect frame;
        switch (kind) {
        case platform::ChildPanelKind::popover:
            switch (edge) {
            case ArrowEdge::top: frame = { pf.minX() + anchor.midX() - s.width / 2, anchorBottom - s.height, s.width, s.height }; break;
            case ArrowEdge::bottom: frame = { pf.minX() + anchor.midX() - s.width / 2, anchorTop, s.width, s.height }; break;
            case ArrowEdge::leading: frame = { pf.minX() + anchor.maxX(), anchorBottom + anchor.height() / 2 - s.height / 2, s.width, s.height }; break;
            case ArrowEdge::trailing: frame = { pf.minX() + anchor.minX() - s.width, anchorBottom + anchor.height() / 2 - s.height / 2, s.width, s.height }; break;
            }
            break;
        default:
            // Sheets and alerts hang from the top centre of the panel.
            frame = { pf.midX() - s.width / 2, pf.maxY() - s.height, s.width, s.height };
        }
        panel = panels->makeChildPanel(*parent, kind, frame);
        if (!panel) return;
        root->setHostPanel(panel);
        panel->setContent(root);
        panel->orderFrontRegardless();
    }
    void hide() {
        if (!panel) return;
        if (auto parent = panel->parentWindow()) parent->removeChildWindow(panel);
        panel->orderOut();
        panel.reset();
        root.reset();
    }
};

struct PresenterHost {
    View content;
    Binding<bool> isPresented;
    View presented;
    platform::ChildPanelKind kind;
    ArrowEdge edge;
    State<std::shared_ptr<Presented>> state { std::make_shared<Presented>() };

    View body(const Environment& env) const {
        auto p = state.get();
        const View shown = presented;
        const auto k = kind;
        const auto e = edge;
        const bool on = isPresented.get();
        auto sync = [p, env, k, e, shown](bool now) {
            if (now) p->show(env, k, e, shown);
            else p->hide();
        };
        return content
            .background(GeometryReader([p](const GeometryProxy& proxy) {
                p->anchor = proxy.frame(CoordinateSpace::global());
                return View(Color::clear);
            }))
            .onAppear([sync, on] {
                if (on) sync(true);
            })
            .onChange(on, [sync](bool, bool now) { sync(now); })
            .onDisappear([p] { p->hide(); });
    }
};

View present(const View& v, Binding<bool> isPresented, View content, platform::ChildPanelKind kind, ArrowEdge edge) {
    return View(PresenterHost { v, std::move(isPresented), std::move(content), kind, edge });
}

}

View View::popover(Binding<bool> isPresented, ArrowEdge arrowEdge, View content) const {
    return present(*this, std::move(isPresented), std::move(content), platform::ChildPanelKind::popover, arrowEdge);
}

View View::sheet(Binding<bool> isPresented, View content) const {
    return present(*this, std::move(isPresented), std::move(content), platform::ChildPanelKind::sheet, ArrowEdge::top);
}

View View::alert(const std::string& title, Binding<bool> isPresented, std::vector<AlertButton> buttons, const std::string& message) const {
    if (buttons.empty()) buttons.push_back({ "OK" });
    Views row;
    for (const auto& b : buttons)
        row.push_back(ui::Button(b.title, [b, isPresented] {
            isPresented.set(false);
            if (b.action) b.action();
        }));
    View content = VStack(HorizontalAlignment::center, 8, {
        Text(verbatim, title).font(Font::system(13, Weight::bold)),
        message.empty() ? View() : View(Text(verbatim, message)),
        HStack(std::move(row)),
    }).padding(16);
    return present(*this, isPresented, std::move(content), platform::ChildPanelKind::alert, ArrowEdge::top);
}

}
