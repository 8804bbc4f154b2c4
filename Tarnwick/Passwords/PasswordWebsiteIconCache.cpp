/*
 * Finds and caches a website's icon, keyed by its https origin. A request is answered from the
 * cached images or recent failures, joins a load already running for that origin, or starts a new
 * one that takes a slot or waits for one. A load tries the favicon, then the home page and the
 * icons it links to, and its result returns through startLoad() to finish(), which updates the
 * caches before answering the waiters. cancelAll() moves to a new generation and drops the answers
 * of older loads. No lock guards this state, so calls and fetch answers have to arrive on one
 * thread.
 */
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "Foundation/Regex.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {

std::string lowercasedAscii(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, so a char above 127 has to pass through
    // unsigned char first.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result is a view into the caller's text and is valid only as long as that text lives.
std::string_view trimmedText(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool isWebScheme(const std::optional<std::string>& scheme) {
    const std::string s = lowercasedAscii(scheme.value_or(""));
    return s == "http" || s == "https";
}

// Reduces free text to an origin, or to nothing when it names no acceptable web host. Text without
// a scheme is read as https, while a scheme other than http or https is refused outright.
std::optional<Url> originOf(std::string_view raw) {
    const std::string_view text = trimmedText(raw);
    if (text.empty()) return std::nullopt;
    std::string candidate(text);
    const auto parsed = UrlComponents::parse(text);
    if (parsed && parsed->scheme) {
        if (!isWebScheme(parsed->scheme)) return std::nullopt;
    } else {
        const auto firstPiece = text.substr(0, text.find('/'));
        // A leading "/" leaves an empty piece, which splitting drops: the first real piece decides.
        std::string_view first = firstPiece;
        if (first.empty()) {
            auto rest = text;
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            first = rest.substr(0, rest.find('/'));
        }
        if (first.find('@') != std::string_view::npos) return std::nullopt;
        candidate = "https://" + candidate;
    }
    const auto url = Url::parse(candidate);
    if (!url || !isWebScheme(url->scheme())) return std::nullopt;
    const auto host = url->host();
    if (!host) return std::nullopt;
    const std::string lowered = lowercasedAscii(*host);
    if (!PasswordWebsiteIconCache::isAllowedHost(lowered)) return std::nullopt;
    if (const auto port = url->port(); port && *port != 80 && *port != 443) return std::nullopt;
    return Url::parse("https://" + lowered + "/");
}

// Compiled once, on first use; null if the expression couldn't be built, which makes
// iconCandidates() return nothing.
const Regex* linkTagExpression() {
    static const auto expression = Regex::make("<link\\b[^>]*>", Regex::caseInsensitive);
    return expression ? &*expression : nullptr;
}

// Group 1 is the attribute name. The value lands in group 2, 3 or 4, depending on whether it was
// in double quotes, single quotes or unquoted.
const Regex* attributeExpression() {
    static const auto expression =
        Regex::make("([a-zA-Z][a-zA-Z0-9-]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))");
    return expression ? &*expression : nullptr;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so one pass undoes one level of escaping:
    // "&amp;amp;" becomes "&amp;" and not "&".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Relies on the origin ending in "/", as originOf() builds it.
Url faviconURL(const Url& origin) { return *Url::parse(origin.absoluteString() + "favicon.ico"); }

}  // namespace

// One origin's request, shared by everyone who asked for it while it was pending. `started` means
// the load occupies a slot, and `done` means its outcome is settled, so a later answer is ignored.
struct PasswordWebsiteIconCache::Load {
    explicit Load(Url o) : origin(std::move(o)) {}
    Url origin;
    std::uint64_t generation { 0 };
    std::vector<std::function<void(std::optional<platform::Bitmap>)>> waiters;
    bool cancelled { false };
    bool started { false };
    bool done { false };
    Cancellable inFlight {};
};

PasswordWebsiteIconCache::PasswordWebsiteIconCache(Fetch fetch, Decode decode)
    : m_fetch(std::move(fetch)), m_decode(std::move(decode)) {}

PasswordWebsiteIconCache::~PasswordWebsiteIconCache() = default;

// The first text that yields an origin wins, so the order of `texts` is the order of preference.
std::optional<Url> PasswordWebsiteIconCache::origin(const std::vector<std::string>& texts) {
    for (const auto& text : texts)
        if (auto url = originOf(text)) return url;
    return std::nullopt;
}

// Upper-case letters fail here, so hosts must be lowercased before they are checked. A label has 1
// to 63 characters and neither starts nor ends with a hyphen.
bool PasswordWebsiteIconCache::isValidLabel(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool PasswordWebsiteIconCache::isAllowedHost(std::string_view host) {
    // inet_aton needs a terminated string, which a view doesn't promise.
    const std::string text(host);
    in_addr address {};
    // Dotted, short and hexadecimal IPv4 forms alike.
    if (inet_aton(text.c_str(), &address) != 0) return false;
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const auto dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Single names such as "router" are refused, as they can only be resolved by the local
    // network.
    if (labels.size() < 2) return false;
    const auto last = labels.back();
    // A last label without a letter is refused, and so is an empty one: "example.com." splits into
    // "example", "com" and "", and none_of is true for an empty range.
    if (std::none_of(last.begin(), last.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    static constexpr std::array reserved { "local", "localhost", "internal", "lan", "home", "test", "invalid", "onion" };
    if (std::find(reserved.begin(), reserved.end(), last) != reserved.end()) return false;
    if (host == "home.arpa" || host.ends_with(".home.arpa")) return false;
    return std::all_of(labels.begin(), labels.end(), isValidLabel);
}

// Stricter than originOf(): plain http, port 80 and embedded user names are refused. download()
// hands this rule on, so it covers the first URL, the redirect targets and the final address.
bool PasswordWebsiteIconCache::isAllowedIconURL(const Url& url) {
    if (lowercasedAscii(url.scheme().value_or("")) != "https") return false;
    const auto host = url.host();
    if (!host || !isAllowedHost(lowercasedAscii(*host))) return false;
    if (url.components().percentEncodedUser || url.components().percentEncodedPassword) return false;
    const auto port = url.port();
    return !port || *port == 443;
}

// Returns at most four icon URLs from the page's link tags, in the order they should be tried.
// `base` resolves relative links, so it should be the address the page was finally served from.
std::vector<Url> PasswordWebsiteIconCache::iconCandidates(std::string_view html, const Url& base) {
    const Regex* tags = linkTagExpression();
    const Regex* attributes = attributeExpression();
    if (!tags || !attributes) return {};
    struct Candidate {
        Url url;
        int preference;
    };
    std::vector<Candidate> found;
    for (const auto& tagMatch : tags->matches(html)) {
        const auto range = tagMatch.range();
        const std::string_view tag = html.substr(range.location, range.length);
        std::map<std::string, std::string> values;
        for (const auto& a : attributes->matches(tag)) {
            std::optional<std::string> value;
            for (std::size_t g = 2; g <= 4 && !value; ++g) value = a.group(tag, g);
            values[lowercasedAscii(a.group(tag, 1).value_or(""))] = value.value_or("");
        }
        bool isIcon = false;
        const std::string rel = lowercasedAscii(values.count("rel") ? values["rel"] : "");
        // rel is a list of words, so "shortcut icon" counts through its second word, while
        // "mask-icon" is a single different word and doesn't.
        for (std::size_t at = 0; at < rel.size();) {
            const auto start = rel.find_first_not_of(" \t\n\r\f\v", at);
            if (start == std::string::npos) break;
            const auto end = std::min(rel.find_first_of(" \t\n\r\f\v", start), rel.size());
            const auto token = std::string_view(rel).substr(start, end - start);
            if (token == "icon" || token == "apple-touch-icon" || token == "apple-touch-icon-precomposed") isIcon = true;
            at = end;
        }
        if (!isIcon || !values.count("href")) continue;
        const auto resolved = Url::parse(replacedAll(values["href"], "&amp;", "&"), base);
        if (!resolved) continue;
        // Parsed again from its absolute text, so the URL rule and the duplicate test below work
        // on the full address rather than on a relative link.
        const auto absolute = Url::parse(resolved->absoluteString());
        if (!absolute || !isAllowedIconURL(*absolute)) continue;
        // SVG icons, known by extension or declared type, get 1 and sort behind the others.
        const int preference = lowercasedAscii(absolute->pathExtension()) == "svg" ||
                                       lowercasedAscii(values.count("type") ? values["type"] : "") == "image/svg+xml"
                                   ? 1
                                   : 0;
        if (std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return c.url == *absolute; })) continue;
        found.push_back({ *absolute, preference });
    }
    // Must be stable to keep page order within each group: a.svg, b.png, c.png come out as b.png,
    // c.png, a.svg. Sorting before the cut to four means SVG icons are the first to fall away.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.preference < b.preference; });
    std::vector<Url> out;
    for (const auto& c : found)
        if (out.size() < 4) out.push_back(c.url);
    return out;
}

void PasswordWebsiteIconCache::image(const Url& url, std::function<void(std::optional<platform::Bitmap>)> done) {
    const auto canonical = origin({ url.absoluteString() });
    if (!canonical || !(*canonical == url)) {
        done(std::nullopt);
        return;
    }
    const std::string key = url.absoluteString();
    if (auto hit = m_images.find(key); hit != m_images.end()) {
        done(hit->second);
        return;
    }
    // Within failureBackoff of a failure the answer is no image, without a new request. After that
    // the origin is loaded again.
    if (auto failed = m_failures.find(key); failed != m_failures.end() && Date::now().timeIntervalSince(failed->second) < failureBackoff) {
        done(std::nullopt);
        return;
    }
    if (auto running = m_requests.find(key); running != m_requests.end()) {
        // Joins the running or queued load, so several rows for one site cost one slot and one set
        // of fetches.
        running->second->waiters.push_back(std::move(done));
        return;
    }
    auto load = std::make_shared<Load>(url);
    load->generation = m_generation;
    load->waiters.push_back(std::move(done));
    // Registered before the load starts: finish() erases this entry, so adding it afterwards would
    // leave a finished load behind if a fetch answered at once, and later callers would wait on it
    // forever.
    m_requests[key] = load;
    if (m_active < slotCount) {
        ++m_active;
        startLoad(load);
    } else {
        m_waiting.push_back(load);
    }
}

// Called once for a started load that ends by itself. m_active stays unchanged when a waiter takes
// over the slot, and falls only when nobody is left to take it.
void PasswordWebsiteIconCache::releaseSlot() {
    // The slot passes straight to the first waiter, in arrival order.
    while (!m_waiting.empty()) {
        auto next = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        if (next->done) continue;
        startLoad(next);
        return;
    }
    --m_active;
}

// One load's steps: the favicon, then the home page and its icon links one at a time.
struct PasswordWebsiteIconCache::LoadRun : std::enable_shared_from_this<LoadRun> {
    Fetch fetch;
    Decode decode;
    std::shared_ptr<Load> load;
    Url favicon;
    std::vector<Url> candidates {};
    std::size_t next { 0 };
    std::function<void(std::optional<platform::Bitmap>)> finished;

    LoadRun(Fetch f, Decode d, std::shared_ptr<Load> l, std::function<void(std::optional<platform::Bitmap>)> done)
        : fetch(std::move(f)), decode(std::move(d)), load(std::move(l)), favicon(faviconURL(load->origin)),
          finished(std::move(done)) {}

    // Each pending fetch holds `self`, which keeps the run alive after startLoad() has let go of
    // its own pointer. The run must therefore be owned by a shared_ptr before this is called.
    void start() {
        load->inFlight = fetch(favicon, iconByteLimit, [self = shared_from_this()](std::optional<Response> r) { self->afterFavicon(std::move(r)); });
    }
    // A response that doesn't decode, such as an HTML page served in place of the icon, counts as
    // a miss and moves on to the home page.
    void afterFavicon(std::optional<Response> response) {
        if (load->cancelled) return finished(std::nullopt);
        if (response)
            if (auto image = decode(response->data)) return finished(std::move(image));
        load->inFlight = fetch(load->origin, pageByteLimit, [self = shared_from_this()](std::optional<Response> r) { self->afterPage(std::move(r)); });
    }
    void afterPage(std::optional<Response> page) {
        if (load->cancelled || !page) return finished(std::nullopt);
        const auto mime = lowercasedAscii(page->mimeType.value_or(""));
        if (mime != "text/html" && mime != "application/xhtml+xml") return finished(std::nullopt);
        const std::string html(page->data.begin(), page->data.end());
        if (!text::isValidUtf8(html)) return finished(std::nullopt);
        // Links resolve against the page's own URL, which after a redirect may differ from the
        // origin. The favicon is skipped because it was already tried.
        for (auto& c : iconCandidates(html, page->url))
            if (!(c == favicon)) candidates.push_back(std::move(c));
        tryNext();
    }
    void tryNext() {
        if (load->cancelled || next >= candidates.size()) return finished(std::nullopt);
        // The index advances before the fetch, so a failed candidate isn't tried twice and the
        // chain ends once the list runs out.
        const Url url = candidates[next++];
        load->inFlight = fetch(url, iconByteLimit, [self = shared_from_this()](std::optional<Response> r) {
            if (r)
                if (auto image = self->decode(r->data)) return self->finished(std::move(image));
            self->tryNext();
        });
    }
};

void PasswordWebsiteIconCache::startLoad(const std::shared_ptr<Load>& load) {
    std::weak_ptr<bool> alive = m_alive;
    load->started = true;
    auto run = std::make_shared<LoadRun>(m_fetch, m_decode, load, [this, alive, load](std::optional<platform::Bitmap> image) {
        // `alive` comes first because `this` may be gone. A load settled by cancelAll() stops here
        // too; otherwise its slot would be given back twice.
        if (!alive.lock() || load->done) return;
        load->done = true;
        // The slot is passed on before the waiters hear the result, so a callback that asks for
        // another icon sees the correct count and queues behind those already waiting.
        releaseSlot();
        finish(load, std::move(image));
    });
    run->start();
}

void PasswordWebsiteIconCache::finish(const std::shared_ptr<Load>& load, std::optional<platform::Bitmap> image) {
    // Taken out first, so each waiter is answered once even if a callback reaches back into the
    // cache.
    auto waiters = std::move(load->waiters);
    if (load->generation != m_generation || load->cancelled) {
        for (auto& w : waiters) w(std::nullopt);
        return;
    }
    const std::string key = load->origin.absoluteString();
    // The request is removed and the result stored before the waiters run, so a callback asking
    // for the same origin gets the stored outcome instead of joining a finished load.
    m_requests.erase(key);
    if (image) {
        // A key enters the order list once, when first stored. Eviction drops the image stored
        // longest ago, however often it has been used since.
        if (!m_images.count(key)) {
            m_imageOrder.push_back(key);
            if (m_imageOrder.size() > imageLimit) {
                m_images.erase(m_imageOrder.front());
                m_imageOrder.erase(m_imageOrder.begin());
            }
        }
        m_images[key] = *image;
        m_failures.erase(key);
    } else {
        // Keeps the failure list bounded by emptying it completely, which also lets the origins in
        // it be tried again at once.
        if (m_failures.size() >= failureReset) m_failures.clear();
        m_failures[key] = Date::now();
    }
    for (auto& w : waiters) w(image);
}

void PasswordWebsiteIconCache::cancelAll() {
    // Loads from before this point no longer match and can't put their images into the emptied
    // cache.
    ++m_generation;
    auto loads = std::move(m_requests);
    m_requests.clear();
    m_waiting.clear();
    for (auto& [key, load] : loads) {
        load->cancelled = true;
        if (load->done) continue;
        // Set before the fetch is cancelled, so an answer that still arrives is dropped by the
        // callback in startLoad().
        load->done = true;
        load->inFlight.cancel();
        // A started load's slot comes back here, since its answer was just dropped.
        if (load->started) --m_active;
    }
    m_images.clear();
    m_imageOrder.clear();
    m_failures.clear();
    // Waiters are answered last, once the state is empty. A callback that calls image() again then
    // starts a new load that the clearing above can't remove.
    for (auto& [key, load] : loads) {
        auto waiters = std::move(load->waiters);
        for (auto& w : waiters) w(std::nullopt);
    }
}

Cancellable PasswordWebsiteIconCache::download(const Url& url, std::size_t limit,
                                               std::function<void(std::optional<Response>)> done) {
    auto http = platform::Services::isInstalled() ? platform::services().http : nullptr;
    return downloadThrough(http.get(), url, limit, std::move(done), &isAllowedIconURL);
}

// Answers with a response only for status 200 from an allowed final address and a body within
// `limit`; other outcomes give none.
Cancellable PasswordWebsiteIconCache::downloadThrough(platform::HttpClient* http, const Url& url, std::size_t limit,
                                                      std::function<void(std::optional<Response>)> done,
                                                      std::function<bool(const Url&)> allowed) {
    if (!http || !allowed(url)) {
        // Answered on a later turn, as every fetch is.
        auto answer = std::make_shared<bool>(true);
        RunLoop::main().post([answer, done] {
            if (*answer) done(std::nullopt);
        });
        // Cancelling before that turn comes clears the flag, so `done` isn't called.
        return Cancellable([answer] { *answer = false; });
    }
    auto request = platform::HttpRequest::get(url.absoluteString());
    request.maxBodyBytes = limit;
    request.allowsCookies = false;
    request.usesCache = false;
    // Every hop is offered to the URL rule; a refused one ends the request.
    request.redirectCheck = [allowed](const std::string& target) {
        const auto next = Url::parse(target);
        return next && allowed(*next);
    };
    // No credentials are ever sent: an authentication challenge is a status other than 200, so no icon.
    return http->send(request, [limit, done, allowed](Result<platform::HttpResponse> result) {
        if (!result || result->statusCode != 200) return done(std::nullopt);
        const auto final = Url::parse(result->url);
        if (!final || !allowed(*final)) return done(std::nullopt);
        // The declared length only allows an earlier refusal. A header that doesn't start with a
        // number is ignored, and the actual body size is checked below in any case.
        if (const auto length = result->header("Content-Length")) {
            char* end = nullptr;
            const unsigned long long declared = std::strtoull(length->c_str(), &end, 10);
            if (end != length->c_str() && declared > limit) return done(std::nullopt);
        }
        if (result->body.size() > limit) return done(std::nullopt);
        std::optional<std::string> mime;
        if (const auto type = result->header("Content-Type")) {
            // Parameters are cut off, so "Text/HTML; charset=utf-8" becomes "text/html", the form
            // afterPage() compares with.
            std::string t = type->substr(0, type->find(';'));
            mime = lowercasedAscii(trimmedText(t));
        }
        done(Response { std::move(result->body), *final, std::move(mime) });
    });
}

// Returns an index, not a width, and the first of equals wins: {16, 48, 32, 48} gives 1. An empty
// list also gives 0, so callers must rule that out first, as decodeIcon() does.
int PasswordWebsiteIconCache::widestFrame(const std::vector<int>& widths) {
    int best = 0;
    for (int i = 1; i < int(widths.size()); ++i)
        if (widths[std::size_t(i)] > widths[std::size_t(best)]) best = i;
    return best;
}

std::optional<platform::Bitmap> PasswordWebsiteIconCache::decodeIcon(const Bytes& data, const platform::ImageCodec& codec) {
    const auto widths = codec.frameWidths(data);
    if (widths.empty()) return std::nullopt;
    auto thumbnail = codec.frameThumbnail(data, widestFrame(widths), 96);
    // Images under 8 pixels on a side, such as a 1 by 1 placeholder, count as undecodable, so the
    // load goes on to its next source.
    if (!thumbnail || thumbnail->width() < 8 || thumbnail->height() < 8) return std::nullopt;
    return thumbnail;
}

std::optional<platform::Bitmap> PasswordWebsiteIconCache::decodeIcon(const Bytes& data) {
    auto codec = platform::Services::isInstalled() ? platform::services().imageCodec : nullptr;
    if (!codec) return std::nullopt;
    return decodeIcon(data, *codec);
}

PasswordWebsiteIconCache& PasswordWebsiteIconCache::shared() {
    // Never deleted, so no destructor runs at exit while fetches may still be pending. The lambda
    // picks the one-argument decodeIcon() from its two overloads.
    static auto* cache = new PasswordWebsiteIconCache(&PasswordWebsiteIconCache::download, [](const Bytes& data) { return decodeIcon(data); });
    return *cache;
}

}
