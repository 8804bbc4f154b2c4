#include "Platform/Sim/SimPanels.hpp"

#include <algorithm>
#include <utility>

#include "Platform/Canvas.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Sim/SimSupport.hpp"
#include "Platform/Sim/SimWorkspace.hpp"

namespace tarnwick::platform::sim {

SimPanel::SimPanel(SimPanels& owner, const PanelConfiguration& configuration)
    : m_owner(owner)
    , m_configuration(configuration)
    , m_number(nextWindowNumber())
    , m_frame(configuration.contentRect)
    , m_level(configuration.level)
    , m_collectionBehavior(configuration.collectionBehavior) {}

void SimPanel::setFrame(const Rect& frame, bool) {
    if (frame == m_frame) return;
    const double dx = frame.minX() - m_frame.minX(), dy = frame.minY() - m_frame.minY();
    m_frame = frame;
    ++m_frameChanges;
    // Child windows move with their parent.
    for (auto& child : m_children) {
        const Rect f = child->frame();
        child->setFrame(f.offsetBy(dx, dy));
    }
}

void SimPanel::setInputRegions(std::optional<std::vector<Rect>> regions) {
    if (regions == m_inputRegions) return;
    m_inputRegions = std::move(regions);
    ++m_inputRegionChanges;
}

void SimPanel::setContent(std::shared_ptr<PanelContent> content) {
    if (m_content) m_content->needsDisplay = nullptr;
    m_content = std::move(content);
    m_pendingDisplay = { {}, m_frame.size };
    if (!m_content) return;
    std::weak_ptr<Panel> weak = weak_from_this();
    m_content->needsDisplay = [weak] {
        auto panel = weak.lock();
        if (!panel) return;
        auto& self = static_cast<SimPanel&>(*panel);
        ++self.m_displayRequests;
        self.m_pendingDisplay = self.m_pendingDisplay.united(self.m_content->damage({ {}, self.m_frame.size }));
    };
}

bool SimPanel::display(Canvas& canvas) {
    const Rect region = std::exchange(m_pendingDisplay, Rect {});
    if (!m_content || region.isEmpty()) return false;
    canvas.save();
    canvas.clip(Path::rect(region));
    m_content->draw(canvas);
    canvas.restore();
    return true;
}

void SimPanel::setAlphaValue(double alpha) {
    m_animator.stop();
    m_alpha = std::clamp(alpha, 0.0, 1.0);
}

void SimPanel::animateAlphaValue(double target, double duration, TimingCurve curve, std::function<void()> completion) {
    m_animator.start(m_owner.loop(), m_alpha, target, duration, curve, [this](double a) { m_alpha = a; },
                     std::move(completion));
}

void SimPanel::orderFrontRegardless() {
    const bool shows = !m_visible;
    m_visible = true;
    m_orderStamp = nextOrderStamp();
    if (shows && parentWindow()) m_owner.keyOrChildWindowsDidChange.emit();
}

void SimPanel::orderOut() {
    const bool hides = m_visible;
    m_visible = false;
    if (isKeyWindow()) m_owner.setKey(nullptr);
    if (hides && parentWindow()) m_owner.keyOrChildWindowsDidChange.emit();
}

void SimPanel::resignKey() { m_owner.setKey(nullptr); }

bool SimPanel::isKeyWindow() const { return m_owner.keyWindow().get() == this; }

void SimPanel::makeKeyWindow() {
    if (!m_canBecomeKey || !m_visible) return;
    m_owner.setKey(shared_from_this());
}

void SimPanel::addChildWindow(const std::shared_ptr<Panel>& child) {
    if (!child || child.get() == this) return;
    if (auto old = child->parentWindow()) old->removeChildWindow(child);
    auto* sim = static_cast<SimPanel*>(child.get());
    sim->m_parent = weak_from_this();
    m_children.push_back(child);
    if (m_visible) child->orderFrontRegardless();
    m_owner.keyOrChildWindowsDidChange.emit();
}

void SimPanel::removeChildWindow(const std::shared_ptr<Panel>& child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    static_cast<SimPanel*>(child.get())->m_parent.reset();
    m_children.erase(it);
    m_owner.keyOrChildWindowsDidChange.emit();
}

SimPanels::SimPanels(RunLoop& loop, const Screens& screens, const SimWorkspace& workspace)
    : m_loop(loop), m_screens(screens), m_workspace(workspace) {}

std::shared_ptr<Panel> SimPanels::makePanel(const PanelConfiguration& configuration) {
    auto panel = std::make_shared<SimPanel>(*this, configuration);
    std::erase_if(m_panels, [](auto& w) { return w.expired(); });
    m_panels.push_back(panel);
    return panel;
}

std::vector<std::shared_ptr<Panel>> SimPanels::windows() const {
    std::vector<std::shared_ptr<Panel>> out;
    for (auto& w : m_panels)
        if (auto p = w.lock()) out.push_back(p);
    return out;
}

std::vector<SimPanels::Stacked> SimPanels::stack() const {
    struct Entry {
        Stacked s;
        std::uint64_t stamp;
        int order;  // a child sits just in front of its parent
    };
    std::vector<Entry> entries;
    const auto self = m_workspace.currentApplication();
    for (auto& w : m_panels) {
        auto p = w.lock();
        if (!p || !p->isVisible()) continue;
        WindowInfo info { p->windowNumber(), self->localizedName(), self->processIdentifier(), p->configuration().title,
                          m_screens.rectToWindowServer(p->frame()), p->level(), p->alphaValue(), true };
        std::uint64_t stamp = p->orderStamp();
        int depth = 0;
        for (auto parent = p->parentWindow(); parent; parent = parent->parentWindow()) {
            stamp = std::max(stamp, static_cast<SimPanel*>(parent.get())->orderStamp());
            ++depth;
        }
        entries.push_back({ { info, p->frame(), p }, stamp, depth });
    }
    for (auto& [app, window] : m_workspace.visibleWindows()) {
        if (!window.isOnscreen) continue;
        WindowInfo info { window.windowNumber, app->localizedName(), app->processIdentifier(), window.name,
                          m_screens.rectToWindowServer(window.frame), window.layer, window.alpha, true };
        entries.push_back({ { info, window.frame, nullptr }, window.orderStamp, 0 });
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.s.info.layer != b.s.info.layer) return a.s.info.layer > b.s.info.layer;
        if (a.stamp != b.stamp) return a.stamp > b.stamp;
        return a.order > b.order;
    });
    std::vector<Stacked> out;
    for (auto& e : entries) out.push_back(std::move(e.s));
    return out;
}

std::vector<WindowInfo> SimPanels::windowList() const {
    std::vector<WindowInfo> out;
    for (auto& s : stack()) out.push_back(s.info);
    return out;
}

std::optional<SimPanels::Stacked> SimPanels::hit(Point screenPoint) const {
    for (auto& s : stack()) {
        if (!s.frame.contains(screenPoint)) continue;
        // Panels that let clicks through there, and fully transparent ones, are not hit.
        if (s.panel && (!s.panel->takesMouseAt(screenPoint) || s.panel->alphaValue() <= 0)) continue;
        return s;
    }
    return std::nullopt;
}

std::shared_ptr<SimPanel> SimPanels::panelAt(Point screenPoint) const {
    auto s = hit(screenPoint);
    return s ? s->panel : nullptr;
}

std::optional<std::int32_t> SimPanels::ownerAt(Point screenPoint) const {
    auto s = hit(screenPoint);
    if (!s) return std::nullopt;
    return s->info.ownerPID;
}

}
