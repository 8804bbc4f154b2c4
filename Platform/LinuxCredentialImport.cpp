/*
 * Turns an exported CSV or JSON text into exported::Data. readCredentialExportFile reads the file
 * through one descriptor, picks a parser by the first meaningful byte and wipes its buffer after
 * the parser returns. The CSV path splits the whole text into rows, maps header names to columns
 * and builds one item from each later row. The JSON path walks accounts, items and credentials
 * through a JsonReader. Nothing is carried over from one call to the next.
 */
#include "Platform/LinuxCredentialImport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "Foundation/Crypto.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick::platform {

namespace {

// Code 1 is an item that is not a regular file, 2 a malformed row, 3 a missing header row, 4 a
// missing password column, 5 an unreadable JSON export and 6 a file over the size limit. Callers
// can tell failures apart by these numbers, so a number has to keep its meaning.
Error fileError(long code, std::string message) { return Error(kCredentialFileErrorDomain, code, std::move(message)); }

std::string lineError(std::size_t line, const char* what) { return "Line " + std::to_string(line) + ": " + what; }

// The line is where the row starts in the text, counted from 1. Quoted line breaks and blank lines
// make it differ from the row's index, so error messages use it.
struct CsvRow {
    std::size_t line { 0 };
    std::vector<std::string> fields;
};

// RFC 4180: fields split at commas, quoted fields may hold commas, doubled quotes and line breaks.
Result<std::vector<CsvRow>> splitCsv(std::string_view text) {
    std::vector<CsvRow> rows;
    std::size_t i = 0;
    std::size_t line = 1;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first header name.
    if (text.starts_with("\xEF\xBB\xBF")) i = 3;
    while (i < text.size()) {
        CsvRow row;
        row.line = line;
        std::string field;
        bool rowDone = false;
        while (!rowDone) {
            field.clear();
            if (i < text.size() && text[i] == '"') {
                // The opening line is kept because an unclosed quote runs to the end of the text,
                // where the running count no longer points at the field.
                const std::size_t startLine = line;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (text[i] == '\n') ++line;
                    field += text[i++];
                }
                if (!closed) return fileError(2, lineError(startLine, "a quoted field does not end."));
                if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
                    return fileError(2, lineError(line, "a quoted field is followed by other text."));
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') field += text[i++];
            }
            row.fields.push_back(field);
            // A comma promises another field, so a row that ends in one gets an empty last field,
            // even at the end of the text.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // Takes "\r\n" as one break and a lone "\r" or "\n" as well. The end of the text
            // closes the last row too, so no final line break is needed.
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
            ++line;
            rowDone = true;
        }
        // Blank lines carry nothing.
        if (!(row.fields.size() == 1 && row.fields[0].empty())) rows.push_back(std::move(row));
        crypto::wipe(field.data(), field.size());
    }
    return rows;
}

// Overwrites the field text in place; the rows and the field lengths stay as they were. Call it
// after the last read of any field.
void wipeRows(std::vector<CsvRow>& rows) {
    for (auto& row : rows)
        for (auto& f : row.fields) crypto::wipe(f.data(), f.size());
}

enum class Column { title, url, username, password, notes, totp };

// Trims and lowercases the header, so " Login_URI " gives Column::url. An unknown name gives none,
// and parseCredentialCsv then ignores that column instead of failing.
std::optional<Column> columnNamed(std::string_view raw) {
    const std::string name = text::lowercased(text::trimmingWhitespace(raw));
    static const std::map<std::string, Column> names {
        { "title", Column::title },       { "name", Column::title },
        { "url", Column::url },           { "login_uri", Column::url },
        { "username", Column::username }, { "login_username", Column::username },
        { "password", Column::password }, { "login_password", Column::password },
        { "notes", Column::notes },       { "extra", Column::notes },
        { "totp", Column::totp },         { "otpauth", Column::totp },
    };
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// The same entry keeps its id across exports whatever its row: the title, website and user name, and how
// many rows before it had the same three.
Bytes rowID(const std::string& title, const std::string& url, const std::string& username,
            std::map<std::string, int>& seen) {
    // The zero bytes keep the parts apart: "ab" with "c" and "a" with "bc" would otherwise make
    // the same key.
    const std::string key = title + '\0' + url + '\0' + username;
    // Counts from 1 in file order, so two equal rows get the same 16 hash bytes followed by ":1"
    // and ":2". One map has to serve all rows of a file for this to work.
    const int occurrence = ++seen[key];
    Bytes id = crypto::sha256(key);
    id.resize(16);
    const std::string suffix = ":" + std::to_string(occurrence);
    id.insert(id.end(), suffix.begin(), suffix.end());
    return id;
}

}  // namespace

