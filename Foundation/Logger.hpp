#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tarnwick {

enum class LogLevel { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);

// One message as the sinks receive it; private values are already redacted.
struct LogRecord {
    LogLevel level { LogLevel::info };
    std::string subsystem;
    std::string category;
    std::string message;
};

// Where records go. Sinks are called under one lock, from whatever thread logged.
class LogSink {
public:
    virtual ~LogSink();
    virtual void write(const LogRecord& record) = 0;
    LogLevel minimumLevel { LogLevel::debug };
};

// The process-wide set of sinks. Until configure() is called, standard error (notice and up) and the
// journal (when one is running) receive every record.
namespace logging {
void addSink(std::shared_ptr<LogSink> sink);
void removeSink(const std::shared_ptr<LogSink>& sink);
// Replaces every sink, the defaults included.
void configure(std::vector<std::shared_ptr<LogSink>> sinks);
// Standard error and the journal, as at start.
std::vector<std::shared_ptr<LogSink>> defaultSinks();
std::shared_ptr<LogSink> standardErrorSink(LogLevel minimum = LogLevel::notice);
// nullptr when no journal is running.
std::shared_ptr<LogSink> journalSink();
bool wants(LogLevel level);
void emit(const LogRecord& record);
}

// A value shown in the log only when it carries no personal data. Strings and other objects are private
// by default, numbers and Booleans public; publicValue() and privateValue() say otherwise.
template <class T> struct LogPublic { const T& value; };
template <class T> struct LogPrivate { const T& value; };

template <class T> LogPublic<T> publicValue(const T& v) { return { v }; }
template <class T> LogPrivate<T> privateValue(const T& v) { return { v }; }

namespace detail {
template <class T> struct IsLogMarked : std::false_type {};
template <class T> struct IsLogMarked<LogPublic<T>> : std::true_type {};
template <class T> struct IsLogMarked<LogPrivate<T>> : std::true_type {};

template <class T>
inline constexpr bool logPublicByDefault = std::is_arithmetic_v<std::remove_cvref_t<T>>;

// What a logged argument becomes before formatting: marked values stay marked, the rest get their default.
template <class T> using LogArg = std::conditional_t<
    IsLogMarked<std::remove_cvref_t<T>>::value, std::remove_cvref_t<T>,
    std::conditional_t<logPublicByDefault<T>, std::remove_cvref_t<T>, LogPrivate<std::remove_cvref_t<T>>>>;

template <class T> decltype(auto) logArg(const T& v) {
    if constexpr (IsLogMarked<T>::value || logPublicByDefault<T>) return (v);
    else return LogPrivate<T> { v };
}
}

// A logger for one subsystem ("com.tarnwick.calls") and one category (usually the object's type).
//   log.info("Island start took {} ms", ms);
//   log.error("read failed: {}", privateValue(path.string()));   // shown as "read failed: <private>"
//   log.notice("device {}", publicValue(name));
class Logger {
public:
    Logger(std::string subsystem, std::string category)
        : m_subsystem(std::move(subsystem)), m_category(std::move(category)) {}

    template <class... A> void debug(fmt::format_string<tarnwick::detail::LogArg<A>...> f, const A&... a) const {
        log(LogLevel::debug, f, a...);
    }
    template <class... A> void info(fmt::format_string<tarnwick::detail::LogArg<A>...> f, const A&... a) const {
        log(LogLevel::info, f, a...);
    }
    template <class... A> void notice(fmt::format_string<tarnwick::detail::LogArg<A>...> f, const A&... a) const {
        log(LogLevel::notice, f, a...);
    }
    template <class... A> void error(fmt::format_string<tarnwick::detail::LogArg<A>...> f, const A&... a) const {
        log(LogLevel::error, f, a...);
    }
    template <class... A> void fault(fmt::format_string<tarnwick::detail::LogArg<A>...> f, const A&... a) const {
        log(LogLevel::fault, f, a...);
    }

    template <class... A>
    void log(LogLevel level, fmt::format_string<tarnwick::detail::LogArg<A>...> f, const A&... a) const {
        if (!logging::wants(level)) return;
        write(level, fmt::vformat(f, fmt::make_format_args(tarnwick::detail::logArg(a)...)));
    }

    const std::string& subsystem() const { return m_subsystem; }
    const std::string& category() const { return m_category; }

private:
    void write(LogLevel level, std::string message) const;
    std::string m_subsystem;
    std::string m_category;
};

// Collects every record while it lives, for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    std::vector<std::string> messages() const;
    // True when some record's message contains `text`.
    bool contains(std::string_view text) const;
    void clear();

private:
    struct Sink;
    std::shared_ptr<Sink> m_sink;
};

// "$XDG_STATE_HOME/Tarnwick/Logs" (default ~/.local/state/Tarnwick/Logs).
std::filesystem::path logsFolder();

// A plain text log that a feature appends to itself. The folder is made 0700 and the file 0600 on first
// write; errors are ignored, as a log must never stop the feature that writes it.
class PlainLogFile {
public:
    explicit PlainLogFile(std::filesystem::path file) : m_path(std::move(file)) {}
    // A file of that name in logsFolder().
    static PlainLogFile inLogsFolder(std::string_view fileName);

    // Appends the text as it is.
    bool append(std::string_view text) const;
    // Appends the text and a newline.
    bool appendLine(std::string_view line) const;
    // Bytes in the file now; 0 when it does not exist.
    std::uintmax_t size() const;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}

template <class T> struct fmt::formatter<tarnwick::LogPublic<T>> : fmt::formatter<T> {
    template <class Ctx> auto format(const tarnwick::LogPublic<T>& v, Ctx& ctx) const {
        return fmt::formatter<T>::format(v.value, ctx);
    }
};

template <> struct fmt::formatter<tarnwick::LogPublic<std::filesystem::path>> : fmt::formatter<std::string_view> {
    template <class Ctx> auto format(const tarnwick::LogPublic<std::filesystem::path>& v, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(v.value.native(), ctx);
    }
};

namespace tarnwick::detail {
template <class T> struct LogFormatterOf { using type = fmt::formatter<T>; };
template <> struct LogFormatterOf<std::filesystem::path> { using type = fmt::formatter<std::string_view>; };
}

// Parses the value's own format spec (so "{:.1f}" still checks), then prints only the marker.
template <class T> struct fmt::formatter<tarnwick::LogPrivate<T>> {
    typename tarnwick::detail::LogFormatterOf<T>::type inner;
    constexpr auto parse(fmt::format_parse_context& ctx) { return inner.parse(ctx); }
    template <class Ctx> auto format(const tarnwick::LogPrivate<T>&, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "<private>");
    }
};
