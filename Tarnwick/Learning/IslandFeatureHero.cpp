/*
 * Draws a sample picture for each learning topic except navigation, which gets an empty view. The
 * body picks one private view by topic, and that view feeds fixed sample data into notification,
 * file, window or widget views, or lays out its own rows. The card callbacks are empty, so the
 * pictures show a state but act on nothing. The sample files, tints, app lists and idle call
 * services sit in function-local statics, made on first use and kept for the process, so redraws
 * reuse them.
 */
#include "Tarnwick/Learning/IslandFeatureHero.hpp"

#include <cmath>

#include "Platform/Canvas.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/AppNotificationView.hpp"
#include "Tarnwick/Communication/CallCommunicationView.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tarnwick/Communication/MessageCommunicationView.hpp"
#include "Tarnwick/Files/FilesGalleryItem.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Lessons/PracticeContent.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfSurfaces.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// One constant names this app in the recent list, in the window counts and in the selection test;
// the selected badge appears only because all three agree.
constexpr const char* heroNotesBundle = "com.apple.Notes";

ui::Font heroFont(double size, ui::Weight weight, double f, ui::FontDesign design = ui::FontDesign::standard) {
    return ui::Font::system(scaled(size, f), weight, design);
}

// A system separator line across its row or up its height.
ui::View heroDivider(const IslandLayoutScale& s, bool vertical = false) {
    // One device pixel in points: 0.5 on a display of scale 2. The lower bound of 1 avoids a
    // division by zero. Only the thickness is fixed, so a vertical divider needs a height from its
    // caller.
    const double line = 1 / std::max(s.displayScale, 1.0);
    return ui::Rectangle().fill(ui::primary.opacity(0.12)).frame(vertical ? ui::width(line) : ui::height(line));
}

// Width and height are design points, captured by value because the closure may run after this
// call returns. The widths used below fit a grid: a tile of span 2 is 312 points, which is two
// 150-point tiles and the 12-point gap between them.
ui::View heroDemoTile(GlanceModule module, int span, double width, double height) {
    return IslandScaled { [=](const IslandLayoutScale& s) {
        return glanceSurface(ui::View(GlanceWidgetDemoView { .module = module, .span = span, .face = GlanceWidgetDemoEntry::Face::standard })
                                 .frame(ui::size(scaled(width, s.factor), scaled(height, s.factor))),
                             16, false, 0.82);
    } };
}

struct IslandNotificationsHero {
    ui::View body(const ui::Environment& env) const {
        const auto& s = env.get<IslandLayoutScaleKey>();
        const double f = s.factor;
        // Read once, so the notification and the message sample are built for the same moment.
        const Date now = Date::now();
        const auto nothing = [] {};
        AppIconCache* icons = &AppIconCache::shared();
        // The three card types are held as plain views so that one loop can dress them alike. The
        // reply draft is a constant binding, so text written to it isn't kept.
        const ui::View cards[] = {
            AppNotificationView { .state = practiceNotificationSample(now),
                                  .hiddenTopInset = 0,
                                  .allowsHoverExpansion = false,
                                  .maximumContentHeight = 70,
                                  .onOpen = nothing,
                                  .onDismiss = nothing,
                                  .onHold = nothing,
                                  .onRelease = nothing,
                                  .onHoverHeightChange = [](const AppNotificationState&, bool, std::optional<double>) {},
                                  .iconCache = icons },
            MessageCommunicationView { .state = practiceMessageSample(now),
                                       .isExpanded = false,
                                       .hiddenTopInset = 0,
                                       .replyDraft = ui::Binding<std::string>::constant({}),
                                       .isSending = false,
                                       .sendError = std::nullopt,
                                       .onSend = nothing,
                                       .onDismiss = nothing,
                                       .onHold = nothing,
                                       .onRelease = nothing,
                                       .iconCache = icons },
            CallCommunicationView { .state = practiceCallSample(),
                                    .hiddenTopInset = 0,
                                    .actionError = std::nullopt,
                                    .camera = &heroCameraPreview(),
                                    .mirror = &heroCallWindowMirror(),
                                    .onAccept = nothing,
                                    .onDecline = nothing,
                                    .onToggleMute = nothing,
                                    .onEnd = nothing },
        };
        const ui::RoundedRectangle shape(scaled(26, f), ui::CornerStyle::continuous);
        ui::Views column;
        // The top padding counts inside the 74-point frame, and the negative side padding lets the
        // content reach 6 points past each side of the 440-point plate. Three cards and two
        // 10-point gaps come to 242 points.
        for (const auto& card : cards)
            column.push_back(card.padding(ui::Edge::top, scaled(5, f))
                                 .padding(ui::Edge::horizontal, scaled(-6, f))
                                 .frame(ui::size(scaled(440, f), scaled(74, f)))
                                 .background(shape.fill(ui::Color::black))
                                 .overlay(shape.strokeBorder(ui::Color::white.opacity(0.08), heroCardHairline(s)))
                                 .shadow(ui::Color::black.opacity(0.18), scaled(8, f), 0, scaled(3, f)));
        // The plates are black in any appearance, so the cards are set to the dark scheme to keep
        // their texts readable.
        return ui::VStack(ui::HorizontalAlignment::center, scaled(10, f), std::move(column)).colorScheme(ui::ColorScheme::dark);
    }
};

