#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "UI/Materials.hpp"
#include "UI/Testing.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using Kind = platform::sim::RecordingCanvas::Kind;

class Model : public ObservableObject {
public:
    Published<double> strength { this, 1 };
};

struct Panel {
    Model& model;
    View body(const Environment&) const {
        GlassRequest glass { GlassRequest::Kind::glass, Material::regular, GlassStyle::clear, Color::blue, 12 };
        glass.strength = model.strength.get();
        glass.name = "IslandMergedGlassView";
        return VStack(HorizontalAlignment::center, 0, {
                   Text("Wi-Fi").padding(8).background(GlassEffectView(glass)),
                   Text("Menu").padding(8).background(GlassEffectView::material(Material::thin, 6)),
               })
            .observe(model);
    }
};

TEST(Materials, ViewsRecordWhatTheyAskedForWithTheirFrames) {
    VirtualRunLoop loop;
    Model model;
    testing::LaidOutView view(Panel { model }, ProposedSize(200.0, 100.0), {}, nullptr, &loop.main());
    const auto glass = recordedGlass(view.root());
    ASSERT_EQ(glass.size(), 2u);
    EXPECT_EQ(glass[0].request.kind, GlassRequest::Kind::glass);
    EXPECT_EQ(glass[0].request.style, GlassStyle::clear);
    EXPECT_EQ(glass[0].request.tint, Color::blue);
    EXPECT_EQ(glass[0].request.name, "IslandMergedGlassView");
    EXPECT_EQ(glass[0].frame, view.frameOf(testing::text("Wi-Fi")).insetBy(-8, -8));
    EXPECT_EQ(glass[1].request.material, Material::thin);
    EXPECT_DOUBLE_EQ(glass[1].request.cornerRadius, 6);

    // Drawn clipped to the rounded shape: a blurred base, the tint and a rim.
    const auto canvas = view.record();
    EXPECT_EQ(canvas.commands(Kind::clip).size(), 2u);
    EXPECT_EQ(canvas.commands(Kind::beginLayer).size(), 2u);
    EXPECT_GT(canvas.commands(Kind::beginLayer)[0]->layer.blurRadius, 0);
    EXPECT_EQ(canvas.commands(Kind::stroke).size(), 2u);

    withAnimation(Animation::linear(1), [&] { model.strength = 0; });
    loop.runUntilIdle();
    loop.advance(0.5);
    view.root().update();
    EXPECT_NEAR(recordedGlass(view.root())[0].request.strength, 0.5, 1e-6);
    loop.advance(0.6);
    EXPECT_DOUBLE_EQ(recordedGlass(view.root())[0].request.strength, 0);
    EXPECT_EQ(view.record().commands(Kind::beginLayer).size(), 1u);  // no strength draws nothing
}

}
}
