#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Foundation/Url.hpp"

using namespace tarnwick;

TEST(Url, ParsesEveryComponent) {
    auto url = Url::parse("https://ann:s%40cret@Example.com:8443/a%20b/c.tar.gz?x=1&y=%26#frag%20ment");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "ann");
    EXPECT_EQ(url->password(), "s@cret");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a b/c.tar.gz");
    EXPECT_EQ(url->percentEncodedPath(), "/a%20b/c.tar.gz");
    EXPECT_EQ(url->query(), "x=1&y=%26");
    EXPECT_EQ(url->fragment(), "frag%20ment");
    EXPECT_EQ(url->lastPathComponent(), "c.tar.gz");
    EXPECT_EQ(url->pathExtension(), "gz");
    EXPECT_EQ(url->absoluteString(), "https://ann:s%40cret@Example.com:8443/a%20b/c.tar.gz?x=1&y=%26#frag%20ment");
}

TEST(Url, ShapesWithoutAHost) {
    auto mail = Url::parse("mailto:ann@example.com");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme(), "mailto");
    EXPECT_EQ(mail->host(), std::nullopt);
    EXPECT_EQ(mail->path(), "ann@example.com");
    auto ipv6 = Url::parse("http://[::1]:80/");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host(), "::1");
    EXPECT_EQ(ipv6->path(), "/");
    auto relative = Url::parse("../a?b");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->scheme(), std::nullopt);
    EXPECT_EQ(relative->path(), "../a");
}

TEST(Url, RejectsTextThatIsNotAUrl) {
    for (const char* text : { "", "a b", "http://exa mple.com/", "http://h:99999/", "http://h:8x/", "%zz", "http://[::1/" })
        EXPECT_FALSE(Url::parse(text)) << text;
    EXPECT_FALSE(Url::parse(std::string_view("http://a\0b", 10)));
}

TEST(Url, QueryItemsDecodeButKeepPlus) {
    auto url = Url::parse("tarnwick://pair?code=AB%20CD&flag&empty=&plus=a+b&code=second");
    ASSERT_TRUE(url);
    auto items = url->queryItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<UrlQueryItem> { { "code", "AB CD" }, { "flag", std::nullopt }, { "empty", "" },
                                                   { "plus", "a+b" }, { "code", "second" } }));
    EXPECT_FALSE(Url::parse("http://h/p")->queryItems());
    EXPECT_TRUE(Url::parse("http://h/p?")->queryItems()->empty());
}

TEST(Url, QueryItemsKeepEveryDecodedByteAndSurviveBeingWrittenAgain) {
    using namespace std::string_literals;
    const struct { const char* query; std::vector<UrlQueryItem> items; } cases[] = {
        { "pwd=ab%00cd", { { "pwd", "ab\0cd"s } } },
        { "ab%00cd=1", { { "ab\0cd"s, "1" } } },
        { "%00=%00&%00", { { "\0"s, "\0"s }, { "\0"s, std::nullopt } } },
        { "k=%FF%fe", { { "k", "\xFF\xFE" } } },
        { "a+b=c+d%2B", { { "a+b", "c+d+" } } },
        { "=&=v&n=&&flag&", { { "", "" }, { "", "v" }, { "n", "" }, { "flag", std::nullopt } } },
        { "a=b=c&%3D=%26", { { "a", "b=c" }, { "=", "&" } } },
        { "t=%0D%0A", { { "t", "\r\n" } } },
        { "", {} },
    };
    for (const auto& c : cases) {
        const auto url = Url::parse("https://h/p?"s + c.query);
        ASSERT_TRUE(url) << c.query;
        EXPECT_EQ(url->queryItems(), c.items) << c.query;
        UrlComponents written = url->components();
        written.setQueryItems(c.items);
        const auto again = written.url();
        ASSERT_TRUE(again) << c.query;
        EXPECT_EQ(again->queryItems(), c.items) << c.query << " written as " << again->absoluteString();
    }
    EXPECT_EQ(Url::percentDecode("a%00b%zz%4"), "a\0b%zz%4"s);
}

TEST(Url, QueryValueEncodingEscapesEveryReservedCharacter) {
    EXPECT_EQ(Url::percentEncodeQueryValue("a&b=c+d#e f/g?h%"), "a%26b%3Dc%2Bd%23e%20f%2Fg%3Fh%25");
    EXPECT_EQ(Url::percentEncodeQueryValue("Ünï-._~"), "%C3%9Cn%C3%AF-._~");
    EXPECT_EQ(Url::percentDecode("%C3%9Cn+%2B"), "Ün++");
}

