/*
 * Finds a cover image and accent colours for the playing track, by asking Spotify for its artwork
 * address or by searching a song catalogue. Both routes are coroutines that download over https,
 * decode the bytes and have the colours worked out on a serial queue. Catalogue results go into a
 * cache ordered by last use, plus one pinned entry, and are published into the state; Spotify
 * results are cached by address and handed back to the caller. The coroutines hold a weak pointer
 * to the service's lifetime and must check it after an await before they touch the service again.
 */
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

#ifndef TARNWICK_CATALOGUE_HOST
#define TARNWICK_CATALOGUE_HOST ""
#endif

namespace tarnwick {

const char* const NowPlayingService::defaultCatalogueHost = TARNWICK_CATALOGUE_HOST;

namespace {

using platform::Color;

// 2 MiB, 2,097,152 bytes, for the JSON answer of a search; the artwork limit below is 10 MiB and
// serves both routes.
constexpr std::size_t searchAnswerLimit = 2u << 20;
constexpr std::size_t artworkBodyLimit = 10u << 20;

// All three run from 0 to 1; the hue is a fraction of a full turn, not degrees. A grey keeps hue 0
// and saturation 0.
struct Hsb {
    double hue { 0 };
    double saturation { 0 };
    double brightness { 0 };
};

// Orange (1, 0.5, 0) has maximum 1 and delta 1, so the sector value is 0.5, the hue 0.5 / 6 =
// 0.083, and saturation and brightness are both 1.
Hsb hsbOf(const Color& c) {
    const double r = std::clamp(c.red, 0.0, 1.0), g = std::clamp(c.green, 0.0, 1.0), b = std::clamp(c.blue, 0.0, 1.0);
    const double maxC = std::max({ r, g, b }), minC = std::min({ r, g, b }), delta = maxC - minC;
    Hsb out;
    out.brightness = maxC;
    // Black has a maximum of 0, which must not become a divisor.
    out.saturation = maxC > 0 ? delta / maxC : 0;
    if (delta > 0) {
        double h = maxC == r ? (g - b) / delta : maxC == g ? 2 + (b - r) / delta : 4 + (r - g) / delta;
        h /= 6;
        // With red largest and blue above green the value is negative: (1, 0, 0.5) gives -0.083,
        // which wraps to 0.917.
        out.hue = h < 0 ? h + 1 : h;
    }
    return out;
}

// The inverse of hsbOf: hue 0.083 with full saturation and brightness lands in sector 0 with f =
// 0.5, so t is 0.5 and p is 0, which gives back (1, 0.5, 0). Whole turns in the hue are dropped
// first.
Color colorOf(const Hsb& hsb, double alpha) {
    const double h = (hsb.hue - std::floor(hsb.hue)) * 6, s = hsb.saturation, v = hsb.brightness;
    // A hue a hair below 0 can round to a full turn once its floor is taken off, giving 6 here;
    // the modulo folds that back to sector 0.
    const int sector = int(h) % 6;
    const double f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return { v, t, p, alpha };
    case 1: return { q, v, p, alpha };
    case 2: return { p, v, t, alpha };
    case 3: return { p, q, v, alpha };
    case 4: return { t, p, v, alpha };
    default: return { v, p, q, alpha };
    }
}

ArtworkColor shared(Color c) { return std::make_shared<const Color>(c); }

std::shared_ptr<platform::HttpClient> httpClient() {
    if (!platform::Services::isInstalled()) return nullptr;
    return platform::Services::current().http;
}

// A null bitmap is turned into no value, so callers need to test only the optional.
std::optional<platform::Bitmap> imageOf(const Bytes& data) {
    if (!platform::Services::isInstalled() || !platform::Services::current().imageCodec) return std::nullopt;
    auto image = platform::Services::current().imageCodec->decode(data);
    if (image && image->isNull()) return std::nullopt;
    return image;
}

// Resumes the awaiting task with the client's answer, on the main thread.
class HttpAwaiter {
public:
    HttpAwaiter(std::shared_ptr<platform::HttpClient> client, platform::HttpRequest request)
        : m_client(std::move(client)), m_request(std::move(request)) {}
    // Never ready, so the request goes out when the task awaits and not when the awaiter is built.
    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        // The callback writes into this awaiter, a local of the awaiting coroutine, so it carries
        // that coroutine's frame with it until the answer is in.
        auto frame = detail::promiseOf(h).self();
        m_token = m_client->send(m_request, [this, frame](Result<platform::HttpResponse> r) mutable {
            // Stored before the resume is posted, because await_resume moves the result out.
            m_result.emplace(std::move(r));
            detail::postResume(std::move(frame));
        });
    }
    std::optional<Result<platform::HttpResponse>> await_resume() { return std::move(m_result); }

private:
    std::shared_ptr<platform::HttpClient> m_client;
    platform::HttpRequest m_request;
    std::optional<Result<platform::HttpResponse>> m_result;
    Cancellable m_token;
};

