/*
 * Builds a folder tree for a practice lesson, fills it with four sample files and gives it its own
 * tray store and operation coordinator. create() first clears earlier sandboxes, then makes the
 * folders before handing out their paths, and writes the samples last. userItemsIn() finds what
 * belongs to the user by exclusion: whatever is not one of the sandbox's own folders, records or
 * samples. Both clean-up paths, removeEarlierSandboxes() and trashUserItemsAndRemove(), work from
 * that list and leave the folder in place while the Trash refuses an item on it.
 */
#include "Tarnwick/Files/FilesPracticeSandbox.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Canvas.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"
#include "Platform/Trash.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Below Application Support, not the runtime folder: that is emptied at logout, and its volume's Trash is
// not the user's.
constexpr const char* practiceParent = "Tarnwick/Practice";
// These names are used both to make the folders and to recognise them again. A folder added to
// create() must also join one of the lists in userItemsIn(), or it would be taken for something of
// the user's and moved to the Trash.
constexpr const char* catalogFolder = "Catalog";
constexpr const char* operationsFolder = "Operations";
constexpr const char* samplesFolder = "Sample Files";
constexpr const char* organizedFolder = "Organized";

// The samples a sandbox writes, by name; anything else in its folders came from the user.
const char* const sampleNames[] = { "Weekend Plans.pdf", "Beach.png", "Groceries.txt", "Trip Budget.csv" };

// The text samples; the document and the picture are drawn.
const std::pair<const char*, const char*> textSamples[] = {
    { "Groceries.txt", "Groceries\n\n- Peaches\n- Sourdough\n- Oat milk\n- Basil\n- Lemons\n" },
    { "Trip Budget.csv", "Item,Cost\nTrain tickets,84\nHotel,260\nMuseum,32\nDinners,140\n" },
};

// What a sample that cannot be drawn fails with: the platform's generic file-write error.
Error sampleWriteError(const fs::path& file) {
    return Error("NSCocoaErrorDomain", 512,
                 "The file \u201C" + file.filename().string() + "\u201D couldn\u2019t be saved in the folder \u201C" +
                     file.parent_path().filename().string() + "\u201D.");
}

// The sample pictures are described with the origin at the lower left, as the page and the picture have it;
// the canvas has it at the top left.
Rect fromLowerLeft(Rect r, double height) { return { r.minX(), height - r.maxY(), r.width(), r.height() }; }

// In points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11 inches.
constexpr Size planPage { 612, 792 };

// One US Letter page: a title and the weekend, line by line.
void drawWeekendPlans(platform::Canvas& page) {
    const platform::Color black = platform::Color::rgb(0, 0, 0);
    const platform::Color darkGray = platform::Color::rgb(1.0 / 3, 1.0 / 3, 1.0 / 3);
    page.drawText({ "Weekend Plans", platform::Font::system(30, platform::FontWeight::semibold) },
                  { 72, planPage.height - 680 }, black);
    // The loop below counts to 6 by hand, so it has to change with this list. The lines step down
    // by 30 points: the first is placed at 792 - 620 = 172 from the top, the last at 792 - 470 =
    // 322.
    const char* const lines[] = { "Saturday", "  A walk by the water", "  Lunch with friends at noon",
                                  "Sunday",   "  Farmers market",      "  A little time to unwind" };
    for (int i = 0; i < 6; ++i)
        page.drawText({ lines[i], platform::Font::system(17) }, { 72, planPage.height - (620 - 30.0 * i) }, darkGray);
}

constexpr Size beachSize { 1200, 800 };

