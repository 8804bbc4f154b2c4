/*
 * Stands in for panel content in drag tests and offers itself as the drag destination. Each
 * destination call passes through record, which appends to calls and infos together, so the same
 * index in both lists describes the same call. Entering and updating go through answer, which
 * records first and then picks an operation from the drag's x position, so declined positions are
 * logged too.
 */
#pragma once
#include <string>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/DragDestination.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Path.hpp"

namespace tarnwick::test {

// Panel content that fills itself, takes drags, records each destination call with its info, and answers
// copy left of x = `copyUntil`; prepare answers `agrees`.
struct RecordingDragContent final : platform::PanelContent, platform::DragDestination {
    std::vector<std::string> calls;
    std::vector<platform::DraggingInfo> infos;
    // The bound itself is excluded: with 100, a drag at x = 99 gets copy and one at x = 100 gets
    // none.
    double copyUntil { 1e9 };
    bool agrees { true };

    void layout(Size size) override { m_size = size; }
    void draw(platform::Canvas& canvas) override {
        platform::Path p;
        p.addRect({ 0, 0, m_size.width, m_size.height });
        canvas.fill(p, platform::Color { 0, 0, 0, 1 });
    }
    // Accepts points outside m_size as well, since the argument is ignored.
    bool hitTest(Point) const override { return true; }
    bool handle(const platform::Event&) override { return false; }
    platform::DragDestination* dragDestination() override { return this; }

    platform::DragOperation draggingEntered(const platform::DraggingInfo& d) override { return answer("entered", d); }
    platform::DragOperation draggingUpdated(const platform::DraggingInfo& d) override { return answer("updated", d); }
    void draggingExited(const platform::DraggingInfo& d) override { record("exited", d); }
    bool prepareForDragOperation(const platform::DraggingInfo& d) override {
        record("prepare", d);
        return agrees;
    }
    bool performDragOperation(const platform::DraggingInfo& d) override {
        record("perform", d);
        return true;
    }
    void concludeDragOperation(const platform::DraggingInfo& d) override { record("concluded", d); }

private:
    platform::DragOperation answer(const char* call, const platform::DraggingInfo& d) {
        record(call, d);
        return d.location.x < copyUntil ? platform::DragOperation::copy : platform::DragOperation::none;
    }
    // Push to both lists here and nowhere else, or their indexes drift apart.
    void record(const char* call, const platform::DraggingInfo& d) {
        calls.push_back(call);
        infos.push_back(d);
    }
    Size m_size;
};

}