// Yields nothing without a client, for an address isDownloadable refuses, or for a failed result;
// callers cannot tell these apart. The parameters are taken by value because the coroutine
// outlives the caller's expressions.
Task<std::optional<Bytes>> download(std::string url, std::size_t limit) {
    auto client = httpClient();
    if (!client || !NowPlayingService::isDownloadable(url)) co_return std::nullopt;
    platform::HttpRequest request = platform::HttpRequest::get(url);
    // The limit travels with the request instead of being checked on the finished body.
    request.maxBodyBytes = limit;
    HttpAwaiter fetching(client, std::move(request));
    auto answer = co_await fetching;
    if (!answer || !answer->ok()) co_return std::nullopt;
    co_return std::move(answer->value().body);
}

// Decodes first, so bytes that hold no image never reach the colour queue. The entry keeps the
// full image, while its colours come from a thumbnail of the same bytes.
Task<NowPlayingService::CachedArtworkRef> artworkFrom(Bytes body) {
    auto image = imageOf(body);
    if (!image) co_return nullptr;
    auto computing = NowPlayingService::colors(body);
    auto colors = co_await computing;
    co_return std::make_shared<const NowPlayingService::CachedArtwork>(
        NowPlayingService::CachedArtwork { std::move(*image), colors.accent, colors.palette });
}

// Searches, picks a result, downloads its image and applies it. Key and state are copies, since
// the shown track may change meanwhile. A failed step leaves its optional empty and falls through
// to the end rather than returning, so the key is still released there.
Task<void> searchCatalogue(NowPlayingService* service, std::weak_ptr<int> weak, std::string key, NowPlayingState state) {
    std::string term = state.title;
    // "Song" by "Band" is searched as "Song Band"; the album is left out here and used later to
    // choose among the results.
    if (state.artist && !state.artist->empty()) term += " " + *state.artist;
    const auto url = NowPlayingService::catalogueSearchURL(service->catalogueHost, term);
    std::optional<Bytes> body;
    if (url) {
        auto searching = download(*url, searchAnswerLimit);
        body = co_await searching;
    }
    // The raw service pointer is valid only while the lifetime is; this is repeated after each
    // await.
    if (!weak.lock()) co_return;
    const auto results = body ? NowPlayingService::decodeSearchAnswer(*body) : std::nullopt;
    const auto artworkURL = results ? NowPlayingService::bestArtworkURL(*results, state) : std::nullopt;
    std::optional<Bytes> image;
    if (artworkURL) {
        auto fetching = download(*artworkURL, artworkBodyLimit);
        image = co_await fetching;
    }
    if (!weak.lock()) co_return;
    NowPlayingService::CachedArtworkRef entry;
    if (image) {
        auto making = artworkFrom(std::move(*image));
        entry = co_await making;
    }
    if (!weak.lock()) co_return;
    if (entry) {
        // Stored before it is applied, because applying does nothing once the track has changed;
        // the image is then ready when that track comes back.
        service->itunesArtworkCache.setObject(key, entry);
        service->applyITunesArtwork(entry, key);
    }
    // Released after success and failure alike. If the key stayed, searchITunesArtwork would
    // refuse this track from then on.
    service->inFlightITunesQueries.erase(key);
}

}