TEST(Url, BuildsFromComponentsAndRoundTripsQueryItems) {
    UrlComponents c;
    c.scheme = "https";
    c.setHost("itunes.example.com");
    c.setPath("/search");
    const std::vector<UrlQueryItem> items { { "term", "AC/DC & Friends = #1+" }, { "entity", "song" }, { "limit", "10" } };
    c.setQueryItems(items);
    auto url = c.url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
              "https://itunes.example.com/search?term=AC%2FDC%20%26%20Friends%20%3D%20%231%2B&entity=song&limit=10");
    EXPECT_EQ(url->queryItems(), items);
}

TEST(Url, ComponentsChangeOnlyWhatIsSet) {
    auto parts = UrlComponents::parse("https://user@teams.example.com:444/l/meetup-join/19%3Ameeting?context=%7B%7D#x");
    ASSERT_TRUE(parts);
    parts->scheme = "msteams";
    EXPECT_EQ(parts->url()->absoluteString(), "msteams://user@teams.example.com:444/l/meetup-join/19%3Ameeting?context=%7B%7D#x");
}

TEST(Url, ComponentsThatFormNoUrl) {
    UrlComponents c;
    c.scheme = "http";
    c.setHost("h");
    c.percentEncodedPath = "relative";
    EXPECT_FALSE(c.url());
    UrlComponents noHost;
    noHost.percentEncodedPath = "//looks-like-authority";
    EXPECT_FALSE(noHost.url());
    EXPECT_FALSE(UrlComponents().url());
}

TEST(Url, FileUrlsEncodeThePathAndMarkFolders) {
    const auto file = Url::fileUrl("/Users/ann/My Files/Résumé #1.pdf", false);
    EXPECT_EQ(file.absoluteString(), "file:///Users/ann/My%20Files/R%C3%A9sum%C3%A9%20%231.pdf");
    EXPECT_TRUE(file.isFileUrl());
    EXPECT_FALSE(file.hasDirectoryPath());
    EXPECT_EQ(file.filePath(), "/Users/ann/My Files/Résumé #1.pdf");
    EXPECT_EQ(file.pathExtension(), "pdf");
    EXPECT_EQ(file.host(), std::nullopt);
    EXPECT_EQ(Url::parse(file.absoluteString())->filePath(), file.filePath());

    const auto folder = Url::fileUrl("/tmp/Shelf", true);
    EXPECT_EQ(folder.absoluteString(), "file:///tmp/Shelf/");
    EXPECT_TRUE(folder.hasDirectoryPath());
    EXPECT_EQ(folder.path(), "/tmp/Shelf");
    EXPECT_EQ(Url::fileUrl("/", true).absoluteString(), "file:///");
}

TEST(Url, FileUrlAsksTheFileSystemWhetherAPathIsAFolder) {
    const auto home = std::filesystem::path(std::getenv("HOME"));
    std::filesystem::create_directories(home / "dir");
    std::ofstream(home / "plain") << "x";
    EXPECT_TRUE(Url::fileUrl(home / "dir").hasDirectoryPath());
    EXPECT_FALSE(Url::fileUrl(home / "plain").hasDirectoryPath());
    EXPECT_FALSE(Url::fileUrl(home / "missing").hasDirectoryPath());
    EXPECT_TRUE(Url::fileUrl("relative/name", false).filePath().is_absolute());
}

TEST(Url, ResolvesAgainstABaseAndStandardizes) {
    const auto base = *Url::parse("https://example.com/shop/index.html?q=1");
    EXPECT_EQ(Url::parse("/favicon.ico", base)->absoluteString(), "https://example.com/favicon.ico");
    EXPECT_EQ(Url::parse("img/a.png", base)->absoluteString(), "https://example.com/shop/img/a.png");
    EXPECT_EQ(Url::parse("//cdn.example.com/i.svg", base)->absoluteString(), "https://cdn.example.com/i.svg");
    EXPECT_EQ(Url::parse("../up.png", base)->absoluteString(), "https://example.com/up.png");
    EXPECT_FALSE(Url::parse("a b", base));
    EXPECT_EQ(Url::parse("file:///a/./b/../c/")->standardized().absoluteString(), "file:///a/c/");
    EXPECT_EQ(base.appendingPathComponent("a").absoluteString(), "https://example.com/shop/index.html/a?q=1");
    EXPECT_EQ(Url::parse("https://example.com")->appendingPathComponent("a b").absoluteString(), "https://example.com/a%20b");
}