struct IslandFilesHero {
    ui::View body(const ui::Environment& env) const {
        const auto& s = env.get<IslandLayoutScaleKey>();
        const double f = s.factor;
        ui::Views tiles;
        const auto& files = heroSampleFiles();
        // The index can serve as identity because the sample list never changes its order or
        // length. The first file is the one drawn as selected.
        for (std::size_t i = 0; i < files.size(); ++i)
            tiles.push_back(ui::View(FilesGalleryItemFace {
                                         .entry = files[i].entry,
                                         .selected = i == 0,
                                         .hovered = false,
                                         .reservesRecovery = false,
                                         .thumbnail = ui::Image::system(files[i].symbol)
                                                          .font(heroFont(34, ui::Weight::regular, f))
                                                          .foregroundStyle(setupAccentFill()) })
                                .id(i));
        // These are labels, not buttons. Each takes an equal share of the bar: 334 points less 16
        // of padding leaves about 106 for each of the three.
        const auto action = [f](const char* title, const char* symbol) {
            return islandLessonLabel(title, symbol, f).font(heroFont(12, ui::Weight::medium, f)).frame(ui::maxWidth(ui::infinity));
        };
        // The outline and the frame are scaled here, while the surface's radius, height and
        // falloff get the unscaled design numbers. The 14 and the 42 appear in both forms and must
        // be changed together.
        const ui::View bar = ui::HStack(ui::VerticalAlignment::center, 0,
                                        { action("Share", "square.and.arrow.up"), heroDivider(s, true).frame(ui::height(scaled(22, f))),
                                          action("Copy To\u2026", "doc.on.doc"), heroDivider(s, true).frame(ui::height(scaled(22, f))),
                                          action("Move To\u2026", "folder") })
                                 .padding(ui::Edge::horizontal, scaled(8, f))
                                 .frame(ui::size(scaled(334, f), scaled(42, f)))
                                 .background(DetachedIslandDockSurface { .outline = ui::RoundedRectangle(scaled(14, f), ui::CornerStyle::continuous),
                                                                         .cornerRadius = 14,
                                                                         .renderedHeight = 42,
                                                                         .backgroundProgress = 0,
                                                                         .usesCrownGradient = true,
                                                                         .gradientStartPoint = ui::UnitPoint::top(),
                                                                         .gradientEndPoint = ui::UnitPoint::bottom(),
                                                                         .falloffLength = 42 });
        return ui::VStack(ui::HorizontalAlignment::center, scaled(10, f),
                          { ui::HStack(ui::VerticalAlignment::center, scaled(10, f), std::move(tiles)), bar })
            .frame(ui::maxWidth(scaled(560, f)));
    }
};