// A hit moves the entry to the front, so reading counts as use. Splicing relinks the node without
// copying it and leaves the iterator valid for the return.
NowPlayingService::CachedArtworkRef NowPlayingService::ArtworkCache::object(const std::string& key) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
    if (it == m_entries.end()) return nullptr;
    m_entries.splice(m_entries.begin(), m_entries, it);
    return it->second;
}

// Replaces any entry of the same key, then drops entries from the back, the least recently used.
// With a limit of 2, storing A and B, reading A and storing C drops B.
void NowPlayingService::ArtworkCache::setObject(const std::string& key, CachedArtworkRef entry) {
    std::erase_if(m_entries, [&](const auto& e) { return e.first == key; });
    m_entries.emplace_front(key, std::move(entry));
    while (m_entries.size() > m_limit) m_entries.pop_back();
}

SerialQueue& NowPlayingService::artworkColorQueue() {
    static SerialQueue queue(artworkColorQueueLabel);
    return queue;
}

// The codec is looked up before the work is queued, and the job owns both codec and bytes, so it
// does not depend on the services or the caller staying around. Without a codec or a thumbnail the
// colours are empty.
Task<ArtworkColors> NowPlayingService::colors(Bytes data) {
    std::shared_ptr<platform::ImageCodec> codec;
    if (platform::Services::isInstalled()) codec = platform::Services::current().imageCodec;
    if (!codec) co_return ArtworkColors {};
    auto computing = onQueue(artworkColorQueue(), [codec, data] {
        const auto thumbnail = codec->thumbnail(data, thumbnailMaxPixelSize);
        return thumbnail ? colorsOfThumbnail(*thumbnail) : ArtworkColors {};
    });
    auto colors = co_await computing;
    co_return colors;
}

ArtworkColors NowPlayingService::colorsOfThumbnail(const platform::Bitmap& thumbnail) {
    return { accentColor(thumbnail), palette(thumbnail, 2) };
}

// Each pixel is weighted by its alpha but counted in full, so clear areas darken the mean: half
// opaque red and half clear gives 127.5, rounded to 128, or 0.502.
ArtworkColor NowPlayingService::accentColor(const platform::Bitmap& image) {
    if (image.isNull()) return nullptr;
    // The mean of each channel over every pixel, premultiplied, rounded to the byte a 1×1 render gives.
    double sum[3] = { 0, 0, 0 };
    // Read as four bytes a pixel, alpha last, in one run across all rows.
    const std::uint8_t* p = image.pixels();
    const std::size_t count = std::size_t(image.width()) * image.height();
    for (std::size_t i = 0; i < count; ++i, p += 4)
        for (int c = 0; c < 3; ++c) sum[c] += p[c] * (p[3] / 255.0);
    double mean[3];
    for (int c = 0; c < 3; ++c) mean[c] = std::round(sum[c] / count) / 255.0;
    return shared(tuneAccent(Color::rgb(mean[0], mean[1], mean[2])));
}

// A colour with saturation 0.3 and brightness 0.9 becomes 0.48 and 0.75. Below 0.08 the hue means
// little, so the result is a plain grey that is never darker than 0.72.
Color NowPlayingService::tuneAccent(Color color) {
    const Hsb hsb = hsbOf(color);
    if (hsb.saturation >= 0.08)
        return colorOf({ hsb.hue, std::clamp(hsb.saturation * 1.6, 0.35, 0.85), std::clamp(hsb.brightness, 0.45, 0.75) }, 1);
    return Color::white(std::clamp(hsb.brightness, 0.72, 0.9));
}

