#include "Platform/LinuxRecentApplications.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "Foundation/SerialQueue.hpp"

namespace tarnwick::platform {

namespace {

// "&apos;gedit %u&apos;" and the other entities XML allows in an attribute.
std::string xbelUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto end = text.find(';', i);
        if (end == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const auto name = text.substr(i + 1, end - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.starts_with('#')) {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            const std::string digits(name.substr(hex ? 2 : 1));
            char* stop = nullptr;
            const long code = std::strtol(digits.c_str(), &stop, hex ? 16 : 10);
            if (digits.empty() || *stop || code <= 0 || code > 0x10FFFF) {
                out.append(text.substr(i, end - i + 1));
            } else if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            } else {
                out += char(0xF0 | (code >> 18));
                out += char(0x80 | ((code >> 12) & 0x3F));
                out += char(0x80 | ((code >> 6) & 0x3F));
                out += char(0x80 | (code & 0x3F));
            }
        } else {
            out.append(text.substr(i, end - i + 1));
        }
        i = end;
    }
    return out;
}

// "2026-12-20T13:02:50.123456Z" (a zone offset also accepted); none for anything else.
std::optional<Date> xbelDate(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    const std::string s(text);
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::size_t i = std::size_t(consumed);
    double fraction = 0;
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, scale /= 10) fraction += (s[i] - '0') * scale;
    }
    double offset = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh = 0, om = 0;
        if (std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) < 1) return std::nullopt;
        offset = (s[i] == '+' ? 1 : -1) * (oh * 3600.0 + om * 60.0);
    } else if (i >= s.size() || s[i] != 'Z') {
        return std::nullopt;
    }
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const std::time_t t = ::timegm(&tm);
    return Date::fromTimeIntervalSince1970(double(t) + fraction - offset);
}

// The attributes of one start tag's text ("bookmark:application name='x' exec=\"y\"").
std::map<std::string, std::string> xbelAttributes(std::string_view tag) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    while (i < tag.size()) {
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        const auto nameStart = i;
        while (i < tag.size() && tag[i] != '=' && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        const auto name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || tag[i] != '=') break;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) break;
        const char quote = tag[i++];
        const auto end = tag.find(quote, i);
        if (end == std::string_view::npos) break;
        out.emplace(std::string(name), xbelUnescape(tag.substr(i, end - i)));
        i = end + 1;
    }
    return out;
}

}

struct LinuxRecentApplications::Shared {
    SerialQueue worker { "tarnwick.recentApplications" };
};

class LinuxRecentApplications::Query final : public RecentApplicationsQuery {
public:
    void stop() override { stopped->store(true); }
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};

LinuxRecentApplications::LinuxRecentApplications(RunLoop& loop, std::optional<std::filesystem::path> file,
                                                 InstalledSource installed)
    : m_loop(loop), m_file(std::move(file)), m_installed(std::move(installed)), m_shared(std::make_shared<Shared>()) {}

LinuxRecentApplications::~LinuxRecentApplications() = default;

std::optional<std::filesystem::path> LinuxRecentApplications::defaultFile() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::filesystem::path(data) / "recently-used.xbel";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".local/share/recently-used.xbel";
    return std::nullopt;
}

std::string LinuxRecentApplications::programOf(std::string_view exec) {
    std::string text(exec);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(text.begin());
    std::string word;
    if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
        // The whole command line is quoted: "'gedit %u'".
        const char quote = text.front();
        const auto end = text.find(quote, 1);
        text = text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(text.begin());
    }
    if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
        const char quote = text.front();
        const auto end = text.find(quote, 1);
        word = text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    } else {
        const auto end = std::find_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        word.assign(text.begin(), end);
    }
    const auto slash = word.rfind('/');
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

std::optional<std::string> LinuxRecentApplications::entryValue(const std::filesystem::path& entry, std::string_view key) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(entry, ec);
    if (ec || size > 1024 * 1024) return std::nullopt;
    std::ifstream in(entry);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || line.starts_with('#')) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        if (name != key) continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(value.begin());
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        return value;
    }
    return std::nullopt;
}