struct IslandPasswordsHero {
    ui::View body(const ui::Environment& env) const {
        const auto& s = env.get<IslandLayoutScaleKey>();
        const double f = s.factor;
        const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
        const auto secondary = ui::primary.opacity(dark ? 0.64 : 0.60);
        ui::Views rows {
            ui::HStack(ui::VerticalAlignment::center, scaled(6, f),
                       { ui::Image::system("key.horizontal.fill").font(heroFont(13, ui::Weight::semibold, f)).foregroundStyle(setupOrange()),
                         ui::Text("Passwords").font(heroFont(13, ui::Weight::semibold, f)), ui::Spacer(),
                         islandLessonLabel("Login password", "key.fill", f).font(heroFont(11, ui::Weight::medium, f)).foregroundStyle(secondary) })
                .padding(ui::Edge::bottom, scaled(10, f)),
        };
        const auto& logins = practiceVaultLogins();
        // At most three logins are shown, and fewer if the sample list is shorter, so the index
        // below stays in range.
        const std::size_t shown = std::min<std::size_t>(logins.size(), 3);
        for (std::size_t i = 0; i < shown; ++i) {
            const VaultItem& login = logins[i];
            const ui::Color tint = heroLoginTints()[i % 3];
            // The initial is taken as a whole code point, since a single byte would break a letter
            // outside ASCII. An empty title gives an empty monogram instead of reading the front
            // of an empty list.
            const auto first = platform::splitCodePoints(login.title);
            const ui::RoundedRectangle tile(scaled(7, f), ui::CornerStyle::continuous);
            const ui::View monogram = tile.fill(ui::LinearGradient { ui::Gradient::colors({ tint.mix(ui::Color::white, 0.12), tint }), ui::UnitPoint::top(),
                                                                     ui::UnitPoint::bottom() })
                                          .frame(ui::size(scaled(30, f), scaled(30, f)))
                                          .overlay(ui::Text(first.empty() ? std::string() : std::string(first.front()))
                                                       .font(heroFont(13, ui::Weight::semibold, f, ui::FontDesign::rounded))
                                                       .foregroundStyle(ui::Color::white));
            // A login without a username keeps an empty second text instead of dropping it, so
            // each row has the same structure.
            rows.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(12, f),
                                      { monogram,
                                        ui::VStack(ui::HorizontalAlignment::leading, scaled(1, f),
                                                   { ui::Text(login.title).font(heroFont(12.5, ui::Weight::semibold, f)),
                                                     ui::Text(login.username.value_or("")).font(heroFont(11, ui::Weight::regular, f)).foregroundStyle(secondary) }),
                                        ui::Spacer(),
                                        // A fixed text: no password is ever shown.
                                        ui::Text("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022")
                                            .font(heroFont(12, ui::Weight::regular, f, ui::FontDesign::monospaced))
                                            .foregroundStyle(ui::primary.opacity(dark ? 0.44 : 0.42)) })
                               .padding(ui::Edge::vertical, scaled(6, f))
                               .id(i));
            if (i < 2) rows.push_back(heroDivider(s).opacity(0.5));
        }
        // The frame comes after the padding, so the 400 points include it and the rows get 372.
        return glanceSurface(ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(rows)).padding(scaled(14, f)).frame(ui::width(scaled(400, f))),
                             16, false, 1.0);
    }
};