std::optional<Bytes> decodeBase32(std::string_view text) {
    Bytes out;
    // The buffer holds the bits not yet written out, fewer than 8 between letters. For "MY", M is
    // 12 and Y is 24, which makes 12 * 32 + 24 = 408 in 10 bits; 408 >> 2 is 102, the byte 0x66,
    // and the 2 bits left at the end are dropped.
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == ' ' || c == '=' || c == '-') continue;
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a';
        else if (c >= '2' && c <= '7') v = c - '2' + 26;
        else return std::nullopt;
        buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<exported::Totp> parseOneTimeCode(std::string_view raw) {
    const std::string input = text::trimmingWhitespace(raw);
    if (input.empty()) return std::nullopt;
    exported::Totp code;
    if (!text::lowercased(input).starts_with("otpauth://")) {
        auto secret = decodeBase32(input);
        if (!secret) return std::nullopt;
        code.secret = std::move(*secret);
        return code;
    }
    auto url = Url::parse(input);
    if (!url || text::lowercased(url->host().value_or("")) != "totp") return std::nullopt;
    // Decoding comes before the split, so a colon written as %3A also parts issuer from user name:
    // "/Example%3Aalice" gives "Example" and "alice". Without a colon the label is the user name
    // alone.
    std::string label = Url::percentDecode(url->percentEncodedPath());
    if (label.starts_with("/")) label.erase(0, 1);
    if (auto colon = label.find(':'); colon != std::string::npos) {
        code.issuer = text::trimmingWhitespace(label.substr(0, colon));
        code.userName = text::trimmingWhitespace(label.substr(colon + 1));
    } else {
        code.userName = label;
    }
    bool hasSecret = false;
    for (const auto& q : url->queryItems().value_or(std::vector<UrlQueryItem> {})) {
        const std::string name = text::lowercased(q.name);
        const std::string value = q.value.value_or("");
        if (name == "secret") {
            auto secret = decodeBase32(value);
            if (!secret) return std::nullopt;
            code.secret = std::move(*secret);
            hasSecret = true;
        } else if (name == "issuer" && !value.empty()) {
            // The query is read after the label, so its issuer replaces the one found there,
            // unless it is empty.
            code.issuer = value;
        } else if (name == "algorithm") {
            code.algorithm = text::lowercased(value);
        } else if (name == "digits" || name == "period") {
            // stoll throws when the value does not start with a number or does not fit; the
            // default then stays and the rest of the code is kept.
            try {
                const long long n = std::stoll(value);
                (name == "digits" ? code.digits : code.period) = n;
            } catch (...) {
            }
        }
    }
    if (!hasSecret) return std::nullopt;
    return code;
}

Result<exported::Data> parseCredentialCsv(std::string_view text) {
    auto rows = splitCsv(text);
    if (!rows) return rows.error();
    // Blank lines were dropped by splitCsv, so the header is the first line that holds anything.
    // The calls to front() below rely on this check.
    if (rows->empty()) return fileError(3, "The file holds no header row.");
    // Keyed by field index, so rows can be read by position. When two headers mean the same
    // column, such as "name" and "title", the leftmost one is used.
    std::map<std::size_t, Column> columns;
    bool hasPassword = false;
    for (std::size_t i = 0; i < rows->front().fields.size(); ++i)
        if (auto c = columnNamed(rows->front().fields[i])) {
            if (std::any_of(columns.begin(), columns.end(), [&](const auto& kv) { return kv.second == *c; })) continue;
            columns[i] = *c;
            hasPassword = hasPassword || *c == Column::password;
        }
    if (!hasPassword) {
        wipeRows(*rows);
        return fileError(4, "The file has no password column.");
    }
    const std::size_t width = rows->front().fields.size();
    exported::Data data;
    data.exporterRelyingPartyIdentifier = "csv";
    data.exporterDisplayName = "CSV";
    exported::Account account;
    account.id = bytesOf("csv");
    std::map<std::string, int> seen;
    for (std::size_t r = 1; r < rows->size(); ++r) {
        const auto& row = (*rows)[r];
        if (row.fields.size() > width) {
            wipeRows(*rows);
            return fileError(2, lineError(row.line, "the row has more fields than the header."));
        }
        exported::Item item;
        exported::BasicAuthentication login;
        std::string notes;
        std::optional<exported::Totp> code;
        for (const auto& [index, column] : columns) {
            // A row may be shorter than the header; the columns it lacks keep their defaults.
            if (index >= row.fields.size()) continue;
            const std::string& value = row.fields[index];
            switch (column) {
            case Column::title: item.title = value; break;
            case Column::url:
                if (!value.empty()) item.urls = std::vector<std::string> { value };
                break;
            case Column::username: login.userName = value; break;
            case Column::password: login.password = value; break;
            case Column::notes: notes = value; break;
            case Column::totp: code = parseOneTimeCode(value); break;
            }
        }
        // Needs the title, website and user name set by the loop above, and has to come before the
        // login is moved away.
        item.id = rowID(item.title, item.urls ? item.urls->front() : "", login.userName, seen);
        item.credentials.push_back(std::move(login));
        if (code) item.credentials.push_back(std::move(*code));
        if (!notes.empty()) item.credentials.push_back(exported::Note { std::move(notes) });
        account.items.push_back(std::move(item));
    }
    wipeRows(*rows);
    data.accounts.push_back(std::move(account));
    return data;
}

