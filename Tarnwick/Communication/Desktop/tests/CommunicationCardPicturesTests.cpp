// The notification and message cards, the header preview and the notification history drawn through the Qt
// canvas at factors 1 and 1.25 on a two-pixel display, with icons from a fixture icon theme and a contact
// photo decoded by the desktop codec.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <fstream>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/IconTheme.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/AppNotificationView.hpp"
#include "Tarnwick/Communication/MessageCommunicationView.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreview.hpp"
#include "Tarnwick/Communication/NotificationHistoryView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

void writeFixtureText(const fs::path& file, const std::string& text) {
    // Callers may name a file in folders that do not exist yet. The stream below is a temporary,
    // so the text is flushed and the file closed before the function returns.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

QImage fixtureIcon(int side, QColor from, QColor to) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the margin around the body must be cleared explicitly.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setBrush(g);
    // Without a pen the shapes keep their exact size; an outline would spill past the inset.
    p.setPen(Qt::NoPen);
    // The body of a standard icon covers 80.5 % of its canvas.
    const double inset = side * 0.0975;
    // For a side of 256 the inset is 24.96, which leaves a body of 206.08, or 80.5 % of the
    // canvas, with corners of radius 46.08.
    p.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), side * 0.18, side * 0.18);
    p.setBrush(Qt::white);
    // The white mark is centred: 0.36 + 0.28 / 2 and 0.3 + 0.4 / 2 both give 0.5.
    p.drawRect(QRectF(side * 0.36, side * 0.3, side * 0.28, side * 0.4));
    // Painting is ended before the image is handed out, so the painter no longer holds it.
    p.end();
    return image;
}

Bytes pngBytes(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    // QImage can write only to an open device; the buffer collects the PNG in memory and no file
    // is involved.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// A face-like photo: a warm disc on a green ground.
Bytes contactPhoto() {
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(QColor(60, 140, 90));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 196, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(24, 14, 48, 56));
    p.setBrush(QColor(70, 50, 40));
    // Drawn after the disc so that it covers the top: the disc spans y 14 to 70 and this band y 8
    // to 24.
    p.drawRect(QRectF(24, 8, 48, 16));
    p.end();
    return pngBytes(image);
}