// A beach under a sun: sky, sea and sand, each shading down from its top edge.
void drawBeach(platform::Canvas& picture) {
    struct Band { Rect rect; platform::Color top, bottom; };
    // Measured from the bottom, sand covers 0 to 176, sea 176 to 360 and sky 360 to 800, so the
    // bands meet without a gap and fill the picture.
    const Band bands[] = {
        { { 0, 360, 1200, 440 }, platform::Color::rgb(0.36, 0.62, 0.92), platform::Color::rgb(0.78, 0.89, 0.98) },
        { { 0, 176, 1200, 184 }, platform::Color::rgb(0.10, 0.52, 0.70), platform::Color::rgb(0.25, 0.72, 0.80) },
        { { 0, 0, 1200, 176 }, platform::Color::rgb(0.93, 0.84, 0.66), platform::Color::rgb(0.86, 0.74, 0.54) },
    };
    for (const auto& band : bands) {
        // Flipping puts the sky at 800 - (360 + 440) = 0 from the top, the sea at 440 and the sand
        // at 624. After the flip minY is the upper edge, which is why the gradient runs from minY
        // to maxY.
        const Rect r = fromLowerLeft(band.rect, beachSize.height);
        picture.fill(platform::Path::rect(r),
                     platform::LinearGradientPaint { { { band.top, 0 }, { band.bottom, 1 } }, { r.minX(), r.minY() }, { r.minX(), r.maxY() } },
                     false);
    }
    platform::Path sun;
    // Drawn after the bands so that it lies over the sky. Flipped, it spans 800 - 654 = 146 to 256
    // from the top, well inside the sky's 0 to 440.
    sun.addEllipse(fromLowerLeft({ 864, 544, 110, 110 }, beachSize.height));
    picture.fill(sun, platform::Color::rgb(1.0, 0.93, 0.62));
}

std::optional<Bytes> weekendPlansDocument(const platform::ImageCodec* codec) {
    if (!codec) return std::nullopt;
    return codec->drawPdfPage(planPage, drawWeekendPlans);
}

// A missing codec, a missing canvas and a null snapshot all come back as nullopt, which create()
// reports as a sample that could not be saved.
std::optional<Bytes> beachPicture(const platform::ImageCodec* codec) {
    if (!codec) return std::nullopt;
    auto canvas = codec->makeCanvas(beachSize, 1);
    if (!canvas) return std::nullopt;
    drawBeach(*canvas);
    const platform::Bitmap picture = canvas->snapshot();
    if (picture.isNull()) return std::nullopt;
    return codec->encodePng(picture);
}

