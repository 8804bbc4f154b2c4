/*
 * Carries log records from Logger to a shared set of sinks, and appends plain text files apart
 * from that. A message is first tested against the registry's floor without a lock, then
 * formatted, then handed by emit() to each sink whose own minimum it meets. Changes to the sinks
 * and the delivery of records share one mutex, and each change recomputes the floor. LogCapture is
 * an ordinary sink that is registered for as long as the object lives.
 */
#include "Foundation/Logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <systemd/sd-journal.h>

namespace tarnwick {

// Defined here so that the class's virtual table has one home.
LogSink::~LogSink() = default;

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "Debug";
    case LogLevel::info: return "Info";
    case LogLevel::notice: return "Notice";
    case LogLevel::error: return "Error";
    case LogLevel::fault: return "Fault";
    }
    return "Info";
}

namespace {

// The time zone is read once, before main starts threads: the first local time read it from the
// environment, and a line logged on a worker while another thread sets a variable would race on it.
[[maybe_unused]] const bool timeZoneRead = [] {
    tzset();
    return true;
}();

class StandardErrorSink final : public LogSink {
public:
    void write(const LogRecord& r) override {
        timespec ts {};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local {};
        localtime_r(&ts.tv_sec, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
        // One write per line so lines from several threads or processes do not interleave.
        std::string line = fmt::format("{}.{:03d} <{}> [{}:{}] {}\n", stamp, ts.tv_nsec / 1000000,
                                       logLevelName(r.level), r.subsystem, r.category, r.message);
        [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
    }
};

class JournalSink final : public LogSink {
public:
    void write(const LogRecord& r) override {
        // The list of fields is variadic and must end with nullptr.
        sd_journal_send("MESSAGE=%s", r.message.c_str(), "PRIORITY=%d", priority(r.level),
                        "SYSLOG_IDENTIFIER=tarnwick", "TARNWICK_SUBSYSTEM=%s", r.subsystem.c_str(),
                        "TARNWICK_CATEGORY=%s", r.category.c_str(), nullptr);
    }

private:
    // Syslog priorities run the other way from LogLevel: a lower number is more severe.
    static int priority(LogLevel level) {
        switch (level) {
        case LogLevel::debug: return 7;
        case LogLevel::info: return 6;
        case LogLevel::notice: return 5;
        case LogLevel::error: return 3;
        case LogLevel::fault: return 2;
        }
        return 6;
    }
};

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    // The lowest level any sink takes, so unwanted messages are not even formatted.
    std::atomic<int> floor { 0 };

    // This runs while registry() is still setting up its static, so defaultSinks() must not log or
    // call registry() itself.
    Registry() : sinks(logging::defaultSinks()) { refloor(); }
    // Call with the mutex held, except from the constructor. Sinks at notice (2) and debug (0)
    // give a floor of 0; the notice sink alone gives 2, so debug and info are skipped. With no
    // sinks the floor stays at 5, one above fault, and nothing is wanted.
    void refloor() {
        int lowest = static_cast<int>(LogLevel::fault) + 1;
        for (const auto& s : sinks) lowest = std::min(lowest, static_cast<int>(s->minimumLevel));
        floor.store(lowest);
    }
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: loggers may run during static destruction
    return *r;
}

}

namespace logging {

std::shared_ptr<LogSink> standardErrorSink(LogLevel minimum) {
    auto sink = std::make_shared<StandardErrorSink>();
    // The minimum has to be set before the sink is added, as the floor is computed then and does
    // not follow later changes.
    sink->minimumLevel = minimum;
    return sink;
}

std::shared_ptr<LogSink> journalSink() {
    struct stat st {};
    if (::stat("/run/systemd/journal/socket", &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
    return std::make_shared<JournalSink>();
}

std::vector<std::shared_ptr<LogSink>> defaultSinks() {
    std::vector<std::shared_ptr<LogSink>> sinks { standardErrorSink() };
    if (auto journal = journalSink()) sinks.push_back(std::move(journal));
    return sinks;
}

void addSink(std::shared_ptr<LogSink> sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks.push_back(std::move(sink));
    r.refloor();
}

// Removes each entry for this sink, if it was added more than once. emit() holds the same mutex
// while it writes, so once this returns no write through the registry is still running in the
// sink.
void removeSink(const std::shared_ptr<LogSink>& sink) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.sinks, sink);
    r.refloor();
}

void configure(std::vector<std::shared_ptr<LogSink>> sinks) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sinks = std::move(sinks);
    r.refloor();
}

// A relaxed read is enough because this is only a filter: emit() checks each sink's level again
// under the lock.
bool wants(LogLevel level) { return static_cast<int>(level) >= registry().floor.load(std::memory_order_relaxed); }

void emit(const LogRecord& record) {
    auto& r = registry();
    // The mutex is held during the writes and is not recursive, so a sink that logs from its own
    // write() would deadlock.
    std::lock_guard lock(r.mutex);
    for (const auto& s : r.sinks)
        if (record.level >= s->minimumLevel) s->write(record);
}

}

