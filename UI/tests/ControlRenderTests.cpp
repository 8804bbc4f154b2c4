// Every control drawn in its states through the Qt canvas, written to a PNG to look at and probed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "UI/Controls.hpp"
#include "UI/TextEditing.hpp"
#include "UI/Testing.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

View buttonIn(ButtonStyle style, ButtonRole role, bool hovered, bool pressed, bool enabled, bool focused) {
    ButtonStyleConfiguration c { Text(verbatim, "Open"), role, pressed, hovered, enabled, focused };
    return style(c);
}

View sheet() {
    auto on = Binding<bool>::constant(true), off = Binding<bool>::constant(false);
    Views buttons;
    for (auto style : { buttonStyle::plain(), buttonStyle::borderless(), buttonStyle::bordered(), buttonStyle::borderedProminent() })
        buttons.push_back(HStack({
            buttonIn(style, ButtonRole::none, false, false, true, false),
            buttonIn(style, ButtonRole::none, true, false, true, false),
            buttonIn(style, ButtonRole::none, true, true, true, false),
            buttonIn(style, ButtonRole::none, false, false, false, false),
            buttonIn(style, ButtonRole::none, false, false, true, true),
            buttonIn(style, ButtonRole::destructive, false, false, true, false),
        }));
    return VStack(HorizontalAlignment::leading, 10, {
        VStack(HorizontalAlignment::leading, 6, std::move(buttons)),
        HStack({ View(Toggle { "Off", off }).frame(width(90)).accessibilityIdentifier("switch-off"),
                 View(Toggle { "On", on }).frame(width(90)).accessibilityIdentifier("switch-on"),
                 View(Toggle { "Box", on, ToggleStyle::checkbox }), View(Toggle { "Box", off, ToggleStyle::checkbox }) }),
        View(Slider { Binding<double>::constant(0.3) }).frame(width(200)).accessibilityIdentifier("slider"),
        View(Slider { Binding<double>::constant(0.7) }).environment<ControlSizeKey>(ControlSize::small).frame(width(200)),
        HStack({ View(Stepper { "Count", Binding<double>::constant(1) }), View(ProgressView {}), View(ProgressView { 0.4 }).frame(width(120)) }),
        View(Picker { "Mode", Binding<std::string>::constant("b"), { { "a", "Day" }, { "b", "Week" }, { "c", "Month" } }, PickerStyle::segmented }),
        View(Picker { "Mode", Binding<std::string>::constant("b"), { { "a", "Day" }, { "b", "Week" } }, PickerStyle::menu }),
        View(TextField { "Name", Binding<std::string>::constant("") }).frame(width(200)),
        View(TextField { "Name", Binding<std::string>::constant("Ana Lee") }).frame(width(200)),
        View(SecureField("Password", Binding<std::string>::constant("secret"))).frame(width(200)),
    })
        .padding(12)
        .background(Color(0.1, 0.1, 0.12))
        .foregroundStyle(Color::white)
        .colorScheme(ColorScheme::dark);
}

TEST(Render, ControlsDrawInTheirStates) {
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    testing::LaidOutView view(sheet(), {}, {}, &shaper);
    QPainterCanvas canvas(view.size(), 2);
    view.draw(canvas);
    const char* build = std::getenv("TARNWICK_BUILD_DIR");
    ASSERT_TRUE(canvas.writePng(std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "ui-controls.png"));
    const platform::Bitmap b = canvas.bitmap();
    auto at = [&](Point p) { return b.pixel(int(p.x * 2), int(p.y * 2)); };
    const Color tint = TintKey::defaultValue();

    const Rect onSwitch = view.frameOf(testing::identifier("switch-on"));
    const Rect offSwitch = view.frameOf(testing::identifier("switch-off"));
    // The track's leading end, clear of the thumb.
    EXPECT_GT(at({ onSwitch.maxX() - 28, onSwitch.midY() }).blue, 0.8);
    EXPECT_LT(at({ offSwitch.maxX() - 6, offSwitch.midY() }).blue, 0.5);
    const Rect slider = view.frameOf(testing::identifier("slider"));
    EXPECT_NEAR(at({ slider.minX() + 20, slider.midY() }).blue, tint.rgba.blue, 0.1) << "filled up to the value";
    EXPECT_LT(at({ slider.maxX() - 20, slider.midY() }).blue, 0.6) << "empty past it";
}

}
}
