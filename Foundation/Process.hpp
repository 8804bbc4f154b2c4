#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// The variables a child starts with: a copy of ours unless cleared. The library-injection variables
// (LD_PRELOAD, LD_AUDIT) never reach a child, whoever set them.
class ProcessEnvironment {
public:
    // A snapshot of this process's environment.
    ProcessEnvironment();
    static ProcessEnvironment empty();

    void set(const std::string& name, std::string value) { m_vars[name] = std::move(value); }
    void unset(const std::string& name) { m_vars.erase(name); }
    void clear() { m_vars.clear(); }
    std::optional<std::string> get(const std::string& name) const;
    // "NAME=value" entries as a child receives them.
    std::vector<std::string> entries() const;

private:
    struct Empty {};
    explicit ProcessEnvironment(Empty) {}
    std::map<std::string, std::string> m_vars;
};

// How a child ended.
struct ProcessStatus {
    enum class TerminationReason { exit, uncaughtSignal };
    TerminationReason terminationReason { TerminationReason::exit };
    // The exit code, or the signal's number.
    int terminationStatus { 0 };
    // The deadline passed and the child was told to terminate.
    bool timedOut { false };
    // A line went over the limit unterminated, so the child was told to terminate.
    bool lineTooLong { false };

    bool succeeded() const { return terminationReason == TerminationReason::exit && terminationStatus == 0; }
    bool operator==(const ProcessStatus&) const = default;
};

// A helper program of the running executable: <its folder>/../libexec/<its name>/<name>. Each program keeps its
// helpers under its own name, so only the app (not a test program) finds the app's. Empty when unknown.
std::filesystem::path helperOfExecutable(std::string_view name);

// What Process::run collected.
struct ProcessOutput {
    ProcessStatus status;
    std::string standardOutput;
    std::string standardError;
};

// A child process run from the loop. It starts an executable with an argument list, never through a
// shell; it runs in a process group of its own, so terminate() and kill() also reach what it started.
// Output and error are drained as they come and handed over in lines; onExit runs once, after the last line.
// The object must outlive the child or end it: its destructor kills a child still running.
class Process {
public:
    // `arguments` excludes the program name; argv[0] is the executable's path.
    Process(std::filesystem::path executable, std::vector<std::string> arguments, RunLoop& loop = RunLoop::main());
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    ProcessEnvironment environment;
    // Empty: ours.
    std::filesystem::path currentDirectory;
    // Without it the child reads an empty standard input (/dev/null).
    bool pipesInput { false };
    // Seconds between terminate() and the kill that follows when the child is still there.
    double terminationGrace { 2.0 };

    // Each line without its newline; a last line without one is handed over at the end. A line longer than
    // lineLimit is never gathered: the child is terminated and its status says lineTooLong.
    std::function<void(std::string_view)> onOutputLine;
    std::function<void(std::string_view)> onErrorLine;
    std::size_t lineLimit { 8u << 20 };
    // Raw standard output as it arrives, for output that is not text; never limited, nothing is gathered.
    std::function<void(std::string_view)> onOutputData;
    // After the child is reaped and its output delivered. The Process may be destroyed from here.
    std::function<void(const ProcessStatus&)> onExit;

    Status start();
    // Terminates the child `seconds` from now (on the loop's clock), marking the status as timed out.
    void setDeadline(double seconds);

    // Written at once as far as the pipe takes it, the rest queued. False, with nothing queued, when the input
    // is not piped or already closed, or when the write failed (the child closed its end, EPIPE): callers
    // learn at once that the child will not read it. Never raises SIGPIPE.
    bool write(std::string_view data);
    // Closes standard input once everything written has gone out.
    void closeInput();

    // SIGTERM now, SIGKILL after terminationGrace if the child has not ended.
    void terminate();
    void kill();

    bool isRunning() const { return m_pid > 0 && !m_status; }
    pid_t processIdentifier() const { return m_pid; }
    const std::optional<ProcessStatus>& status() const { return m_status; }

    struct RunOptions {
        std::string input;
        // Real seconds before the child is terminated.
        double timeLimit { 30.0 };
        double terminationGrace { 2.0 };
        ProcessEnvironment environment;
        std::filesystem::path currentDirectory;
        // Bytes of output and error together; past it the child is killed and run fails.
        std::size_t outputLimit { 16u << 20 };
    };
    // Runs a child to its end without a loop, on the calling thread, collecting both outputs.
    static Result<ProcessOutput> run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     const RunOptions& options);
    static Result<ProcessOutput> run(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

private:
    struct Stream;
    void readStream(Stream& s, bool toTheEnd = false);
    void closeStream(Stream& s);
    // False when the pipe refused the bytes (the child closed its end); they are dropped.
    bool flushInput();
    void closeInputNow();
    void onPidReady();
    void signalGroup(int signal);

    RunLoop& m_loop;
    std::filesystem::path m_executable;
    std::vector<std::string> m_arguments;
    pid_t m_pid { -1 };
    int m_pidFd { -1 };
    RunLoop::Id m_pidWatch { 0 };
    std::unique_ptr<Stream> m_out;
    std::unique_ptr<Stream> m_err;
    int m_inFd { -1 };
    RunLoop::Id m_inWatch { 0 };
    std::string m_pendingInput;
    bool m_closeInputWhenDrained { false };
    std::optional<double> m_deadlineAfter;
    WorkItem m_deadline;
    WorkItem m_killTimer;
    bool m_timedOut { false };
    bool m_lineTooLong { false };
    std::optional<ProcessStatus> m_status;
};

}
