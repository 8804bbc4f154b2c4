// The live content widgets at each span, on their tile surface, in both schemes and at layout factors 1 and
// 1.25, against scripted services: a track with artwork playing and paused, nothing playing; a clip of each
// kind and an empty history; reminders overdue, due and done, no access, and the composer after a failed add.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimEventStore.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Glances/RemindersWidget.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

const Calendar contentPictureCalendar = Calendar::gregorian("UTC", "en_US");
// Clip ages, due dates and the track's time stamp are all counted from this instant, 14:07 UTC, so
// the pictures do not change with the day they are made.
Date contentPictureNow() { return *contentPictureCalendar.date({ 2026, 12, 15, 14, 7, 0 }); }

// A two-colour cover: a warm square with a cool band.
platform::Bitmap pictureCover() {
    const int side = 64;
    std::vector<std::uint8_t> px;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The band covers rows 23 to 41.
            const bool band = y > 22 && y < 42;
            // Four bytes a pixel, row by row, 16384 in all. The sums with x reach at most 183 and
            // 123, so they fit a byte, and the slope from left to right would show a mirrored
            // cover.
            px.insert(px.end(), { std::uint8_t(band ? 40 : 230), std::uint8_t(band ? 120 + x : 110), std::uint8_t(band ? 210 : 60 + x), 255 });
        }
    return platform::Bitmap(side, side, std::move(px));
}

// Each call makes a separate model, so one scenario's track, clips and reminders do not show up in
// another. The fixed device name keeps the machine's own out of the picture.
std::shared_ptr<IslandViewModel> contentPictureModel() {
    auto model = std::make_shared<IslandViewModel>();
    model->clock.now = contentPictureNow();
    model->clockLocale = "en_US";
    model->outputDeviceName = "Built-in Speakers";
    return model;
}

NowPlayingState pictureTrack(bool playing, bool artwork) {
    NowPlayingState s;
    s.title = "Blue Train";
    s.artist = "John Coltrane";
    s.isPlaying = playing;
    s.elapsed = 83;
    s.duration = 643;
    // Stamped at the pictures' own time, so a playing track has advanced by 0 s and stands at the
    // same place as a paused one: 83 of 643, about 0.129 of the bar.
    s.elapsedTimestamp = contentPictureNow();
    if (artwork) s.artwork = pictureCover();
    return s;
}

// `age` is in seconds before the pictures' time. Under shortAge the ages used below read NOW for
// 20, 5M for 300, 1H for 4000, 2H for 7200 and 1D for 90000.
Clip pictureClip(Clip::Kind kind, std::string preview, double age, std::optional<std::string> source = std::nullopt) {
    Clip c;
    c.kind = kind;
    c.preview = std::move(preview);
    c.sourceName = std::move(source);
    c.date = contentPictureNow().addingTimeInterval(-age);
    if (kind == Clip::Kind::color) c.colorHex = "#FF6A3D";
    return c;
}

RemindersGlanceService::Reminder pictureReminder(std::string title, double dueIn, bool hasTime, std::string list, std::string colour) {
    RemindersGlanceService::Reminder r;
    // Copied before the next line moves the title away. As the title doubles as the id, titles
    // within one list must differ.
    r.id = title;
    r.title = std::move(title);
    r.listTitle = std::move(list);
    r.colorHex = std::move(colour);
    // Counted from 14:07, not from midnight: -1800 is 13:37 the same day, and 86400 is 14:07
    // tomorrow.
    r.due = contentPictureNow().addingTimeInterval(dueIn);
    r.hasDueTime = hasTime;
    return r;
}

