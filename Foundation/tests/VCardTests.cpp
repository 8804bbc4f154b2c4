/*
 * Checks the vCard reader and writer by comparing whole Card values. One test runs a table of
 * small inputs through vcard::parse, one tightens the Limits to see what is dropped, and one sends
 * cards through vcard::write and back. Expected cards set just the fields a case is about, so a
 * stray value in another compared field fails the case too.
 */
#include <gtest/gtest.h>

#include "Foundation/VCard.hpp"

namespace tarnwick {
namespace {

using vcard::Card;

Card named(std::string name) {
    Card c;
    c.formattedName = std::move(name);
    return c;
}

TEST(VCard, SmallCardsReadAsTheirFields) {
    Card folded = named("Ann Lee");
    folded.phoneNumbers = { "+1 555 010 0100" };
    Card escapes = named("Lee, Ann; \\ Jr.\nline");
    // ORG:Acme\; Inc;Sales splits at the bare semicolon, so the organization is the first part
    // with its escape undone, and Sales is dropped.
    escapes.organization = "Acme; Inc";
    Card qp = named("J\u00f6rg M\u00fcller");
    Card photo = named("P");
    // These four bytes are R0lGOA== decoded: R0lG gives GIF and OA gives 8. The 2.1 input omits
    // the padding and must decode to the same bytes.
    photo.photo = Bytes { 'G', 'I', 'F', '8' };
    Card latin = named("Ren\u00e9e");
    Card grouped = named("G");
    grouped.emailAddresses = { "g@example.org" };
    grouped.phoneNumbers = { "+15550100100" };
    // N:Lee;Ann;Q.;; keeps the order of its parts, joined by single spaces; the empty parts add
    // none.
    Card fromN = named("Lee Ann Q.");
    fromN.nickname = "Annie, A";

    struct Case {
        const char* what;
        std::string input;
        std::vector<Card> expected;
    };
    // The literals break after \xe9 because a hex escape would otherwise take the following e as
    // one more digit.
    const Case cases[] = {
        { "folded lines, space and tab", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n  Lee\r\nTEL:+1 555 \r\n\t010 0100\r\nEND:VCARD\r\n",
          { folded } },
        { "each escape", "BEGIN:VCARD\nVERSION:3.0\nFN:Lee\\, Ann\\; \\\\ Jr.\\nline\nORG:Acme\\; Inc;Sales\nEND:VCARD\n", { escapes } },
        { "quoted-printable with a soft line break",
          "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg M=\r\n=C3=BCller\r\nEND:VCARD\r\n",
          { qp } },
        { "a base64 photo, 3.0", "BEGIN:VCARD\nVERSION:3.0\nFN:P\nPHOTO;ENCODING=b;TYPE=JPEG:R0lG\n OA==\nEND:VCARD\n", { photo } },
        { "a base64 photo, 2.1 bare parameters", "BEGIN:VCARD\nVERSION:2.1\nFN:P\nPHOTO;GIF;BASE64:R0lGOA\nEND:VCARD\n", { photo } },
        { "a data photo, 4.0", "BEGIN:VCARD\nVERSION:4.0\nFN:P\nPHOTO:data:image/gif;base64,R0lGOA==\nEND:VCARD\n", { photo } },
        { "a link photo is never fetched", "BEGIN:VCARD\nFN:P\nPHOTO;VALUE=uri:https://example.org/p.jpg\nEND:VCARD\n", { named("P") } },
        { "a charset parameter", "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-1:Ren\xe9" "e\nEND:VCARD\n", { latin } },
        { "an unknown charset leaves the property out",
          "BEGIN:VCARD\nN;CHARSET=X-NO-SUCH:Lee;Ann\nFN;CHARSET=X-NO-SUCH:Ren\xe9" "e\nEND:VCARD\n", { named("") } },
        { "bytes that are no UTF-8 are left out", "BEGIN:VCARD\nFN:Ren\xe9" "e\nEND:VCARD\n", { named("") } },
        { "grouped properties", "BEGIN:VCARD\nitem1.FN:G\nitem1.EMAIL;type=INTERNET:g@example.org\nitem2.TEL;VALUE=uri:tel:+15550100100\nEND:VCARD\n",
          { grouped } },
        { "N in its order when FN is missing",
          "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;Q.;;\nNICKNAME:Annie\\, A\nEND:VCARD\n", { fromN } },
        { "a card without END is skipped", "BEGIN:VCARD\nFN:Lost\nBEGIN:VCARD\nFN:P\nEND:VCARD\nBEGIN:VCARD\nFN:Cut", { named("P") } },
        { "quoted parameter values may hold colons", "BEGIN:VCARD\nFN;X-A=\"a:b;c\":P\nEND:VCARD\n", { named("P") } },
        { "lines outside cards and junk are ignored", "junk\n:\nEND:VCARD\n\n\nBEGIN:VCARD\nnot a property\nFN:P\nEND:VCARD", { named("P") } },
    };
    for (const Case& c : cases) EXPECT_EQ(vcard::parse(c.input), c.expected) << c.what;
}

TEST(VCard, BoundsLeaveOutWhatIsTooLargeAndReadTheRest) {
    vcard::Limits limits;
    limits.maximumLineLength = 64;
    limits.maximumValuesPerCard = 2;
    limits.maximumCards = 2;
    // NOTE: plus 100 characters makes 105, over the limit of 64. The second FN has physical lines
    // of 36 and 41 characters, which both fit, but unfolded it has 76, so it tests the limit on
    // the joined line.
    const std::string longLine = "NOTE:" + std::string(100, 'x');
    const std::string input = "BEGIN:VCARD\nFN:A\n" + longLine + "\nFN;X=" + std::string(30, 'y') + ":\n " +
                              std::string(40, 'z') + "\nTEL:1\nTEL:2\nTEL:3\nEND:VCARD\n" +
                              "BEGIN:VCARD\nFN:B\nEND:VCARD\nBEGIN:VCARD\nFN:C\nEND:VCARD\n";
    const auto cards = vcard::parse(input, limits);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].formattedName, "A");
    EXPECT_EQ(cards[0].phoneNumbers, (std::vector<std::string> { "1", "2" }));
    EXPECT_EQ(cards[1].formattedName, "B");
}

TEST(VCard, WrittenCardsReadBackTheSame) {
    Card full = named("A, b; c\\d\ne");
    full.nickname = "n,k";
    full.organization = "o;p";
    // The reader strips tel: from a uri value, as the grouped case shows, so tel:1 checks that a
    // plain number starting that way keeps its prefix.
    full.phoneNumbers = { "tel:1", "2" };
    full.emailAddresses = { "x@y.z" };
    full.photo = Bytes { 0, 1, 2, 255 };
    const std::vector<Card> cards { full, named("") };
    EXPECT_EQ(vcard::parse(vcard::write(cards)), cards);
}

}
}
