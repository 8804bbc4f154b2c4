// The accessory card drawn through the Qt canvas at the island's sizes (430 × 82 without a notch, the
// notch's height more with one), at factors 1 and 1.25 on a two-pixel display, on the island's black.
#include <gtest/gtest.h>

#include "Tarnwick/SystemServicesViews/AccessoryConnectCardView.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using Phase = AccessoryConnectionSnapshot::Phase;

// Address and start time are fixed, so the snapshots differ only in name, battery, phase and the
// minor number given to `classify`.
AccessoryConnectionSnapshot snapshot(const char* name, AccessoryBattery battery, Phase phase = Phase::connected, int minor = 6) {
    AccessoryConnectionSnapshot s;
    s.address = "aa";
    s.identity = AccessoryIdentity::classify(name, 4, minor);
    s.battery = battery;
    s.phase = phase;
    s.startedAt = Date { 1798761600 };
    return s;
}

TEST(AccessoryCardPictures, TheCardInItsStatesAtBothFactorsWithAndWithoutANotch) {
    const std::nullopt_t none = std::nullopt;
    struct State { AccessoryConnectionSnapshot s; bool landed { true }; };
    const std::vector<State> states {
        { snapshot("Kim’s AirPods Pro", { 82, 79, 64, none }) },
        { snapshot("AirPods Pro", { 80, 69, 64, none }) },
        { snapshot("AirPods", { none, none, 55, none }) },
        { snapshot("Studio Headphones", {}) },
        { snapshot("Kim’s AirPods Pro", {}, Phase::disconnected) },
        { snapshot("Car Speaker", { .single = 10 }, Phase::connected, 5) },
        { snapshot("Beats Solo", { 11, 40, none, none }) },
        { snapshot("Studio Headphones", { .single = 21 }) },
        { snapshot("Powerbeats Pro", { 8, 19, none, none }) },
        // Caught 0.12 s into its entrance.
        { snapshot("AirPods Pro", { 80, 78, 60, none }), false },
    };
    for (const double f : { 1.0, 1.25 }) {
        for (const bool notch : { false, true }) {
            // Each picture gets its own loop and sheet, so animation time starts afresh and no
            // cells carry over.
            VirtualRunLoop loop;
            test::PictureSheet sheet(loop, { 0, 0, 0, 1 });
            const double inset = notch ? 32 : 6;
            // With a notch the card is 32 + 76 = 108 high, so at factor 1.25 its frame is 537.5 ×
            // 135; without one, 82 becomes 102.5.
            const double height = notch ? 32 + 76 : 82;
            const auto env = ui::Environment {}
                                 .with<ui::ColorSchemeKey>(ui::ColorScheme::dark)
                                 .with<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 });
            for (std::size_t i = 0; i < states.size(); ++i) {
                const auto& st = states[i];
                // The last argument pairs the cells: the ten states get 0, 0, 1, 1 and so on up to
                // 4, 4.
                sheet.cell(ui::View(AccessoryConnectCardView { st.s, inset, [] {}, st.landed })
                                            .frame(ui::size(430 * f, height * f))
                                            .background(ui::Color::black),
                                        env, int(i / 2));
            }
            // Runs once all cells are added and before writing, so the card that has not landed is
            // drawn partway through its entrance.
            loop.advance(0.12);
            // Factor and notch both go into the name, as in accessory-card-1.25x-notch.png, so the
            // four pictures don't overwrite each other.
            const std::string name = std::string("accessory-card-") + (f == 1 ? "1x" : "1.25x") + (notch ? "-notch" : "") + ".png";
            // An expectation rather than an assertion, so one failed write doesn't keep the
            // remaining pictures from being made.
            EXPECT_TRUE(sheet.write(name));
        }
    }
}

}
}
