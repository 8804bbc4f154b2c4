#include "UI/Presentation.hpp"

#include <algorithm>

#include "Foundation/Cancellable.hpp"
#include "Platform/Event.hpp"
#include "Platform/Menus.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Hosting.hpp"
#include "UI/ToolTips.hpp"
#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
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
        item.isDestructive = e.destructive;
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

// A point of a root's content (top left, y down) on the screen (bottom left, y up) of the panel showing it.
Point onScreen(const Rect& panelFrame, Point p) { return { panelFrame.minX() + p.x, panelFrame.maxY() - p.y }; }

// Reads the menus from the environment, so a menu can be presented when the click comes. A secondary click
// opens it at the pointer; a pull-down menu opens below its control.
struct MenuHost {
    View content;
    std::shared_ptr<const std::vector<MenuEntry>> entries;
    bool secondary;
    State<std::shared_ptr<Rect>> control { std::make_shared<Rect>() };
    View body(const Environment& env) const {
        auto menus = env.get<MenusKey>();
        auto list = entries;
        auto present = [menus, list](Point screenLocation, std::shared_ptr<platform::Panel> panel) {
            if (menus) presentMenu(*menus, *list, screenLocation, panel);
        };
        auto eventPanel = [] {
            const platform::Event* e = detail::currentEvent();
            return e ? e->window.lock() : nullptr;
        };
        if (secondary) return content.onSecondaryClick([present, eventPanel](Point at) { present(at, eventPanel()); });
        auto frame = control.get();
        auto host = env.get<PresentationHostKey>().panel;
        return content.contentShape(Rectangle())
            .background(GeometryReader([frame](const GeometryProxy& proxy) {
                *frame = proxy.frame(CoordinateSpace::global());
                return View(Color::clear);
            }))
            .onTapGesture([present, eventPanel, frame, host] {
                auto panel = eventPanel();
                if (!panel) panel = host.lock();
                const platform::Event* e = detail::currentEvent();
                present(panel ? onScreen(panel->frame(), { frame->minX(), frame->maxY() }) : e ? e->screenLocation : Point {}, panel);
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

// How far a popover's arrow stands out from its edge, and how wide it is at its base.
constexpr double arrowLength = 8;
constexpr double arrowWidth = 16;
constexpr double bubbleRadius = 8;
const Color bubbleFill = Color::gray(0.16, 0.98);

// A rounded bubble with the arrow on `edge`; `tip` is where the arrow points along that edge, from its start.
Shape popoverBubble(ArrowEdge edge, double tip) {
    return Shape([edge, tip](const Rect& r) {
        Rect body = r;
        switch (edge) {
        case ArrowEdge::top: body = { r.minX(), r.minY() + arrowLength, r.width(), r.height() - arrowLength }; break;
        case ArrowEdge::bottom: body = { r.minX(), r.minY(), r.width(), r.height() - arrowLength }; break;
        case ArrowEdge::leading: body = { r.minX() + arrowLength, r.minY(), r.width() - arrowLength, r.height() }; break;
        case ArrowEdge::trailing: body = { r.minX(), r.minY(), r.width() - arrowLength, r.height() }; break;
        }
        Path p;
        p.addRoundedRect(body, bubbleRadius);
        const bool across = edge == ArrowEdge::top || edge == ArrowEdge::bottom;
        const double length = across ? r.width() : r.height();
        const double margin = bubbleRadius + arrowWidth / 2;
        const double t = length > 2 * margin ? std::clamp(tip, margin, length - margin) : length / 2;
        const double half = arrowWidth / 2;
        switch (edge) {
        case ArrowEdge::top:
            p.moveTo({ r.minX() + t - half, body.minY() });
            p.lineTo({ r.minX() + t, r.minY() });
            p.lineTo({ r.minX() + t + half, body.minY() });
            break;
        case ArrowEdge::bottom:
            p.moveTo({ r.minX() + t - half, body.maxY() });
            p.lineTo({ r.minX() + t, r.maxY() });
            p.lineTo({ r.minX() + t + half, body.maxY() });
            break;
        case ArrowEdge::leading:
            p.moveTo({ body.minX(), r.minY() + t - half });
            p.lineTo({ r.minX(), r.minY() + t });
            p.lineTo({ body.minX(), r.minY() + t + half });
            break;
        case ArrowEdge::trailing:
            p.moveTo({ body.maxX(), r.minY() + t - half });
            p.lineTo({ r.maxX(), r.minY() + t });
            p.lineTo({ body.maxX(), r.minY() + t + half });
            break;
        }
        p.close();
        return p;
    });
}

Edge paddingEdge(ArrowEdge edge) {
    switch (edge) {
    case ArrowEdge::top: return Edge::top;
    case ArrowEdge::bottom: return Edge::bottom;
    case ArrowEdge::leading: return Edge::leading;
    case ArrowEdge::trailing: return Edge::trailing;
    }
    return Edge::top;
}

// The plate is dark whatever the appearance, so what sits on it takes the dark scheme: primary text in a
// light window would otherwise be black on it.
// A sheet or an alert draws its own opaque card in the colour scheme's window background: the child panel
// is clear, and without a compositor a clear panel is cut to what its text draws, leaving the text in holes.
struct SheetCard {
    View content;
    View body(const Environment& env) const {
        const bool dark = env.get<ColorSchemeKey>() == ColorScheme::dark;
        const Color fill = dark ? Color(0.17, 0.17, 0.19) : Color(0.96, 0.96, 0.97);
        return content.background(RoundedRectangle(10, CornerStyle::continuous).fill(fill));
    }
};

View inBubble(const View& content, ArrowEdge edge, double tip) {
    return content.colorScheme(ColorScheme::dark)
        .padding(paddingEdge(edge), arrowLength)
        .background(popoverBubble(edge, tip).fill(ShapeStyle(bubbleFill)));
}

// Screen space (y up). The arrow's tip touches the anchor's edge at its middle.
Rect popoverFrame(ArrowEdge edge, Size s, const Rect& a) {
    switch (edge) {
    case ArrowEdge::top: return { a.midX() - s.width / 2, a.minY() - s.height, s.width, s.height };
    case ArrowEdge::bottom: return { a.midX() - s.width / 2, a.maxY(), s.width, s.height };
    case ArrowEdge::leading: return { a.maxX(), a.midY() - s.height / 2, s.width, s.height };
    case ArrowEdge::trailing: return { a.minX() - s.width, a.midY() - s.height / 2, s.width, s.height };
    }
    return {};
}

ArrowEdge opposite(ArrowEdge edge) {
    switch (edge) {
    case ArrowEdge::top: return ArrowEdge::bottom;
    case ArrowEdge::bottom: return ArrowEdge::top;
    case ArrowEdge::leading: return ArrowEdge::trailing;
    case ArrowEdge::trailing: return ArrowEdge::leading;
    }
    return edge;
}

// How far a popover reaches past the visible frame on the side away from its anchor.
double overshoot(ArrowEdge edge, const Rect& f, const Rect& visible) {
    switch (edge) {
    case ArrowEdge::top: return visible.minY() - f.minY();
    case ArrowEdge::bottom: return f.maxY() - visible.maxY();
    case ArrowEdge::leading: return f.maxX() - visible.maxX();
    case ArrowEdge::trailing: return visible.minX() - f.minX();
    }
    return 0;
}

// An origin moved into [lo, hi] with its length; one longer than the range starts at its low end.
double slideInto(double origin, double length, double lo, double hi) { return length >= hi - lo ? lo : std::clamp(origin, lo, hi - length); }

struct PopoverPlacement {
    Rect frame;
    ArrowEdge edge;
};

// On the preferred side unless it does not fit there and fits better on the other; then slid along the arrow
// edge (and, fitting nowhere, across it) into the visible frame.
PopoverPlacement placePopover(ArrowEdge edge, Size s, const Rect& anchor, const std::optional<Rect>& visible) {
    Rect f = popoverFrame(edge, s, anchor);
    if (!visible) return { f, edge };
    const Rect& v = *visible;
    if (const double here = overshoot(edge, f, v); here > 0) {
        const Rect g = popoverFrame(opposite(edge), s, anchor);
        if (overshoot(opposite(edge), g, v) < here) edge = opposite(edge), f = g;
    }
    f.origin = { slideInto(f.minX(), s.width, v.minX(), v.maxX()), slideInto(f.minY(), s.height, v.minY(), v.maxY()) };
    return { f, edge };
}

// The visible frame of the screen the anchor is on, else of the one the panel is on, else of the main one.
std::optional<Rect> visibleFrameFor(const platform::Screens* screens, const Rect& anchor, const Rect& panel) {
    if (!screens) return std::nullopt;
    auto screen = screens->screen(anchor.center());
    if (!screen) screen = screens->screen(panel.center());
    if (!screen) screen = screens->mainScreen();
    if (!screen) return std::nullopt;
    return screen->visibleFrame;
}

// One presented child panel and the root drawing into it.
struct Presented {
    Rect anchor;  // in the host root's coordinates
    std::shared_ptr<platform::Panel> panel;
    std::shared_ptr<Root> root;
    Cancellable outsideClicks;
    // What a shown popover was placed from, so it can follow its anchor when the host moves it (a pane that
    // opens while its island is still growing).
    std::optional<Rect> placedAnchor;
    View placedContent;
    ArrowEdge placedEdge { ArrowEdge::top };
    Environment placedEnvironment;

    Presented() = default;
    Presented(const Presented&) = delete;
    Presented& operator=(const Presented&) = delete;
    // A root that goes away takes what it presented with it.
    ~Presented() { hide(); }

    void show(const Environment& env, platform::ChildPanelKind kind, ArrowEdge edge, View content, const Binding<bool>& isPresented) {
        if (panel) return;
        const PresentationHost host = env.get<PresentationHostKey>();
        auto panels = env.get<PanelsKey>();
        auto parent = host.panel.lock();
        if (!panels || !parent || !host.shaper) return;
        const bool popover = kind == platform::ChildPanelKind::popover;
        if (popover) {
            // A popover goes away on escape, or on a click in the panel it came from (seen before the views
            // there see the click); either writes false through the binding.
            content = content.onExitCommand([isPresented] { isPresented.set(false); });
            outsideClicks = parent->didReceiveEvent.connect([isPresented](const platform::Event& e) {
                if (platform::isMouseDown(e.type) && isPresented.get()) isPresented.set(false);
            });
        }
        root = std::make_shared<Root>(popover ? inBubble(content, edge, 0) : View(SheetCard { content }), *host.shaper, host.main, env);
        // What it shows may grow or shrink after it opened (a list that fills in): the panel follows.
        root->idealSizeChanged = [this, popover](Size size) { resize(size, popover); };
        root->layoutFitting({});
        const Size s = root->contentSize();
        const Rect pf = parent->frame();
        Rect frame;
        if (popover) {
            placedContent = content;
            placedEdge = edge;
            placedEnvironment = env;
            frame = placePopoverAtAnchor(*parent, s);
        } else {
            // Sheets and alerts hang from the top centre of the panel.
            frame = { pf.midX() - s.width / 2, pf.maxY() - s.height, s.width, s.height };
        }
        panel = panels->makeChildPanel(*parent, kind, frame);
        if (!panel) return;

        // A popover may hold the keyboard for a field of its own, as the system's popovers do; a sheet or an
        // alert is modal to its panel and takes the keyboard at once (a password sheet's field).
        panel->setCanBecomeKeyWindow(true);
        root->setHostPanel(panel);
        panel->setContent(root);
        panel->orderFrontRegardless();
        // Opened from a panel that takes typing, the popover takes it: its fields, Return and Escape work
        // without a click in it first.
        if (!popover || parent->canBecomeKeyWindow()) panel->makeKeyWindow();
    }
    // Places the popover by the anchor as it is now, with the bubble's tip at the anchor's middle.
    Rect placePopoverAtAnchor(const platform::Panel& parent, Size s) {
        const Rect pf = parent.frame();
        // Screen space is y up from the bottom; the anchor is y down from the panel's top.
        const Point mid = onScreen(pf, anchor.center());
        const Rect anchorOnScreen { pf.minX() + anchor.minX(), pf.maxY() - anchor.maxY(), anchor.width(), anchor.height() };
        const auto placed = placePopover(placedEdge, s, anchorOnScreen,
                                         visibleFrameFor(placedEnvironment.get<ScreensKey>().get(), anchorOnScreen, pf));
        const bool across = placed.edge == ArrowEdge::top || placed.edge == ArrowEdge::bottom;
        // The bubble clamps the tip away from its rounded corners.
        root->setContent(inBubble(placedContent, placed.edge, across ? mid.x - placed.frame.minX() : placed.frame.maxY() - mid.y));
        root->layoutFitting({});
        placedAnchor = anchor;
        return placed.frame;
    }
    void resize(Size size, bool popover) {
        if (!panel || size == panel->frame().size) return;
        const auto parent = panel->parentWindow();
        if (!parent) return;
        const Rect pf = parent->frame();
        const Rect frame = popover ? placePopoverAtAnchor(*parent, size)
                                   : Rect { pf.midX() - size.width / 2, pf.maxY() - size.height, size.width, size.height };
        if (frame != panel->frame()) panel->setFrame(frame);
    }
    // A shown popover whose anchor moved goes with it.
    void follow() {
        if (!panel || !placedAnchor || *placedAnchor == anchor) return;
        const auto parent = panel->parentWindow();
        if (!parent) return;
        const Rect frame = placePopoverAtAnchor(*parent, panel->frame().size);
        if (frame != panel->frame()) panel->setFrame(frame);
    }
    void hide() {
        placedAnchor.reset();
        outsideClicks = {};
        if (!panel) return;
        const bool wasKey = panel->isKeyWindow();
        auto parent = panel->parentWindow();
        // The keyboard goes back to the panel the popover came from, before the popover hides: a window
        // hidden with the keyboard gives it to another application.
        if (wasKey && parent) parent->makeKeyWindow();
        if (parent) parent->removeChildWindow(panel);
        panel->orderOut();
        panel.reset();
        if (root) root->idealSizeChanged = nullptr;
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
        auto sync = [p, env, k, e, shown, binding = isPresented](bool now) {
            if (now) p->show(env, k, e, shown, binding);
            else p->hide();
        };
        return content
            .background(GeometryReader([p](const GeometryProxy& proxy) {
                p->anchor = proxy.frame(CoordinateSpace::global());
                p->follow();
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
    View content = VStack(8, {
        Text(verbatim, title).font(Font::system(13, Weight::bold)),
        message.empty() ? View() : View(Text(verbatim, message)),
        HStack(std::move(row)),
    }).padding(16);
    return present(*this, isPresented, std::move(content), platform::ChildPanelKind::alert, ArrowEdge::top);
}

namespace detail {

namespace {

constexpr double toolTipMaximumWidth = 320;
// How far below the pointer the tip hangs, clear of the cursor's arrow.
constexpr double toolTipDrop = 20;
// The gap between a view and a tip placed beside it.
constexpr double toolTipGap = 6;

View toolTipView(const std::string& text) {
    return Text(verbatim, text)
        .font(Font::system(11))
        .foregroundStyle(ShapeStyle(Color::white))
        .padding(EdgeInsets { 4, 7, 4, 7 })
        .background(RoundedRectangle(4).fill(ShapeStyle(bubbleFill)));
}

}

void ToolTipPresenter::update(const std::optional<HelpTarget>& target, const Environment& env) {
    if (!target) {
        m_wait.cancel();
        m_target.reset();
        hide();
        return;
    }
    const bool same = m_target && m_target->identity == target->identity;
    const bool reworded = same && m_target->text != target->text;
    m_target = target;
    m_env = env;
    if (same) {
        if (reworded && m_root) {
            m_root->setContent(toolTipView(m_target->text));
            m_root->layoutFitting({});
            Rect f = m_panel->frame();
            const Size s = m_root->contentSize();
            m_panel->setFrame({ f.minX(), f.maxY() - s.height, s.width, s.height });
        }
        return;
    }
    hide();
    MainQueue* main = env.get<PresentationHostKey>().main;
    if (main) m_wait = main->after(toolTipDelay, [this] { show(); });
}

void ToolTipPresenter::show() {
    if (!m_target || m_panel) return;
    const PresentationHost host = m_env.get<PresentationHostKey>();
    auto panels = m_env.get<PanelsKey>();
    auto parent = host.panel.lock();
    if (!panels || !parent || !host.shaper || !parent->isVisible()) return;
    const Rect pf = parent->frame();
    // No leave events reach a panel: a pointer that moved off it before the wait ended gets no tip.
    if (auto events = m_env.get<EventsKey>(); events && !pf.contains(events->mouseLocation())) return;
    m_root = std::make_shared<Root>(toolTipView(m_target->text), *host.shaper, host.main, m_env);
    m_root->layoutFitting({});
    if (m_root->contentSize().width > toolTipMaximumWidth) m_root->layoutFitting({ toolTipMaximumWidth, std::nullopt });
    const Size s = m_root->contentSize();
    const Point at = onScreen(pf, m_target->point);
    Rect frame { at.x, at.y - toolTipDrop - s.height, s.width, s.height };
    const HelpPlacement placement = m_target->placement;
    if (placement != HelpPlacement::belowPointer) {
        const Rect& v = m_target->frame;
        const double x = placement == HelpPlacement::trailing ? v.maxX() + toolTipGap : v.minX() - toolTipGap - s.width;
        frame.origin = onScreen(pf, { x, v.midY() + s.height / 2 });
    }
    if (auto visible = visibleFrameFor(m_env.get<ScreensKey>().get(), { at.x, at.y, 1, 1 }, pf)) {
        // Above the pointer where it would fall off the bottom of the screen.
        if (placement == HelpPlacement::belowPointer && frame.minY() < visible->minY()) frame.origin.y = at.y + 4;
        frame.origin = { slideInto(frame.minX(), s.width, visible->minX(), visible->maxX()),
                         slideInto(frame.minY(), s.height, visible->minY(), visible->maxY()) };
    }
    m_panel = panels->makeChildPanel(*parent, platform::ChildPanelKind::popover, frame);
    if (!m_panel) {
        m_root.reset();
        return;
    }
    m_panel->setIgnoresMouseEvents(true);
    m_panel->setCanBecomeKeyWindow(false);
    m_root->setHostPanel(m_panel);
    m_panel->setContent(m_root);
    m_panel->orderFrontRegardless();
}

void ToolTipPresenter::hide() {
    if (!m_panel) return;
    if (auto parent = m_panel->parentWindow()) parent->removeChildWindow(m_panel);
    m_panel->orderOut();
    m_panel.reset();
    m_root.reset();
}

}

}