// Member order matters here. The simulated machine is built on the loop, the share folder is
// derived from the temporary home, and the cache, whose icon source reads the theme, is destroyed
// before the theme.
struct CommunicationPictures : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    fs::path share = home.path() / "fixture-share";
    std::unique_ptr<platform::desktop::IconTheme> theme;
    std::unique_ptr<AppIconCache> cache;

    void SetUp() override {
        // 2027-03-10 15:00 UTC.
        loop.setWallDate(Date { 1804690800 });
        // The simulated machine gets the desktop codec, so contact photos are decoded from real
        // PNG bytes.
        sim.services().imageCodec = std::make_shared<platform::desktop::DesktopImageCodec>();
        const fs::path hicolor = share / "icons/hicolor";
        // An icon theme is described by its index file. This one declares a single folder of fixed
        // 256-pixel icons, where the loop below puts its pictures.
        writeFixtureText(hicolor / "index.theme", "[Icon Theme]\nName=hicolor\nDirectories=256x256/apps\n\n[256x256/apps]\nSize=256\nType=Fixed\n");
        // Just these two applications get icons. Bundles such as com.example.Weather are left out
        // on purpose of this list, which lets the cards below show their fallbacks.
        const std::vector<std::tuple<std::string, QColor, QColor>> apps {
            { "org.example.Mail", QColor(90, 180, 255), QColor(20, 90, 220) },
            { "com.apple.MobileSMS", QColor(120, 230, 120), QColor(30, 160, 70) },
        };
        fs::create_directories(hicolor / "256x256/apps");
        // One id ties the chain together: it names the picture, the desktop entry, the entry's
        // Icon key and the installed application. If one of them differs, the icon is not found.
        for (const auto& [id, from, to] : apps) {
            ASSERT_TRUE(fixtureIcon(256, from, to).save(QString::fromStdString((hicolor / "256x256/apps" / (id + ".png")).string()), "PNG"));
            const fs::path entry = share / "applications" / (id + ".desktop");
            writeFixtureText(entry, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=true\nIcon=" + id + "\n");
            auto spec = platform::sim::AppSpec::named(id, id);
            // The application's location is its desktop entry, the kind of file that entryIcon
            // takes in the icon source below.
            spec.bundleURL = entry;
            sim.workspace.install(spec);
        }
        // The search folders lie inside the temporary home and the theme name is fixed, so the
        // icons installed on the machine do not change the pictures.
        theme = std::make_unique<platform::desktop::IconTheme>(platform::desktop::IconTheme::Folders { { share / "icons" }, { share / "pixmaps" } },
                                                               [] { return std::string("hicolor"); });
        AppIconCache::Setup setup;
        setup.codec = std::make_shared<platform::desktop::DesktopImageCodec>();
        // The theme is dereferenced when an icon is read, not when the lambda is made, so it must
        // stay set while the cache can still load.
        setup.iconSource = [this](const fs::path& file) { return platform::desktop::entryIcon(file, *theme); };
        setup.lookupHost = [] { return std::string(); };
        cache = std::make_unique<AppIconCache>(std::move(setup));
        // These first calls only start the loading, and their results are dropped.
        for (const char* id : { "org.example.Mail", "com.apple.MobileSMS" }) cache->icon(id);
        // A load moves between the cache's worker and the loop. Each round empties the worker and
        // then runs the loop, so a step that one side queues for the other is picked up within the
        // six rounds.
        for (int round = 0; round < 6; ++round) {
            ASSERT_TRUE(cache->worker().drain());
            loop.runUntilIdle();
        }
        // Checked here because a missing icon would not stop the drawing: the cards would show a
        // fallback and the sheets would still be written.
        ASSERT_TRUE(cache->icon("org.example.Mail"));
    }

    static ui::Environment env(double f, ui::ColorScheme scheme = ui::ColorScheme::dark) {
        return ui::Environment {}.with<ui::ColorSchemeKey>(scheme).with<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 });
    }
    // Takes a positive age in seconds: ago(300) is five minutes before the current time.
    Date ago(double seconds) const { return Date::now().addingTimeInterval(-seconds); }

    AppNotificationState note(std::string title, std::string body, std::string bundle = "org.example.Mail", std::string appName = "Mail") const {
        AppNotificationState n;
        n.rowID = 4;
        // The title is copied here before it is moved from below; in the other order the
        // identifier would be taken from a moved-from string. Notes with the same title share an
        // identifier, and the row number is the same for all of them, so notes shown together need
        // different titles.
        n.identifier = title;
        n.bundleIdentifier = std::move(bundle);
        n.appName = std::move(appName);
        n.title = std::move(title);
        n.body = std::move(body);
        n.deliveredAt = ago(300);
        return n;
    }
    MessageCommunicationState message(std::string service = "iMessage") const {
        return MessageCommunicationState { .rowID = 1, .messageGUID = "g1", .chatGUID = "chat1", .sender = "Ada Byron",
                                           .body = "Running ten minutes late, save me a seat by the window please.",
                                           .service = std::move(service), .receivedAt = ago(720) };
    }
};

// Used collapsed, expanded, capped and in the history, so the same text can be compared across the
// treatments.
const std::string longBody =
    "The quarterly report is ready for review. Please read the summary and the three charts before Thursday's meeting, "
    "and add your notes on the budget section, which changed since the draft you saw last week. The appendix lists the "
    "sources; the raw figures are in the shared folder.";

