/*
 * Feeds credential exports to the importer and checks the items and credentials that come out, or
 * the exact message when the input is refused. CSV text goes straight to parseCredentialCsv, while
 * the tests with files on disk go through readCredentialExportFile. Each item carries a list of
 * credential variants, from which loginOf and codeOf pick one kind. The last test exercises the
 * Base32 and otpauth decoders alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/LinuxCredentialImport.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

// Returns the first login, or null if the item has none. The pointer leads into the item's own
// list, so it must not outlive the item.
const exported::BasicAuthentication* loginOf(const exported::Item& item) {
    for (const auto& c : item.credentials)
        if (auto* login = std::get_if<exported::BasicAuthentication>(&c)) return login;
    return nullptr;
}
const exported::Totp* codeOf(const exported::Item& item) {
    for (const auto& c : item.credentials)
        if (auto* code = std::get_if<exported::Totp>(&c)) return code;
    return nullptr;
}

TEST(LinuxCredentialImport, AcceptsTheCommonColumnNamesInAnyCase) {
    struct Case {
        const char* header;
        const char* row;
    };
    // The third row fills both login_totp and totp. The expected secret is the one under totp, so
    // that column wins although login_totp stands first.
    const std::vector<Case> cases {
        { "title,url,username,password,notes,totp", "Mail,https://mail.example,ann,pw,n,JBFHX9CSUMMI2IFV" },
        { "NAME,Login_URI,LOGIN_USERNAME,Login_Password,Extra,OTPAUTH", "Mail,https://mail.example,ann,pw,n,JBFHX9CSUMMI2IFV" },
        { "folder,name,login_uri,login_username,login_password,notes,login_totp,totp",
          "f,Mail,https://mail.example,ann,pw,n,ignored,JBFHX9CSUMMI2IFV" },
    };
    for (const auto& c : cases) {
        auto data = parseCredentialCsv(std::string(c.header) + "\r\n" + c.row + "\r\n");
        ASSERT_TRUE(data.ok()) << c.header << ": " << data.error().message;
        ASSERT_EQ(data->accounts.at(0).items.size(), 1u) << c.header;
        const auto& item = data->accounts[0].items[0];
        EXPECT_EQ(item.title, "Mail") << c.header;
        EXPECT_EQ(item.urls, std::optional(std::vector<std::string> { "https://mail.example" })) << c.header;
        ASSERT_TRUE(loginOf(item)) << c.header;
        EXPECT_EQ(loginOf(item)->userName, "ann");
        EXPECT_EQ(loginOf(item)->password, "pw");
        ASSERT_TRUE(codeOf(item)) << c.header;
        EXPECT_EQ(codeOf(item)->secret, bytesOf("Hello!\xDE\xAD\xBE\xEF"));
    }
}

TEST(LinuxCredentialImport, QuotedFieldsAndOneTimeCodeForms) {
    // Inside quotes a comma and a line break are plain text and a doubled quote stands for one, so
    // the password reads say "hi" and the note keeps its two lines.
    auto data = parseCredentialCsv("name,password,notes,totp\n"
                                   "\"Bank, main\",\"say \"\"hi\"\"\",\"line one\nline two\","
                                   "\"otpauth://totp/Ex:ann%40ex.com?secret=JBFHX9CSUMMI2IFV&issuer=Example&digits=8&period=60&algorithm=SHA256\"\n"
                                   "Plain,p2,,\n");
    ASSERT_TRUE(data.ok()) << data.error().message;
    const auto& items = data->accounts.at(0).items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Bank, main");
    EXPECT_EQ(loginOf(items[0])->password, "say \"hi\"");
    // The note is expected as the last credential of the item, after the login and the code.
    const auto* note = std::get_if<exported::Note>(&items[0].credentials.back());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->content, "line one\nline two");
    const auto* code = codeOf(items[0]);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->issuer, "Example");
    // The label after "Ex:" is percent-decoded, %40 becoming @.
    EXPECT_EQ(code->userName, "ann@ex.com");
    EXPECT_EQ(code->digits, 8);
    EXPECT_EQ(code->period, 60);
    EXPECT_EQ(code->algorithm, "sha256");
    // An empty totp field gives no code, and a file without a URL column leaves urls unset rather
    // than holding an empty list.
    EXPECT_FALSE(codeOf(items[1]));
    EXPECT_FALSE(items[1].urls);
    EXPECT_NE(items[0].id, items[1].id);
    // An entry keeps its id when the rows move.
    auto moved = parseCredentialCsv("name,password\nPlain,p9\n\"Bank, main\",x\n");
    // Here Plain has another row, another password and fewer columns than before, so its id can
    // depend on none of these.
    EXPECT_EQ(moved->accounts[0].items[0].id, items[1].id);
}

TEST(LinuxCredentialImport, RefusesBrokenFilesWithTheLineAndImportsNothing) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases {
        { "name,password\nA,1\nB,\"open\n\nC,3\n", "Line 3: a quoted field does not end." },
        { "name,password\nA,1\nB,2,extra\n", "Line 3: the row has more fields than the header." },
        { "name,username\nA,ann\n", "The file has no password column." },
        { "", "The file holds no header row." },
    };
    for (const auto& c : cases) {
        auto data = parseCredentialCsv(c.text);
        ASSERT_FALSE(data.ok()) << c.text;
        EXPECT_EQ(data.error().message, c.message);
    }
}

TEST(LinuxCredentialImport, ReadsTheJsonShapeAndRefusesAFileOverTheLimitUnread) {
    char dirTemplate[] = "/tmp/tarnwick-import-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dirTemplate));
    const fs::path dir = dirTemplate;
    std::ofstream(dir / "export.json") << R"({"exporterRelyingPartyIdentifier":"example.org","exporterDisplayName":"Example",
        "accounts":[{"id":"AQ==","items":[{"id":"Ag==","title":"Wi-Fi","credentials":[
        {"type":"wifi","ssid":"home","passphrase":"pp"},
        {"type":"customFields","fields":[{"label":"PIN","value":"1234","fieldType":"concealedString"},{"label":"Room","value":"5"}]}]}]}]})";
    auto data = readCredentialExportFile(dir / "export.json");
    ASSERT_TRUE(data.ok()) << data.error().message;
    EXPECT_EQ(data->exporterDisplayName, "Example");
    const auto& item = data->accounts.at(0).items.at(0);
    // Ids are Base64 in the file: "Ag==" is the single byte 2.
    EXPECT_EQ(item.id, (Bytes { 2 }));
    ASSERT_EQ(item.credentials.size(), 2u);
    const auto* fields = std::get_if<exported::CustomFields>(&item.credentials[1]);
    ASSERT_TRUE(fields);
    EXPECT_TRUE(fields->fields[0].concealed);

    {
        // The block closes the stream, so the file has its full size before it is read.
        std::ofstream big(dir / "big.csv");
        big << "name,password\n";
        // Seeking past the end and writing one byte makes a file of the limit plus 2 bytes without
        // writing its contents; the gap is a hole that takes little disk space.
        big.seekp(static_cast<std::streamoff>(maximumCredentialFileBytes) + 1);
        big << "x";
    }
    auto refused = readCredentialExportFile(dir / "big.csv");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "The file is larger than 16 MB.");
    // A file that does not exist comes back as an error result, not as an exception.
    EXPECT_FALSE(readCredentialExportFile(dir / "missing.csv").ok());
    fs::remove_all(dir);
}

TEST(LinuxCredentialImport, Base32) {
    // Sixteen characters of 5 bits make 80 bits, the 10 bytes expected here: six letters and
    // signs, then four raw bytes.
    EXPECT_EQ(decodeBase32("JBFHX9CSUMMI2IFV"), bytesOf("Hello!\xDE\xAD\xBE\xEF"));
    EXPECT_EQ(decodeBase32("jbsw y3dp ehpk 3pxp"), bytesOf("Hello!\xDE\xAD\xBE\xEF"));
    // The digit 1 is not in the Base32 alphabet, and empty text is refused rather than decoded to
    // no bytes.
    EXPECT_FALSE(decodeBase32("JBSW1"));
    EXPECT_FALSE(decodeBase32(""));
    // Counter-based codes are refused even with a valid secret, and a time-based one is refused
    // without a secret.
    EXPECT_FALSE(parseOneTimeCode("otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV"));
    EXPECT_FALSE(parseOneTimeCode("otpauth://totp/x"));
}

}
}