struct IslandAppsHero {
    ui::View body(const ui::Environment& env) const {
        const auto& s = env.get<IslandLayoutScaleKey>();
        const double f = s.factor;
        AppIconCache& icons = AppIconCache::shared();
        ui::Views strip;
        for (const auto& bundle : heroRecentApps()) {
            // The shared cache asks the workspace off the main thread; until it answers (or when the app is not
            // installed) the symbol stands in.
            const auto icon = icons.icon(bundle);
            // Both branches are wrapped as views so the conditional has one type. Both are
            // resizable too, so the symbol is fitted into the same 38-point square as the icon and
            // the strip doesn't shift when the icon arrives.
            ui::View picture = icon ? ui::View(ui::Image(*icon).resizable().interpolation(ui::Interpolation::high))
                                    : ui::View(ui::Image::system("app.fill").resizable());
            picture = picture.scaledToFit().frame(ui::size(scaled(38, f), scaled(38, f)));
            // An app missing from the counts gets no badge. The offset moves the badge 9 points up
            // and 9 outwards, across the icon's corner.
            if (const auto count = heroWindowCounts().find(bundle); count != heroWindowCounts().end())
                picture = picture.overlay(ui::View(WindowShelfCountBadge { .count = count->second,
                                                                           .isPartial = false,
                                                                           .isSelected = bundle == heroNotesBundle,
                                                                           .minimumHitSize = 22 })
                                              .offset(scaled(9, f), scaled(-9, f)),
                                          ui::Alignment::topTrailing);
            strip.push_back(picture.id(bundle));
        }
        // Five icons of 38 points, four gaps of 16 and the side padding make a strip 286 points
        // wide; with its vertical padding it is 58 high. Observing the cache is what redraws the
        // strip when an icon arrives; without it the symbol could stay.
        const ui::View recents = ui::HStack(ui::VerticalAlignment::center, scaled(16, f), std::move(strip))
                                     .padding(ui::Edge::horizontal, scaled(16, f))
                                     .padding(ui::Edge::vertical, scaled(10, f))
                                     .background(SteadyGlass { .cornerRadius = 20, .style = ui::GlassStyle::regular, .tint = std::nullopt,
                                                               .isInteractive = false, .strength = 1, .flatFill = std::nullopt })
                                     .observe(icons);

        ui::Views cards;
        const auto& windows = practiceSampleWindows();
        const auto& images = practiceSampleWindowImages();
        for (std::size_t i = 0; i < std::min<std::size_t>(windows.size(), 2); ++i) {
            const WindowShelfItem& window = windows[i];
            const auto image = images.find(window.id);
            // Copied out so that the closure below owns its picture. A window without an image
            // gives an empty value, which is drawn as a clear card of the same size.
            const std::optional<WindowShelfThumbnail> picture = image == images.end() ? std::nullopt : std::optional(image->second);
            const bool current = i == 0;
            const ui::View card = IslandScaled { [picture, current](const IslandLayoutScale& scale) {
                const double k = scale.factor;
                const ui::RoundedRectangle corners(scaled(12, k), ui::CornerStyle::continuous);
                // The order matters: a picture scaled to fill can spill over its bounds, so the
                // frame sets the size first and the clip then cuts it to the rounded corners.
                ui::View v = (picture ? picture->view().scaledToFill() : ui::View(ui::Color::clear))
                                 .frame(ui::size(scaled(168, k), scaled(104, k)))
                                 .clipShape(corners);
                v = glanceSurface(v, 12, false, 1);
                // Only the first window gets this badge. The inner paddings shape its capsule, and
                // the last one insets it from the card's corner.
                if (current)
                    v = v.overlay(ui::Text("Current")
                                      .font(heroFont(9, ui::Weight::semibold, k))
                                      .padding(ui::Edge::horizontal, scaled(6, k))
                                      .padding(ui::Edge::vertical, scaled(2, k))
                                      .background(ui::View(ui::GlassEffectView::material(ui::Material::thin)).clipShape(ui::Capsule()))
                                      .padding(scaled(6, k)),
                                  ui::Alignment::bottomLeading);
                // The shadows come last because the clip above would cut them off.
                return windowShelfCardShadows(v, false, k);
            } };
            cards.push_back(ui::VStack(ui::HorizontalAlignment::leading, scaled(5, f),
                                       { card, ui::Text(window.applicationName + " \u00B7 " + window.title).font(heroFont(11, ui::Weight::medium, f)) })
                                .id(i));
        }
        return ui::VStack(ui::HorizontalAlignment::center, scaled(14, f),
                          { recents, ui::HStack(ui::VerticalAlignment::center, scaled(12, f), std::move(cards)) });
    }
};

struct IslandLockScreenHero {
    ui::View body(const ui::Environment& env) const {
        const auto& s = env.get<IslandLayoutScaleKey>();
        const double f = s.factor;
        const ui::RoundedRectangle shape(scaled(18, f), ui::CornerStyle::continuous);
        const ui::View wallpaper = ui::LinearGradient {
            ui::Gradient::colors({ ui::Color(0.16, 0.20, 0.36), ui::Color(0.45, 0.26, 0.42), ui::Color(0.86, 0.55, 0.40) }), ui::UnitPoint::top(),
            ui::UnitPoint::bottom()
        };
        // These are fixed texts, so the picture is the same at any hour. White suits the
        // wallpaper, whose colours don't follow the appearance.
        const ui::View clock = ui::VStack(ui::HorizontalAlignment::center, 0,
                                          { ui::Text("Wednesday, September 23").font(heroFont(12, ui::Weight::semibold, f)),
                                            ui::Text("9:41").font(heroFont(44, ui::Weight::semibold, f, ui::FontDesign::rounded)) })
                                   .foregroundStyle(ui::Color::white.opacity(0.92));
        // The tiles take 312 + 12 + 150 = 474 of the 520 points, which leaves 23 on each side.
        // They are set to the dark scheme because the wallpaper behind them stays the same in a
        // light appearance.
        const ui::View widgets = ui::HStack(ui::VerticalAlignment::center, scaled(12, f),
                                            { heroDemoTile(GlanceModule::nowPlaying, 2, 312, 150), heroDemoTile(GlanceModule::battery, 1, 150, 150) })
                                     .colorScheme(ui::ColorScheme::dark);
        // The border is added after the clip and drawn inside the shape, so it keeps its full
        // width. Of the 262 points in height, 36 go to padding, 10 to the gap and 150 to the
        // tiles, leaving 66 for the clock.
        return ui::ZStack(ui::Alignment::center,
                          { wallpaper, ui::VStack(ui::HorizontalAlignment::center, scaled(10, f), { clock, widgets }).padding(ui::Edge::vertical, scaled(18, f)) })
            .frame(ui::size(scaled(520, f), scaled(262, f)))
            .clipShape(shape)
            .overlay(shape.strokeBorder(ui::primary.opacity(0.1), heroCardHairline(s)));
    }
};

}  // namespace