// Reduces the image to 144 cells, scores the colourful ones and takes the best whose hues lie
// apart. The result is empty unless at least two are found.
std::vector<ArtworkColor> NowPlayingService::palette(const platform::Bitmap& image, int count) {
    constexpr int side = 12;
    const std::vector<std::uint8_t> px = platform::areaAveragedPremultiplied(image, side, side);
    if (px.empty()) return {};
    struct Candidate {
        Color color;
        double hue;
        double score;
    };
    std::vector<Candidate> kept;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const std::uint8_t* p = px.data() + (std::size_t(row) * side + column) * 4;
            const double a = p[3] / 255.0;
            // Also keeps the divisions below away from an alpha of 0.
            if (a <= 0.5) continue;
            // Undoes the premultiplication: a byte of 96 at alpha 192 is a channel of 0.5. The cap
            // catches averages that rounding pushed above 1.
            const Color c = Color::rgb(std::min(1.0, p[0] / 255.0 / a), std::min(1.0, p[1] / 255.0 / a),
                                       std::min(1.0, p[2] / 255.0 / a), a);
            const Hsb hsb = hsbOf(c);
            if (hsb.saturation < 0.22 || hsb.brightness < 0.15 || hsb.brightness > 0.95) continue;
            // Favours strong colours of middling brightness: saturation 0.8 scores 0.8 at
            // brightness 0.6 but 0.56 at 0.9.
            kept.push_back({ c, hsb.hue, hsb.saturation * (1 - std::abs(hsb.brightness - 0.6)) });
        }
    // Stable, so cells with equal scores stay in row order and the same image gives the same
    // palette.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<ArtworkColor> chosen;
    std::vector<double> hues;
    for (const Candidate& c : kept) {
        if (int(chosen.size()) >= count) break;
        const bool near = std::any_of(hues.begin(), hues.end(), [&](double h) {
            const double d = std::abs(c.hue - h);
            // Hue is a circle: 0.98 and 0.02 differ by 0.96 one way but 0.04 the other, so they
            // count as near.
            return std::min(d, 1 - d) < 0.06;
        });
        if (near) continue;
        chosen.push_back(shared(tuneAccent(c.color)));
        hues.push_back(c.hue);
    }
    if (chosen.size() < 2) return {};
    return chosen;
}

// The cache, the pinned entry, the running searches and the check before applying all compare this
// key, so it must be built here alone. A missing artist reads like an empty one: "Song||LP".
std::string NowPlayingService::artworkQueryKey(const NowPlayingState& state) {
    return state.title + "|" + state.artist.value_or("") + "|" + state.album.value_or("");
}

bool NowPlayingService::isDownloadable(const std::string& url) {
    const auto parsed = Url::parse(url);
    if (!parsed || !parsed->scheme() || !parsed->host()) return false;
    return text::folding(*parsed->scheme(), text::caseInsensitive) == "https";
}

std::string NowPlayingService::spotifyArtworkScript() {
    return "tell application \"Spotify\"\n"
           "    try\n"
           "        return artwork url of current track\n"
           "    on error\n"
           "        return \"\"\n"
           "    end try\n"
           "end tell";
}

// No order of use is kept, so going past the limit empties the whole map and puts back only the
// newest entry. That is why the first assignment copies the entry instead of moving it.
void NowPlayingService::storeSpotifyArtwork(const std::string& url, CachedArtworkRef entry) {
    spotifyArtworkCache[url] = entry;
    if (spotifyArtworkCache.size() > artworkCacheLimit) {
        spotifyArtworkCache.clear();
        spotifyArtworkCache[url] = std::move(entry);
    }
}

namespace {
Task<NowPlayingService::CachedArtworkRef> lookUpSpotifyArtwork(NowPlayingService* service, std::weak_ptr<int> weak) {
    // No running check is made here; pollPlayer and readNotifiedTrack ask just after Spotify has
    // answered or notified.
    auto running = NowPlayingService::runScript(NowPlayingService::spotifyArtworkScript(), std::nullopt);
    auto answer = co_await running;
    if (!answer || answer->empty() || !weak.lock()) co_return nullptr;
    // Keyed by address and not by track, so tracks that share a cover share one download.
    if (const auto it = service->spotifyArtworkCache.find(*answer); it != service->spotifyArtworkCache.end())
        co_return it->second;
    // Not a URL, or not an https one: no artwork.
    auto fetching = download(*answer, artworkBodyLimit);
    auto body = co_await fetching;
    if (!body) co_return nullptr;
    auto making = artworkFrom(std::move(*body));
    auto entry = co_await making;
    // When the service is gone the entry is still returned, only not stored.
    if (!entry || !weak.lock()) co_return entry;
    service->storeSpotifyArtwork(*answer, entry);
    co_return entry;
}
}