TEST_F(CommunicationPictures, TheCardsThePreviewAndTheHistoryAtBothFactors) {
    for (const double f : { 1.0, 1.25 }) {
        // The grey ground differs from both the black and the light card grounds, so the edges of
        // the cards stay visible.
        test::PictureSheet sheet(loop, { 0.16, 0.17, 0.2, 1 });
        // This sets the size and the ground only. The colours of the content follow the
        // environment, so a light cell has to pass its scheme both here and to env.
        const auto card = [&](ui::View v, double height, ui::ColorScheme scheme = ui::ColorScheme::dark) {
            const ui::Color ground = scheme == ui::ColorScheme::dark ? ui::Color::black : ui::Color(0.93, 0.93, 0.95);
            return v.frame(ui::size(400 * f, height * f)).background(ground);
        };
        // The view is updated and the loop run until idle before the pointer moves, so the hover
        // meets a finished layout. The point is the middle of the 400-wide card, 30 below its top,
        // and scales with the factor to stay inside the 70-high cards.
        const auto hovered = [&](ui::testing::LaidOutView& cell) {
            loop.runUntilIdle();
            cell.root().update();
            loop.runUntilIdle();
            cell.move({ 200 * f, 30 * f });
            // Past the hover's fade.
            loop.advance(0.2);
        };
        const auto notificationCard = [&](AppNotificationState n, double maximum = 400) {
            return ui::View(AppNotificationView { .state = std::move(n), .hiddenTopInset = 0, .allowsHoverExpansion = true,
                                                  .maximumContentHeight = maximum, .iconCache = cache.get() });
        };
        // Row 0: short with the application's icon; long with the lettered placeholder; hovered short with
        // the dismiss button; a contact photo with its badge from the phone.
        sheet.cell(card(notificationCard(note("Lunch", "At noon by the fountain?")), 70), env(f), 0);
        // No icon is installed for this bundle, which brings out the placeholder; the long body
        // shows how the text is cut at the short height.
        sheet.cell(card(notificationCard(note("Rain from 4 pm", longBody, "com.example.Weather", "weather")), 70), env(f), 0);
        hovered(sheet.cell(card(notificationCard(note("Lunch", "At noon by the fountain?")), 70), env(f), 0));
        auto fromPhone = note("Kim Lee", "Sent you a photo", "org.example.Mail", "Mail");
        fromPhone.contactImageData = contactPhoto();
        fromPhone.origin = AppNotificationOrigin::iPhone;
        sheet.cell(card(notificationCard(fromPhone), 70), env(f), 0);
        // Row 1: hovered and expanded to the whole body, and capped to scroll; undecodable photo bytes.
        // As tall as the owner grows the island for it.
        hovered(sheet.cell(card(notificationCard(note("Report", longBody)), 200), env(f), 1));
        // The limit of 90 is far below the default of 400, so the same body that the previous cell
        // shows whole has to scroll here.
        hovered(sheet.cell(card(notificationCard(note("Report", longBody), 90), 90), env(f), 1));
        auto broken = note("Kim Lee", "Photo that does not decode");
        // The bytes are present but are no image, which is a different case from a note without a
        // photo: it comes to light only on decoding.
        broken.contactImageData = bytesOf("not a picture");
        sheet.cell(card(notificationCard(broken), 70), env(f), 1);

        // Rows 2 and 3: the message card in both schemes: compact, blank, sending, an error, cannot be answered.
        int row = 2;
        // Each scheme draws the same five cells and then moves on a row, so dark fills row 2 and
        // light row 3, and a state can be compared straight down.
        for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
            // The draft is bound to a constant, so a cell shows exactly the text it was given and
            // there is no reply state to keep between cells.
            const auto messageCard = [&](MessageCommunicationState s, bool expanded, std::string draft, bool sending,
                                         std::optional<std::string> error) {
                return ui::View(MessageCommunicationView { .state = std::move(s), .isExpanded = expanded, .hiddenTopInset = 0,
                                                           .replyDraft = ui::Binding<std::string>::constant(draft), .isSending = sending,
                                                           .sendError = std::move(error), .iconCache = cache.get() });
            };
            sheet.cell(card(messageCard(message(), false, "", false, std::nullopt), 70, scheme), env(f, scheme), row);
            sheet.cell(card(messageCard(message(), true, "", false, std::nullopt), 150, scheme), env(f, scheme), row);
            sheet.cell(card(messageCard(message("SMS"), true, "On my way", true, std::nullopt), 150, scheme), env(f, scheme), row);
            // The error cell is 30 taller than the other expanded ones to make room for the
            // message under the draft.
            sheet.cell(card(messageCard(message("SMS"), true, "On my way", false,
                                        std::string("Messages could not send the reply. Check that the chat still exists and try again from Messages.")),
                            180, scheme),
                       env(f, scheme), row);
            // The factory fills in a chat for each message, so the case that cannot be answered is
            // made by changing its copy.
            auto unanswerable = message("SMS");
            unanswerable.chatGUID = "";
            unanswerable.sender = "+1 555 0100";
            sheet.cell(card(messageCard(unanswerable, true, "", false, std::nullopt), 120, scheme), env(f, scheme), row);
            ++row;
        }

        // Row 4: header previews (an icon, a fallback symbol, a call) and the history with two days.
        const auto preview = [&](CommunicationActivity a) {
            // Only the width is fixed; the height is left to the preview. Notes and calls both
            // convert to the activity type, so one lambda serves the two kinds.
            return ui::View(NotificationHeaderPreview { .iconCache = cache.get(), .activity = std::move(a) }).frame(ui::width(220 * f)).background(ui::Color::black);
        };
        sheet.cell(preview(note("Lunch", "At noon")), env(f), 4);
        // No icon is installed for this bundle either, which gives the fallback symbol.
        auto mirrored = note("Package delivered", "", "com.example.Parcels", "Parcels");
        mirrored.origin = AppNotificationOrigin::iPhone;
        sheet.cell(preview(mirrored), env(f), 4);
        sheet.cell(preview(CallCommunicationState { .callID = "c1", .caller = "Ada Byron" }), env(f), 4);

        std::vector<AppNotificationState> history;
        auto lunch = note("Lunch", "At noon by the fountain?");
        // The default age of five minutes is replaced so that the entries run from newest to
        // oldest: 90 seconds, then 3, 5 and 20 hours.
        lunch.deliveredAt = ago(90);
        history.push_back(lunch);
        auto report = note("Report", longBody);
        report.deliveredAt = ago(3 * 3600);
        history.push_back(report);
        auto phone = note("Kim Lee", "Sent you a photo");
        phone.contactImageData = contactPhoto();
        phone.origin = AppNotificationOrigin::iPhone;
        phone.deliveredAt = ago(5 * 3600);
        history.push_back(phone);
        auto weather = note("Rain tonight", "", "com.example.Weather", "Weather");
        // This entry makes the second day. The clock is set to 15:00, so 20 hours earlier is 19:00
        // on the day before, while 5 hours earlier is still 10:00 today.
        weather.deliveredAt = ago(20 * 3600);
        history.push_back(weather);
        // The calendar and locale are given explicitly because the split into days depends on the
        // time zone; with the machine's own zone the entries could group differently.
        const ui::View page = ui::View(NotificationHistoryView { .notifications = history, .iconCache = cache.get(),
                                                                 .calendar = Calendar::gregorian("UTC", "en_US_POSIX"), .locale = "en_US_POSIX" })
                                  .frame(ui::size(380 * f, 330 * f))
                                  .background(ui::Color::black);
        sheet.cell(page, env(f), 5);
        // No notifications are passed, so this cell shows the page with an empty history, in a
        // lower frame.
        sheet.cell(ui::View(NotificationHistoryView { .iconCache = cache.get() }).frame(ui::size(380 * f, 160 * f)).background(ui::Color::black),
                   env(f), 5);
        // The factors come straight from the list above, so comparing with 1 is exact, and each
        // factor writes its own file.
        EXPECT_TRUE(sheet.write(std::string("communication-cards-") + (f == 1 ? "1x" : "1.25x") + ".png"));
    }
}

}
}
