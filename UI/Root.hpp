#pragma once
#include <memory>

#include "Platform/PanelContent.hpp"
#include "UI/View.hpp"

namespace tarnwick {
class MainQueue;
}
namespace tarnwick::platform {
class TextShaper;
}

namespace tarnwick::ui {

namespace detail {
class Element;
class RootCore;
class Tree;
}

// Hosts a view tree in a panel. The tree is built, laid out and drawn again once on the next main-queue
// turn after any observed object announces a change or any state is set, however many do so in a turn.
class Root final : public platform::PanelContent {
public:
    // Without a main queue the root never updates by itself (static layouts in tests).
    Root(View content, const platform::TextShaper& shaper, MainQueue* main, Environment environment = {});
    ~Root() override;
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // Fills the panel: the content is offered `size` and centred in it.
    void layout(Size size) override;
    void draw(platform::Canvas& canvas) override;
    bool hitTest(Point point) const override;
    // Gestures and controls come with the interaction layer; until then nothing takes events.
    bool handle(const platform::Event& event) override;

    // Offers `proposal` and keeps the content at the size it chooses, at the origin.
    void layoutFitting(const ProposedSize& proposal);
    void setContent(View content);
    void setEnvironment(Environment environment);
    // Builds and lays out now, at the last size.
    void update();

    Size contentSize() const;
    int updateCount() const { return m_updates; }
    const detail::Element* rootElement() const;

private:
    void scheduleUpdate();

    View m_content;
    const platform::TextShaper& m_shaper;
    MainQueue* m_main;
    Environment m_env;
    std::shared_ptr<detail::RootCore> m_core;
    std::unique_ptr<detail::Tree> m_tree;
    ProposedSize m_proposal {};
    bool m_fitting { true };
    bool m_scheduled { false };
    int m_updates { 0 };
};

}