ui::View IslandFeatureHero::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // There is no default case, so a compiler can warn when a new topic has no picture. The return
    // after the switch covers a value outside the enumeration.
    switch (topic) {
    case IslandLearningTopic::navigation: return ui::EmptyView();
    case IslandLearningTopic::widgets:
        return ui::HStack(ui::VerticalAlignment::center, scaled(12, f),
                          { heroDemoTile(GlanceModule::today, 2, 312, 150), heroDemoTile(GlanceModule::weather, 1, 150, 150) });
    case IslandLearningTopic::notifications: return IslandNotificationsHero {};
    case IslandLearningTopic::files: return IslandFilesHero {};
    case IslandLearningTopic::passwords: return IslandPasswordsHero {};
    case IslandLearningTopic::apps: return IslandAppsHero {};
    case IslandLearningTopic::lockScreen: return IslandLockScreenHero {};
    }
    return ui::EmptyView();
}

// The list is built once, on the first call, so the random IDs stay the same across redraws for
// the life of the process. Sizes and availability are set here and not read from the disk, so the
// paths need not lead to real files for this.
const std::vector<IslandHeroSampleFile>& heroSampleFiles() {
    static const std::vector<IslandHeroSampleFile> files = [] {
        const auto file = [](const char* path, const char* name, std::int64_t bytes, const char* symbol) {
            FilesTrayEntry entry;
            entry.id = Uuid::random();
            entry.url = path;
            entry.name = name;
            entry.parentName = "Desktop";
            entry.kind = FilesEntryKind::file;
            entry.byteCount = bytes;
            entry.availability = FilesAvailability::available;
            return IslandHeroSampleFile { std::move(entry), symbol };
        };
        return std::vector { file("/Sample/Weekend Plans.pdf", "Weekend Plans.pdf", 128000, "doc.richtext"),
                             file("/Sample/Beach.png", "Beach.png", 2400000, "photo") };
    }();
    return files;
}

// The login rows pick a tint by index modulo 3, which must stay in step with the length of this
// array.
const std::array<ui::Color, 3>& heroLoginTints() {
    static const std::array<ui::Color, 3> tints { ui::Color(0.204, 0.78, 0.349), ui::Color(1.0, 0.624, 0.039), ui::Color(0.55, 0.4, 0.95) };
    return tints;
}

// These are bundle identifiers, in the order they appear along the strip. They are also the keys
// for the window counts, so the spelling must match exactly.
const std::vector<std::string>& heroRecentApps() {
    static const std::vector<std::string> apps { heroNotesBundle, "com.apple.mail", "com.apple.iCal", "com.apple.Maps", "com.apple.Photos" };
    return apps;
}

// An entry has an effect only if its app is also in the recent list, since the counts are looked
// up from there.
const std::map<std::string, int>& heroWindowCounts() {
    static const std::map<std::string, int> counts { { heroNotesBundle, 2 }, { "com.apple.mail", 2 } };
    return counts;
}

// One service serves all redraws; a body that made its own would create another each time it ran.
CameraPreviewService& heroCameraPreview() {
    static CameraPreviewService* camera = new CameraPreviewService();  // lives with the process, never started
    return *camera;
}

// Made on the first call and never deleted, so the address given to the call card stays valid and
// no destructor runs at exit.
CallWindowMirrorService& heroCallWindowMirror() {
    static CallWindowMirrorService* mirror = new CallWindowMirrorService();
    return *mirror;
}

// Sets no font or colour, so the symbol and the text both take those the caller applies.
ui::View islandLessonLabel(const std::string& title, const std::string& symbol, double factor) {
    return ui::HStack(ui::VerticalAlignment::center, scaled(5, factor), { ui::Image::system(symbol), ui::Text(title) });
}

// At factor 1 the line is exactly 0.8 points. Otherwise it is rounded to whole device pixels: at
// factor 1.5 on a display of scale 2, 0.8 * 1.5 * 2 = 2.4 rounds to 2 pixels, which is 1 point.
// The minimum of one pixel keeps the line from vanishing at small factors. The display scale must
// be above zero, as the result is divided by it.
double heroCardHairline(const IslandLayoutScale& scale) {
    if (scale.factor == 1) return 0.8;
    const double pixels = std::max(1.0, std::round(0.8 * scale.factor * scale.displayScale));
    return pixels / scale.displayScale;
}

}