void Logger::write(LogLevel level, std::string message) const {
    logging::emit(LogRecord { level, m_subsystem, m_category, std::move(message) });
}

// It needs its own mutex because readers of the records do not take the registry's.
struct LogCapture::Sink final : LogSink {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
    void write(const LogRecord& r) override {
        std::lock_guard lock(mutex);
        records.push_back(r);
    }
};

// The sink keeps the default minimum, debug, so the floor drops to 0 and messages of every level
// are formatted while a capture lives.
LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()) { logging::addSink(m_sink); }
LogCapture::~LogCapture() { logging::removeSink(m_sink); }

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(m_sink->mutex);
    return m_sink->records;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    // records() returns a copy, so moving the texts out leaves the captured records intact.
    for (auto& r : records()) out.push_back(std::move(r.message));
    return out;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(m_sink->mutex);
    return std::any_of(m_sink->records.begin(), m_sink->records.end(),
                       [&](const LogRecord& r) { return r.message.find(text) != std::string::npos; });
}

void LogCapture::clear() {
    std::lock_guard lock(m_sink->mutex);
    m_sink->records.clear();
}

std::filesystem::path logsFolder() {
    std::filesystem::path state;
    // A relative or empty XDG_STATE_HOME is ignored and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) state = std::filesystem::path(home) / ".local/state";
    else state = "/tmp";
    return state / "Tarnwick" / "Logs";
}

PlainLogFile PlainLogFile::inLogsFolder(std::string_view fileName) { return PlainLogFile(logsFolder() / fileName); }

namespace {

// Makes every missing folder of `dir` with 0700; folders that already exist keep their mode.
void makeFolders(const std::filesystem::path& dir) {
    std::filesystem::path walked;
    for (const auto& part : dir) {
        walked /= part;
        // An existing folder is no reason to stop, since the walk starts at the root. After any
        // other error deeper folders cannot be made either; append() then notices when open()
        // fails.
        if (::mkdir(walked.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

}

bool PlainLogFile::append(std::string_view text) const {
    makeFolders(m_path.parent_path());
    // O_APPEND puts each write at the current end of the file, even with several writers.
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = true;
    // write() may take only part of the text, so the rest is tried again: 100 bytes with 60 taken
    // leaves 40. Empty text skips the loop and still creates the file.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0) { ok = false; break; }
        text.remove_prefix(static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool PlainLogFile::appendLine(std::string_view line) const {
    // Joined first so that the line and its newline go out in the same write() call.
    std::string text(line);
    text += '\n';
    return append(text);
}

std::uintmax_t PlainLogFile::size() const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(m_path, ec);
    // Any error gives 0, not only a missing file.
    return ec ? 0 : n;
}

}