namespace {

// The type decides which keys are read. Missing text becomes empty, and a type not listed here
// becomes Unknown, so an unfamiliar credential does not stop the rest of the file from loading.
exported::Credential readCredential(const JsonReader& c) {
    const std::string type = c.get<std::string>("type");
    auto text = [&](std::string_view key) { return c.getIfPresent<std::string>(key).value_or(""); };
    if (type == "basicAuthentication") return exported::BasicAuthentication { text("userName"), text("password") };
    if (type == "passkey") return exported::Passkey { text("userName") };
    if (type == "totp") {
        exported::Totp t;
        // The secret is read with get, unlike the keys after it, as there is no default for it.
        // The others fall back to a period of 30, 6 digits and "sha1".
        t.secret = c.get<Bytes>("secret");
        t.period = c.getIfPresent<std::int64_t>("period").value_or(30);
        t.digits = c.getIfPresent<std::int64_t>("digits").value_or(6);
        t.algorithm = c.getIfPresent<std::string>("algorithm").value_or("sha1");
        t.issuer = text("issuer");
        t.userName = text("userName");
        return t;
    }
    if (type == "wifi") return exported::WiFi { text("ssid"), text("passphrase") };
    if (type == "creditCard") return exported::CreditCard { text("fullName"), text("number"), text("expiryDate") };
    if (type == "apiKey") return exported::ApiKey { text("userName"), text("key") };
    if (type == "generatedPassword") return exported::GeneratedPassword { text("password") };
    if (type == "note") return exported::Note { text("content") };
    if (type == "sshKey") return exported::SshKey { text("keyType"), text("keyComment") };
    if (type == "customFields") {
        exported::CustomFields fields;
        for (const auto& f : c["fields"].elements())
            fields.fields.push_back({ f.getIfPresent<std::string>("value").value_or(""),
                                      f.getIfPresent<std::string>("label"),
                                      f.getIfPresent<std::string>("fieldType") == "concealedString" });
        return fields;
    }
    return exported::Unknown {};
}

exported::Data readExport(const JsonReader& root) {
    exported::Data data;
    data.exporterRelyingPartyIdentifier = root.get<std::string>("exporterRelyingPartyIdentifier");
    data.exporterDisplayName = root.get<std::string>("exporterDisplayName");
    for (const auto& a : root["accounts"].elements()) {
        exported::Account account;
        account.id = a.get<Bytes>("id");
        for (const auto& i : a["items"].elements()) {
            exported::Item item;
            item.id = i.get<Bytes>("id");
            item.title = i.getIfPresent<std::string>("title").value_or("");
            item.subtitle = i.getIfPresent<std::string>("subtitle").value_or("");
            item.favorite = i.getIfPresent<bool>("favorite").value_or(false);
            item.created = i.getIfPresent<Date>("created");
            item.lastModified = i.getIfPresent<Date>("lastModified");
            item.tags = i.getIfPresent<std::vector<std::string>>("tags").value_or(std::vector<std::string> {});
            item.urls = i.getIfPresent<std::vector<std::string>>("urls");
            for (const auto& c : i["credentials"].elements()) item.credentials.push_back(readCredential(c));
            account.items.push_back(std::move(item));
        }
        data.accounts.push_back(std::move(account));
    }
    return data;
}

}  // namespace

Result<exported::Data> parseCredentialJson(std::string_view text) {
    auto data = decodeJsonWith<exported::Data>(text, [](const JsonReader& root) { return readExport(root); });
    if (!data) return fileError(5, "The file is not an export this island can read: " + data.error().localizedDescription());
    return *data;
}

Result<exported::Data> readCredentialExportFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::posix(errno, file.filename().string());
    // Checks the open descriptor instead of the path, so the file checked is the file read, even
    // if the name passes to another file meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fileError(1, "The chosen item is not a file.");
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maximumCredentialFileBytes) {
        ::close(fd);
        return fileError(6, "The file is larger than 16 MB.");
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // One read may return less than asked, so each pass goes on where the last one stopped. A file
    // that became shorter ends the loop early, and the resize below drops the unfilled tail.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    // Looks past white space and byte order mark bytes. An opening brace means JSON; anything else
    // goes to the CSV parser, which also reports an empty file as having no header row.
    std::size_t start = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool json = start != std::string::npos && bytes[start] == '{';
    auto data = json ? parseCredentialJson(bytes) : parseCredentialCsv(bytes);
    crypto::wipe(bytes.data(), bytes.size());
    // A CSV names no exporter, so the file's own name, such as "passwords.csv", replaces the
    // general "CSV".
    if (data && !json) data->exporterDisplayName = file.filename().string();
    return data;
}

}
