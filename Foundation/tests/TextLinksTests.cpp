#include <gtest/gtest.h>

#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick {
namespace {

std::vector<std::string> links(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& url : text::detectLinks(text)) out.push_back(url.absoluteString());
    return out;
}

TEST(TextLinks, FindsLinksInReadingOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        { "Agenda at https://example.com/a, then join https://zoom.us/j/123?pwd=x.",
          { "https://example.com/a", "https://zoom.us/j/123?pwd=x" } },
        { "Room: www.example.org/room (second floor)", { "http://www.example.org/room" } },
        { "dial in via zoom.us/j/99 or call", { "http://zoom.us/j/99" } },
        { "Bare host example.com without a path", {} },
        { "Ask bob@zoom.us/j/1 maybe", { "mailto:bob@zoom.us" } },
        { "mailto:anna@example.com and ftp://files.example.com/x", { "mailto:anna@example.com", "ftp://files.example.com/x" } },
        { "(see https://en.example.org/wiki/A_(b))", { "https://en.example.org/wiki/A_(b)" } },
        { "Link:https://meet.google.com/abc-defg-hij", { "https://meet.google.com/abc-defg-hij" } },
        { "https:// is not a link, nor is http:", {} },
        { "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(links(c.text), c.links);
    }
}

TEST(TextLinks, EscapesWhatAUrlCannotHoldAsWritten) {
    const auto found = links("Notes: https://example.com/caf\xC3\xA9?q=1 end");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "https://example.com/caf%C3%A9?q=1");
}

}
}