// Uses lstat, so a symbolic link to a folder is not a folder here. The walk in userItemsIn()
// therefore lists such a link as one item and does not wander into its target. A path that cannot
// be examined also gives false.
bool isRealFolder(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An earlier sandbox goes only once what the user left in it is in the Trash; one whose items cannot be
// trashed stays, so nothing of theirs is deleted.
void removeEarlierSandboxes(const fs::path& parent) {
    std::error_code ec;
    // The matches are collected before any is removed, because changing a directory while
    // iterating over it leaves open which entries the iterator still reports.
    std::vector<fs::path> earlier;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(FilesPracticeSandbox::folderPrefix)) earlier.push_back(it->path());
    platform::Trash* trash = FilesPlatform::current().trash;
    for (const auto& folder : earlier) {
        bool kept = false;
        // A link or plain file with the prefix has no contents to rescue and goes straight to
        // removal; remove_all deletes a link itself, not what it points at.
        if (isRealFolder(folder))
            for (const auto& item : FilesPracticeSandbox::userItemsIn(folder))
                if (!trash || !trash->trashItem(item)) kept = true;
        if (kept) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}

Result<std::shared_ptr<FilesPracticeSandbox>> FilesPracticeSandbox::create() {
    // With no installed services the codec is null, and creation fails at the first drawn sample.
    return create(platform::Services::isInstalled() ? platform::Services::current().imageCodec.get() : nullptr);
}

Result<std::shared_ptr<FilesPracticeSandbox>> FilesPracticeSandbox::create(const platform::ImageCodec* codec) {
    const fs::path parent = parentFolder();
    if (auto made = Paths::ensurePrivateDirectory(parent); !made) return made.error();
    removeEarlierSandboxes(parent);
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<FilesPracticeSandbox> sandbox(new FilesPracticeSandbox);
    // The random ID keeps this sandbox apart from earlier ones that had to stay, and the prefix is
    // what a later create() finds it by. That also covers a folder left part-made by an early
    // return below.
    sandbox->root = parent / (std::string(folderPrefix) + Uuid::random().uuidString());
    sandbox->samples = sandbox->root / samplesFolder;
    sandbox->organized = sandbox->root / organizedFolder;
    for (const auto& folder : { sandbox->samples, sandbox->organized, sandbox->root / catalogFolder,
                                sandbox->root / operationsFolder })
        if (auto made = Paths::ensurePrivateDirectory(folder); !made.ok()) return made.error();
    FilesTrayStore::Configuration own;
    own.directory = sandbox->root / catalogFolder;
    sandbox->store = std::make_shared<FilesTrayStore>(own);
    sandbox->operations = FileOperationCoordinator::create(sandbox->root / operationsFolder);
    std::vector<fs::path> urls;
    const std::pair<const char*, std::optional<Bytes> (*)(const platform::ImageCodec*)> drawnSamples[] = {
        { "Weekend Plans.pdf", weekendPlansDocument },
        { "Beach.png", beachPicture },
    };
    // The drawn samples come before the text ones, so sampleURLs ends up in the same order as
    // sampleNames.
    for (const auto& [name, draw] : drawnSamples) {
        const fs::path url = sandbox->samples / name;
        const auto bytes = draw(codec);
        if (!bytes) return sampleWriteError(url);
        if (auto written = files::writeAtomically(url, *bytes); !written.ok()) return written.error();
        urls.push_back(url);
    }
    for (const auto& [name, text] : textSamples) {
        const fs::path url = sandbox->samples / name;
        if (auto written = files::writeAtomically(url, std::string(text)); !written.ok()) return written.error();
        urls.push_back(url);
    }
    sandbox->sampleURLs = std::move(urls);
    return sandbox;
}

fs::path FilesPracticeSandbox::parentFolder() { return Paths::applicationSupport() / practiceParent; }

std::vector<fs::path> FilesPracticeSandbox::userItems() const { return userItemsIn(root); }

std::vector<fs::path> FilesPracticeSandbox::userItemsIn(const fs::path& root) {
    std::vector<fs::path> found;
    const fs::path samples = root / samplesFolder;
    // Both the folder and the name must match: Beach.png in the samples folder is a sample, while
    // a Beach.png in Organized is listed as the user's.
    const auto isSample = [&](const fs::path& p) {
        return p.parent_path() == samples &&
               std::any_of(std::begin(sampleNames), std::end(sampleNames), [&](const char* n) { return p.filename() == n; });
    };
    // The catalog and the operations folder hold only the sandbox's own records.
    const std::vector<fs::path> ownFolders { samples, root / organizedFolder };
    const std::vector<fs::path> recordFolders { root / catalogFolder, root / operationsFolder };
    // Paths are compared as text, which works because the iterator builds each item from the same
    // root that the lists were built from.
    std::vector<fs::path> pending { root };
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path item = it->path();
            const bool isFolder = isRealFolder(item);
            // Only real folders are passed over; a file or link that carries a record folder's
            // name is listed.
            if (isFolder && std::find(recordFolders.begin(), recordFolders.end(), item) != recordFolders.end()) continue;
            // The sandbox's own folders are opened and searched. Another folder is listed whole
            // and not entered, so an item inside it does not appear a second time.
            if (isFolder && std::find(ownFolders.begin(), ownFolders.end(), item) != ownFolders.end())
                pending.push_back(item);
            else if (isFolder || !isSample(item))
                found.push_back(item);
        }
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// One refused item is enough to keep the entire folder, including the samples. With no Trash
// service the listed items all count as refused, but a sandbox without user items is still
// deleted. The object's paths, store and operations stay set after the folder is gone.
std::vector<fs::path> FilesPracticeSandbox::trashUserItemsAndRemove() const {
    platform::Trash* trash = FilesPlatform::current().trash;
    std::vector<fs::path> kept;
    for (const auto& item : userItems())
        if (!trash || !trash->trashItem(item)) kept.push_back(item);
    if (kept.empty()) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    return kept;
}

}