// Covers both branches of reminderIsOverdue: the invoice was due yesterday without a time and the
// plumber at 13:37, so both are overdue. The plants are due at 17:07, and the train is due today
// without a time, so neither is.
void fillReminders(RemindersGlanceService& service) {
    service.accessState = RemindersGlanceService::AccessState::authorized;
    service.dueToday = std::vector<RemindersGlanceService::Reminder> {
        pictureReminder("Send the invoice", -86400, false, "Work", "#FF9F0A"),
        pictureReminder("Call the plumber", -1800, true, "Home", "#0A84FF"),
        pictureReminder("Water the plants", 3 * 3600, true, "Home", "#0A84FF"),
        pictureReminder("Book the train", 0, false, "Errands", "#34C759"),
    };
    // The counts are fields of their own, set by hand; this one has to be kept in step with the
    // four entries above.
    service.dueTodayCount = 4;
    service.completedTodayCount = 2;
    RemindersGlanceService::Reminder tomorrow = pictureReminder("Dentist", 86400, true, "Home", "#0A84FF");
    service.tomorrowFirst = tomorrow;
}

TEST(ContentWidgetPictures, EveryLiveWidgetAtEachSpanInBothSchemes) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // The store gets a list, a default for new reminders and full access, so that the add at the
    // end of each sheet meets the scripted error and not a missing list or a refusal.
    sim.eventStore.addCalendar(platform::EventEntityType::reminder, { "HOME", "Home", std::nullopt });
    sim.eventStore.setDefaultReminderList("HOME");
    sim.eventStore.setAuthorizationStatus(platform::EventEntityType::reminder, platform::EventAuthorizationStatus::fullAccess);

    auto playing = contentPictureModel();
    playing->nowPlaying = pictureTrack(true, true);
    // One clip of each kind, with and without a source name, and texts long enough to try the
    // narrow tiles.
    playing->clipboard->clips = std::vector<Clip> {
        pictureClip(Clip::Kind::text, "Meet at the north entrance at half past six, bring the tickets", 20, "Text Editor"),
        pictureClip(Clip::Kind::link, "https://example.org/reports/2026/quarterly-summary", 300),
        pictureClip(Clip::Kind::color, "#FF6A3D", 4000, "Palette"),
        pictureClip(Clip::Kind::file, "/home/ana/Documents/a-very-long-file-name-for-the-report.pdf", 7200, "Files"),
        pictureClip(Clip::Kind::image, "Screenshot 1280 \u00D7 800", 90000),
    };
    fillReminders(*playing->remindersGlance);

    auto paused = contentPictureModel();
    paused->nowPlaying = pictureTrack(false, true);
    paused->clipboard->clips = std::vector<Clip> { pictureClip(Clip::Kind::text, "Only one thing copied", 5) };
    fillReminders(*paused->remindersGlance);
    // Opens the composer directly, without a click; the sheet's last cell relies on it to find the
    // field.
    paused->remindersGlance->isComposing = true;

    // No track and no clips are set here, which gives the empty states, and the refused access
    // gives the prompt in its "Open Settings" form.
    auto idle = contentPictureModel();
    idle->remindersGlance->accessState = RemindersGlanceService::AccessState::denied;

    // A playing track without artwork, and reminders with nothing left due: five completed and one
    // for tomorrow.
    auto done = contentPictureModel();
    done->nowPlaying = pictureTrack(true, false);
    done->remindersGlance->accessState = RemindersGlanceService::AccessState::authorized;
    done->remindersGlance->completedTodayCount = 5;
    done->remindersGlance->tomorrowFirst = pictureReminder("Dentist", 86400, true, "Home", "#0A84FF");

    // One line of the sheet: a model and the widgets drawn from it, each with its span.
    struct Row {
        std::shared_ptr<IslandViewModel> model;
        std::vector<std::pair<GlanceModule, int>> widgets;
    };
    for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
        // Four sheets, one for each scheme and factor. The models and the simulated store are made
        // once outside the loops, so whatever a pass changes in them is still there for the next.
        for (const double f : { 1.0, 1.25 }) {
            const std::vector<Row> rows {
                { playing, { { GlanceModule::nowPlaying, 1 }, { GlanceModule::nowPlaying, 2 }, { GlanceModule::nowPlaying, 3 } } },
                { paused, { { GlanceModule::nowPlaying, 1 }, { GlanceModule::nowPlaying, 2 } } },
                { idle, { { GlanceModule::nowPlaying, 1 }, { GlanceModule::nowPlaying, 2 } } },
                { done, { { GlanceModule::nowPlaying, 1 }, { GlanceModule::nowPlaying, 2 } } },
                { playing, { { GlanceModule::clipboard, 1 }, { GlanceModule::clipboard, 2 }, { GlanceModule::clipboard, 3 } } },
                { paused, { { GlanceModule::clipboard, 1 }, { GlanceModule::clipboard, 2 } } },
                { idle, { { GlanceModule::clipboard, 1 }, { GlanceModule::clipboard, 2 } } },
                { playing, { { GlanceModule::reminders, 1 }, { GlanceModule::reminders, 2 }, { GlanceModule::reminders, 3 } } },
                { paused, { { GlanceModule::reminders, 2 }, { GlanceModule::reminders, 3 } } },
                { done, { { GlanceModule::reminders, 1 }, { GlanceModule::reminders, 2 }, { GlanceModule::reminders, 3 } } },
                { idle, { { GlanceModule::reminders, 1 }, { GlanceModule::reminders, 2 } } },
            };
            test::PictureSheet sheet(loop, scheme == ui::ColorScheme::dark ? platform::Color { 0.05, 0.05, 0.06, 1 }
                                                                           : platform::Color { 0.9, 0.9, 0.92, 1 });
            // The factor here must be the one that scales the tile frames below, or contents and
            // frames would no longer fit together. Glass is switched off and the locale fixed, so
            // the sheet depends on neither.
            const ui::Environment env = ui::Environment {}
                                            .with<IslandLayoutScaleKey>({ f, 2 })
                                            .with<ui::ColorSchemeKey>(scheme)
                                            .with<GlassEffectEnabledEnvironmentKey>(false)
                                            .with<ui::LocaleKey>("en_US");
            // The list fills rows 0 to 10; the composer's cell takes rows.size(), which is 11, and
            // so lands beneath them.
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (const auto& [module, span] : rows[r].widgets) {
                    // The widths equal one, two or three tiles of 140 with 12 between them: 2 *
                    // 140 + 12 = 292 and 3 * 140 + 24 = 444.
                    const double width = span == 1 ? 140 : span == 2 ? 292 : 444;
                    const ui::View tile = GlanceSurface { ui::View(GlanceWidgetView { module, span, rows[r].model })
                                                              .frame(ui::size(width * f, 140 * f)),
                                                          14, false, 0.82, false };
                    sheet.cell(tile, env, int(r));
                }
            // The composer after a failed add: typed, saved against a full disk, the reason under the field.
            auto& failed = sheet.cell(GlanceSurface { ui::View(RemindersWidget { std::shared_ptr<RemindersGlanceService>(paused, paused->remindersGlance.get()), 2, contentPictureNow(), contentPictureCalendar })
                                                          .frame(ui::size(292 * f, 140 * f)),
                                                      14, false, 0.82, false },
                                      env, int(rows.size()));
            // The view has to be settled and updated before the click, which looks for the field
            // by its text.
            loop.runUntilIdle();
            failed.root().update();
            failed.click(ui::testing::text("New reminder for today"));
            failed.type("Renew the passport");
            // Set before the key press, since that is what starts the save.
            sim.eventStore.failSaves(Error("EventStore", 2, "The disk is full."));
            failed.key(36, "\r");
            // The condition never holds, so the loop runs for the full 0.15 and the failure has
            // time to reach the view.
            loop.runUntil([] { return false; }, 0.15);
            // The store outlives this pass; left in place, the error would also meet later saves.
            sim.eventStore.failSaves(std::nullopt);
            // The first layout's fades (the scroll edges, the clips keyed by id) run to their end.
            loop.advance(1);
            const std::string file = std::string("content-widgets-") + (scheme == ui::ColorScheme::dark ? "dark" : "light") +
                                     (f == 1 ? "-1x" : "-1.25x") + ".png";
            // Does not stop the test on a mismatch, so the remaining sheets are still written.
            EXPECT_TRUE(sheet.write(file));
        }
    }
}

}
}
