/*
 * Input owns a root together with the virtual loop and text shaper it runs on, and turns points
 * into platform events. The pointer, key and wheel helpers all go through send, which hands the
 * event to the root and then drains the loop, so a test can check results as soon as a helper
 * returns.
 */
#pragma once
// Synthetic input for a laid-out root, in the root's own coordinates (top left, y down).
#include <memory>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/FixedMetricTextShaper.hpp"
#include "UI/Root.hpp"

namespace tarnwick::ui::testing {

class Input {
public:
    Input(View view, Size size = { 200, 200 }, Environment env = {})
        : root(std::make_unique<Root>(std::move(view), shaper, &loop.main(), std::move(env))) {
        root->layout(size);
    }

    platform::Event at(platform::EventType type, Point p, int clickCount = 1) const {
        auto e = platform::Event::mouse(type, p, 0, clickCount);
        // Window locations count y from the bottom: in a 200 high panel, y 170 becomes 30.
        e.locationInWindow = { p.x, root->panelHeight() - p.y };
        // Stamped from the virtual clock, so event times agree with loop.advance.
        e.timestamp = loop.uptime();
        return e;
    }
    bool send(platform::Event e) {
        const bool used = root->handle(e);
        loop.runUntilIdle();
        return used;
    }
    bool down(Point p, int clicks = 1) { return send(at(platform::EventType::leftMouseDown, p, clicks)); }
    bool drag(Point p) { return send(at(platform::EventType::leftMouseDragged, p)); }
    bool up(Point p, int clicks = 1) { return send(at(platform::EventType::leftMouseUp, p, clicks)); }
    bool move(Point p) { return send(at(platform::EventType::mouseMoved, p)); }
    bool click(Point p, int clicks = 1) {
        // The press's result is dropped; the return value tells only whether the release was used.
        down(p, clicks);
        return up(p, clicks);
    }
    bool rightClick(Point p) { return send(at(platform::EventType::rightMouseDown, p)); }
    bool key(std::uint16_t code, std::string characters = {}, std::uint64_t modifiers = 0, bool down = true) {
        return send(platform::Event::key(down ? platform::EventType::keyDown : platform::EventType::keyUp, code, std::move(characters), modifiers));
    }
    bool type(const std::string& text) {
        bool used = true;
        for (char c : text) {
            // Keeps typing after an unused press; empty text returns true, and releases do not
            // count.
            used &= key(0, std::string(1, c));
            key(0, std::string(1, c), 0, false);
        }
        return used;
    }
    bool wheel(Point p, double dx, double dy, bool precise = true, unsigned phase = platform::eventPhase::changed) {
        auto e = platform::Event::scroll(p, dx, dy, precise, phase);
        e.locationInWindow = { p.x, root->panelHeight() - p.y };
        return send(e);
    }

    // The root is built from the loop and the shaper, so both are declared before it and outlive
    // it.
    VirtualRunLoop loop;
    platform::sim::FixedMetricTextShaper shaper;
    std::unique_ptr<Root> root;
};

}