std::optional<std::map<std::string, Date>> LinuxRecentApplications::readLastUses(const std::filesystem::path& file,
                                                                                  std::size_t limit) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::map<std::string, Date> uses;
    std::string buffer;
    std::size_t total = 0;
    char chunk[64 * 1024];
    bool ended = false;
    while (!ended) {
        in.read(chunk, sizeof chunk);
        const auto got = std::size_t(in.gcount());
        total += got;
        // The file may have grown since it was measured.
        if (total > limit) return std::nullopt;
        buffer.append(chunk, got);
        ended = got < sizeof chunk;
        std::size_t pos = 0;
        while (true) {
            const auto open = buffer.find('<', pos);
            if (open == std::string::npos) {
                pos = buffer.size();
                break;
            }
            std::size_t close;
            if (buffer.compare(open, 4, "<!--") == 0) {
                close = buffer.find("-->", open + 4);
                if (close == std::string::npos) {
                    pos = open;
                    break;
                }
                pos = close + 3;
                continue;
            }
            if (buffer.compare(open, 9, "<![CDATA[") == 0) {
                close = buffer.find("]]>", open + 9);
                if (close == std::string::npos) {
                    pos = open;
                    break;
                }
                pos = close + 3;
                continue;
            }
            // A '>' inside a quoted attribute value does not end the tag.
            close = std::string::npos;
            char quote = 0;
            for (std::size_t i = open + 1; i < buffer.size(); ++i) {
                const char c = buffer[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    close = i;
                    break;
                }
            }
            if (close == std::string::npos) {
                pos = open;
                break;
            }
            std::string_view tag(buffer.data() + open + 1, close - open - 1);
            pos = close + 1;
            if (tag.starts_with("bookmark:application") && tag.size() > 20
                && (std::isspace(static_cast<unsigned char>(tag[20])) || tag[20] == '/')) {
                const auto attributes = xbelAttributes(tag);
                const auto exec = attributes.find("exec");
                const auto modified = attributes.find("modified");
                if (exec == attributes.end() || modified == attributes.end()) continue;
                const auto program = programOf(exec->second);
                const auto date = xbelDate(modified->second);
                if (program.empty() || !date) continue;
                auto [it, inserted] = uses.emplace(program, *date);
                if (!inserted && it->second.timeIntervalSince1970() < date->timeIntervalSince1970()) it->second = *date;
            }
        }
        buffer.erase(0, pos);
        // An unclosed tag longer than any sane one is not waited for.
        if (buffer.size() > 1024 * 1024) buffer.clear();
    }
    return uses;
}

std::shared_ptr<RecentApplicationsQuery> LinuxRecentApplications::start(
    std::function<void(std::optional<std::vector<RecentApplicationUse>>)> finished) {
    if (!m_file || !m_installed) return nullptr;
    auto query = std::make_shared<Query>();
    m_shared->worker.async([file = *m_file, installed = m_installed, stopped = query->stopped, loop = &m_loop,
                            finished = std::move(finished)]() mutable {
        std::optional<std::vector<RecentApplicationUse>> answer;
        if (const auto uses = readLastUses(file)) {
            std::vector<RecentApplicationUse> results;
            for (const auto& app : installed()) {
                if (stopped->load()) return;
                const auto use = uses->find(app.program);
                if (use == uses->end()) continue;
                RecentApplicationUse result;
                result.path = app.path;
                result.lastUsed = use->second;
                result.entry = RecentApplicationUse::Entry { app.identifier, entryValue(app.path, "NoDisplay"),
                                                             entryValue(app.path, "Hidden") };
                results.push_back(std::move(result));
            }
            std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
                return a.lastUsed->timeIntervalSince1970() > b.lastUsed->timeIntervalSince1970();
            });
            answer = std::move(results);
        }
        RunLoop::postIfAlive(loop, [stopped, finished = std::move(finished), answer = std::move(answer)] {
            if (!stopped->load()) finished(answer);
        });
    });
    return query;
}

}
