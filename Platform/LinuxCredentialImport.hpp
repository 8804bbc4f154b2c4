#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "Foundation/Bytes.hpp"
#include "Foundation/Result.hpp"
#include "Platform/CredentialImport.hpp"

namespace tarnwick::platform {

inline constexpr const char* kCredentialFileErrorDomain = "tarnwick.credentialFile";
// Larger files are refused before they are read.
inline constexpr std::uintmax_t maximumCredentialFileBytes = 16u << 20;

// Reads an export the user chose: a password manager's CSV (a header row naming the columns) or a JSON
// document of exported accounts. The file is read once and its bytes wiped once decoded. Blocking: call it
// off the main thread.
Result<exported::Data> readCredentialExportFile(const std::filesystem::path& file);

// The decoding steps, on bytes already read.
Result<exported::Data> parseCredentialCsv(std::string_view text);
Result<exported::Data> parseCredentialJson(std::string_view text);
// RFC 4648 Base32, letter case, spaces and "=" padding ignored; none for any other character.
std::optional<Bytes> decodeBase32(std::string_view text);
// An "otpauth://totp/..." URI or a bare Base32 key.
std::optional<exported::Totp> parseOneTimeCode(std::string_view text);

}