Task<NowPlayingService::CachedArtworkRef> NowPlayingService::spotifyArtwork() { return lookUpSpotifyArtwork(this, m_lifetime); }

std::optional<std::string> NowPlayingService::catalogueSearchURL(const std::string& host, const std::string& term) {
    if (host.empty()) return std::nullopt;
    UrlComponents parts;
    parts.scheme = "https";
    parts.setHost(host);
    parts.setPath("/search");
    parts.setQueryItems(std::vector<UrlQueryItem> { { "term", term }, { "entity", "song" }, { "limit", "10" } });
    return parts.string();
}

// Parsing is told not to throw, so broken JSON shows up as a discarded value. A missing or null
// field is left unset, but a field of the wrong type or an element that is no object rejects the
// whole answer.
std::optional<std::vector<NowPlayingService::SearchResult>> NowPlayingService::decodeSearchAnswer(const Bytes& body) {
    const auto answer = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    const auto results = answer.find("results");
    if (results == answer.end() || !results->is_array()) return std::nullopt;
    std::vector<SearchResult> out;
    for (const auto& r : *results) {
        if (!r.is_object()) return std::nullopt;
        SearchResult result;
        for (auto [name, field] : { std::pair { "artworkUrl100", &result.artworkUrl100 }, std::pair { "collectionName", &result.collectionName } }) {
            const auto it = r.find(name);
            if (it == r.end() || it->is_null()) continue;
            if (!it->is_string()) return std::nullopt;
            *field = it->get<std::string>();
        }
        out.push_back(std::move(result));
    }
    return out;
}

// Takes the first result whose album matches without regard to case, else the first result. If the
// chosen one has no artwork address, the others are not tried.
std::optional<std::string> NowPlayingService::bestArtworkURL(const std::vector<SearchResult>& results, const NowPlayingState& state) {
    if (results.empty()) return std::nullopt;
    const std::string album = text::folding(state.album.value_or(""), text::caseInsensitive);
    const auto match = std::find_if(results.begin(), results.end(), [&](const SearchResult& r) {
        return r.collectionName && text::folding(*r.collectionName, text::caseInsensitive) == album;
    });
    const SearchResult& chosen = match != results.end() ? *match : results.front();
    if (!chosen.artworkUrl100) return std::nullopt;
    const auto candidate = Url::parse(*chosen.artworkUrl100);
    if (!candidate) return std::nullopt;
    std::string larger = candidate->absoluteString();
    // Asks for a larger rendition: "a/100x100bb.jpg" becomes "a/600x600bb.jpg". Both strings are 9
    // characters long.
    for (std::size_t at; (at = larger.find("100x100bb")) != std::string::npos;) larger.replace(at, 9, "600x600bb");
    return Url::parse(larger) ? larger : candidate->absoluteString();
}

// Tries the cache, then the pinned entry, which outlasts its removal from the cache, and starts a
// search only if none is running for this key. Callers may therefore repeat the call freely for
// the same track.
void NowPlayingService::searchITunesArtwork(const NowPlayingState& s) {
    const std::string key = artworkQueryKey(s);
    if (auto entry = itunesArtworkCache.object(key)) {
        applyITunesArtwork(entry, key);
        return;
    }
    if (pinnedITunesArtwork && pinnedITunesArtwork->first == key) {
        applyITunesArtwork(pinnedITunesArtwork->second, key);
        return;
    }
    if (inFlightITunesQueries.contains(key)) return;
    inFlightITunesQueries.insert(key);
    searchCatalogue(this, m_lifetime, key, s);
}

// The key is compared again because a search can end after the track has changed. The entry must
// not be null. The state goes straight to publish, past the comparisons in apply.
void NowPlayingService::applyITunesArtwork(const CachedArtworkRef& entry, const std::string& key) {
    if (!state.get() || artworkQueryKey(*state.get()) != key) return;
    pinnedITunesArtwork = std::make_pair(key, entry);
    NowPlayingState next = *state.get();
    next.artwork = entry->image;
    next.artworkAccent = entry->accent;
    next.artworkPalette = entry->palette;
    publish(std::move(next));
}

}
