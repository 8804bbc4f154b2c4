#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/SerialQueue.hpp"

namespace tarnwick {

// One plain log of the passwords features in "Tarnwick" under Application Support (folder 0700, file 0600):
// "<UTC time> <message>" a line. A file above 128,000 bytes is deleted before the next line. Every write
// runs on the log's own serial writer, so the size check, the delete and the appends never interleave;
// errors are ignored.
class PasswordsLogFile {
public:
    static constexpr std::uintmax_t maximumBytes = 128000;

    explicit PasswordsLogFile(std::string fileName);
    // The vault's and the menu-bar extra's logs.
    static PasswordsLogFile& vault();
    static PasswordsLogFile& tile();

    // Stamps the line with `at` (the caller's clock) and queues it.
    void append(const std::string& message, Date at = Date::now());
    std::filesystem::path path() const;
    // Waits for the queued lines (tests).
    bool drain() { return m_writer->drain(); }

    // "2025-03-01T09:15:42Z"
    static std::string timestamp(Date at);

private:
    std::string m_fileName;
    std::shared_ptr<SerialQueue> m_writer;
};

}
