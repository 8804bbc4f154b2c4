#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Url.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick {

namespace platform {
class HttpClient;
class ImageCodec;
}

// Website icons of vault items: one canonical https origin per item, loaded from public hosts only, kept in
// memory, failed origins remembered for five minutes, at most four loads at once, all forgotten at lock.
class PasswordWebsiteIconCache {
public:
    struct Response {
        Bytes data;
        Url url;  // the final URL, after redirects
        std::optional<std::string> mimeType;
    };
    // Fetches a URL with a body limit; answers once, later, on the main queue (none on any failure), and never
    // after its cancellable is cancelled.
    using Fetch = std::function<Cancellable(const Url& url, std::size_t limit, std::function<void(std::optional<Response>)>)>;
    // Turns bytes into the icon's bitmap (none when they hold no usable image).
    using Decode = std::function<std::optional<platform::Bitmap>(const Bytes& data)>;

    static constexpr std::size_t imageLimit = 256;
    static constexpr std::size_t failureReset = 512;
    static constexpr double failureBackoff = 300;
    static constexpr int slotCount = 4;
    static constexpr std::size_t iconByteLimit = 524288;
    static constexpr std::size_t pageByteLimit = 262144;

    PasswordWebsiteIconCache(Fetch fetch, Decode decode);
    ~PasswordWebsiteIconCache();
    static PasswordWebsiteIconCache& shared();
    // The default fetch: HTTPS through the platform's client, every redirect offered to the URL rule, status
    // 200 only, the declared and streamed body within `limit`; no cookies, no credentials, no cache.
    static Cancellable download(const Url& url, std::size_t limit, std::function<void(std::optional<Response>)> done);
    // The same through a given client, with `allowed` in place of the URL rule (tests reach a local server).
    static Cancellable downloadThrough(platform::HttpClient* http, const Url& url, std::size_t limit,
                                       std::function<void(std::optional<Response>)> done, std::function<bool(const Url&)> allowed);
    // The widest frame as a thumbnail of at most 96 pixels; none under 8 by 8. Through the installed
    // codec, or the one given.
    static std::optional<platform::Bitmap> decodeIcon(const Bytes& data);
    static std::optional<platform::Bitmap> decodeIcon(const Bytes& data, const platform::ImageCodec& codec);
    // The first of the widest frames (a frame that declares no width counts 0).
    static int widestFrame(const std::vector<int>& widths);

    // "https://host/" of the first text naming a public http(s) website on its default port.
    static std::optional<Url> origin(const std::vector<std::string>& texts);
    static bool isAllowedHost(std::string_view lowercasedHost);
    static bool isValidLabel(std::string_view label);
    static bool isAllowedIconURL(const Url& url);
    // Up to four icon links of a page, raster ones before SVG ones.
    static std::vector<Url> iconCandidates(std::string_view html, const Url& base);

    // Answers on the main queue; none for a non-canonical origin, a recent failure or a cancelled load.
    // The answer of a load that `cancelAll` overtook is none.
    void image(const Url& origin, std::function<void(std::optional<platform::Bitmap>)> done);
    void cancelAll();

    std::size_t failureCountForTesting() const { return m_failures.size(); }
    int activeLoadsForTesting() const { return m_active; }

private:
    struct Load;
    struct LoadRun;
    void startLoad(const std::shared_ptr<Load>& load);
    void releaseSlot();
    void finish(const std::shared_ptr<Load>& load, std::optional<platform::Bitmap> image);

    Fetch m_fetch;
    Decode m_decode;
    std::map<std::string, platform::Bitmap> m_images;
    std::vector<std::string> m_imageOrder;
    std::map<std::string, Date> m_failures;
    std::map<std::string, std::shared_ptr<Load>> m_requests;
    std::vector<std::shared_ptr<Load>> m_waiting;
    int m_active { 0 };
    std::uint64_t m_generation { 0 };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
