/*
 * Feeds arbitrary bytes to the program's readers and checks that what they accept keeps its
 * promises, mostly that it can be written and read back unchanged. A check returns a Finding: a
 * message when a promise is broken, and nullopt when all held or the reader refused the input,
 * since refusal is a valid answer. targets() pairs the checks with names and target() looks one
 * up. Checks that go through files clear or overwrite what the previous input left, so that one
 * run does not colour the next.
 */
#include "Fuzz/FuzzTargets.hpp"

#include "Fuzz/LinkTargets.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VCard.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopEntry.hpp"
#include "Platform/Desktop/ProcessTable.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Platform/Sim/SimNowPlayingSource.hpp"
#include "Tarnwick/Communication/MessagesAttributedBodyDecoder.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "TarnwickKit/BuildActivityState.hpp"
#include "TarnwickKit/CompanionRecords.hpp"
#include "TarnwickKit/CompanionXcodeCatalog.hpp"
#include "TarnwickKit/IslandCommand.hpp"
#include "TarnwickKit/IslandPairingPayload.hpp"
#include "TarnwickKit/LastBuildWidgetState.hpp"
#include "TarnwickKit/RemoteClipboard.hpp"
#include "TarnwickKit/ShareTransfer.hpp"
#include "TarnwickNowPlaying/NowPlayingHelper.hpp"

namespace tarnwick::fuzz {

namespace fs = std::filesystem;
using Finding = std::optional<std::string>;

namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Decoded, written and decoded again: the same value, and the same text both times.
template <class T> Finding jsonRoundTrip(std::string_view input, std::string_view what) {
    // A refused input ends the check here. Past this point a failure counts as a finding, because
    // the value has already been accepted once.
    const auto first = decodeJson<T>(input);
    if (!first) return std::nullopt;
    const auto text = encodeJson(*first);
    if (!text) return std::string(what) + ": accepted but cannot be written: " + text.error().message;
    const auto second = decodeJson<T>(*text);
    if (!second) return std::string(what) + ": wrote what it cannot read: " + *text;
    if (!(*second == *first)) return std::string(what) + ": read back differently: " + *text;
    // Equal values could still be written differently, for instance if the comparison skips a
    // field, so the text is compared as well.
    const auto again = encodeJson(*second);
    if (!again || *again != *text) return std::string(what) + ": written differently the second time: " + *text;
    return std::nullopt;
}

// A private file for readers that take a path.
fs::path scratch(std::string_view name) {
    // The folder is made once, on the first call. The process id in its name keeps fuzzers running
    // side by side out of each other's files.
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("tarnwick-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(f);
        ::chmod(f.c_str(), 0700);
        // The handler is registered before the static above is fully constructed, so at exit it
        // runs after that static has been destroyed. It therefore builds the path again instead of
        // using folder. The error_code overload keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code error;
            fs::remove_all(fs::temp_directory_path() / ("tarnwick-fuzz-" + std::to_string(::getpid())), error);
        });
        return f;
    }();
    // Only the parent folder exists at this point; the caller creates the file or directory
    // itself.
    return folder / name;
}

// Truncation removes the tail of a longer earlier input, and binary mode keeps the bytes as they
// are. The stream closes on return, so a reader called next sees the whole content.
void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

Finding propertyList(std::string_view input) {
    PropertyListFormat format {};
    // The reader reports through format which kind of list it found, and the write below must use
    // the same kind for the comparison to be fair.
    const auto value = PropertyList::read(bytesOf(input), &format);
    if (!value) return std::nullopt;
    // Written in the format it came in, it reads back the same; the other format may refuse it, never crash.
    const auto written = PropertyList::write(*value, format);
    if (!written) return "accepted but cannot be written: " + written.error().message;
    const auto back = PropertyList::read(*written);
    if (!back) return "wrote what it cannot read: " + back.error().message;
    // A real that is NaN is kept but never equals itself: then the bytes written again must match.
    if (!(*back == *value) && PropertyList::write(*back, format).valueOr(Bytes {}) != *written) {
        // The XML form is just for the message, whichever format the input had; a value that XML
        // cannot hold shows as a question mark.
        const auto before = PropertyList::writeXml(*value), after = PropertyList::writeXml(*back);
        return "read back differently: " + (before ? *before : "?") + " became " + (after ? *after : "?");
    }
    (void)PropertyList::write(*value, format == PropertyListFormat::xml ? PropertyListFormat::binary : PropertyListFormat::xml);
    return std::nullopt;
}

// A damaged defaults file: read as a dictionary, or kept aside byte for byte with the suite left empty.
Finding defaultsFile(std::string_view input) {
    const std::string suite = "com.tarnwick.fuzz";
    const fs::path path = Paths::userDefaults(suite);
    std::error_code error;
    // Clears the whole folder that holds the suite's file, not just the file. A copy kept aside
    // for an earlier input could otherwise be taken for this one's.
    fs::remove_all(path.parent_path(), error);
    fs::create_directories(path.parent_path(), error);
    writeFile(path, input);
    // The same bytes read directly, as the yardstick for what the store should hold.
    const auto expected = PropertyList::read(bytesOf(input));
    Finding finding;
    {
        // The inner scope ends the store's lifetime before the folder is removed below.
        const auto store = UserDefaults::suite(suite);
        if (!store) return "no store for the suite";
        const auto values = store->dictionaryRepresentation();
        // A list that reads well but has no dictionary at its root, such as a lone string, counts
        // as unreadable here, because a suite needs keys.
        if (expected && expected->dictionary()) {
            if (values != *expected->dictionary()) finding = "a readable file read differently";
        } else if (!values.empty()) {
            finding = "an unreadable file gave values";
        } else {
            bool keptAside = false;
            // The copy is found by its content among the other files in the folder, so the check
            // does not depend on how the store names it.
            for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
                if (entry.path() == path) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream kept;
                kept << in.rdbuf();
                keptAside = keptAside || kept.str() == input;
            }
            if (!keptAside) finding = "an unreadable file was not kept aside";
        }
    }
    fs::remove_all(path.parent_path(), error);
    return finding;
}

Finding command(std::string_view input) {
    const auto first = IslandCommand::decode(input);
    if (!first) return std::nullopt;
    const auto text = first->encoded();
    if (!text) return "accepted but cannot be written: " + text.error().message;
    const auto second = IslandCommand::decode(*text);
    if (!second) return "wrote what it cannot read: " + *text;
    // The cases have no equality of their own: what reads back must write the same text again.
    if (second->caseName() != first->caseName()) return "read back as another case: " + *text;
    // Matching case names alone would miss a changed argument; comparing the text covers the
    // arguments too.
    const auto again = second->encoded();
    if (!again || *again != *text) return "written differently the second time: " + *text;
    return std::nullopt;
}

// Turns an accepted payload into its link and back. The how text goes in front of a finding to
// tell which route the payload came by.
Finding pairingPayload(const IslandPairingPayload& payload, std::string_view how) {
    const auto link = payload.url();
    if (!link) return std::string(how) + ": accepted code makes no link: " + payload.code;
    const auto back = IslandPairingPayload::fromURL(*link);
    if (!back) return std::string(how) + ": its link does not read back: " + link->absoluteString();
    if (!(*back == payload)) return std::string(how) + ": its link reads back differently: " + link->absoluteString();
    return std::nullopt;
}

Finding pairing(std::string_view input) {
    // The input is tried as scanned text and then as a link. Neither excludes the other, so one
    // input can go through both routes.
    if (const auto scanned = IslandPairingPayload::fromScanned(input))
        if (auto f = pairingPayload(*scanned, "scanned")) return f;
    if (const auto link = Url::parse(input))
        if (const auto payload = IslandPairingPayload::fromURL(*link))
            if (auto f = pairingPayload(*payload, "link")) return f;
    return std::nullopt;
}

Finding share(std::string_view input) {
    // Unlike the readers, sanitising has no way to refuse, so the rules below must hold for every
    // input, empty or binary ones included.
    const std::string name = ShareFileName::sanitized(std::string(input));
    // The result has to be a single path component: a slash or a dot name would lead to another
    // folder, and a NUL would cut the name short in system calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return "sanitised to an unsafe name: " + name;
    if (std::int64_t(name.size()) > ShareFileName::maxFileSystemBytes) return "sanitised past 255 bytes: " + name;
    // A second pass must change nothing, or a name cleaned at both ends of a transfer would differ
    // between them.
    if (ShareFileName::sanitized(name) != name) return "sanitising again changes: " + name;
    // The name itself is passed as taken, which forces a different one. When it already fills the
    // byte limit, a suffix fits only if some of the name is given up.
    const std::string unique = ShareFileName::unique(name, { name });
    if (unique == name || std::int64_t(unique.size()) > ShareFileName::maxFileSystemBytes)
        return "no fitting unique name for: " + name;
    if (auto f = jsonRoundTrip<ShareTransferHeader>(input, "header")) return f;
    return jsonRoundTrip<ShareChunk>(input, "chunk");
}

Finding clipboard(std::string_view input) {
    // The same bytes are tried as each type in turn. A type that refuses them yields no finding,
    // so the chain moves on, and the first real finding ends it.
    if (auto f = jsonRoundTrip<RemoteClipboardItem>(input, "item")) return f;
    if (auto f = jsonRoundTrip<RemoteClipboardHistory>(input, "history")) return f;
    if (auto f = jsonRoundTrip<RemoteClipboardContent>(input, "content")) return f;
    return jsonRoundTrip<RemoteClipboardFiles>(input, "files");
}

Finding companion(std::string_view input) {
    if (auto f = jsonRoundTrip<CompanionXcodeCatalog>(input, "catalog")) return f;
    if (auto f = jsonRoundTrip<BuildHistoryEntry>(input, "history entry")) return f;
    if (auto f = jsonRoundTrip<MacSnapshot>(input, "snapshot")) return f;
    if (auto f = jsonRoundTrip<CachedTile>(input, "tile")) return f;
    if (auto f = jsonRoundTrip<LastBuildWidgetState>(input, "widget state")) return f;
    return jsonRoundTrip<BuildActivityState>(input, "activity state");
}

Finding buildDiagnostic(std::string_view input) {
    std::size_t start = 0;
    // The comparison includes the end so that the piece after a last newline is tried too. For
    // "a\n" the pieces are "a" and an empty one, and an empty input gives one empty piece.
    while (start <= input.size()) {
        const auto end = std::min(input.find('\n', start), input.size());
        if (const auto d = parseBuildDiagnostic(input.substr(start, end - start))) {
            (void)d->summary();
            // The diagnostic came from a plain line, not from JSON, so it has to be written once
            // before the JSON round trip can start from its text.
            const auto text = encodeJson(*d);
            if (!text) return "a parsed diagnostic cannot be written: " + text.error().message;
            const auto read = decodeJson<BuildDiagnostic>(*text);
            if (!read) return "a parsed diagnostic is written as text it cannot read: " + *text;
            if (auto f = jsonRoundTrip<BuildDiagnostic>(*text, "parsed diagnostic")) return f;
            // Hashed containers need equal values to share a hash, so the copy read from JSON must
            // hash like the parsed one.
            if (std::hash<BuildDiagnostic>()(*read) != std::hash<BuildDiagnostic>()(*d)) return "equal diagnostics hash apart";
        }
        start = end + 1;
    }
    // The whole input is also tried as JSON, which reaches field values that no parsed line would
    // give.
    return jsonRoundTrip<BuildDiagnostic>(input, "diagnostic");
}

Finding url(std::string_view input) {
    const auto first = Url::parse(input);
    if (!first) return std::nullopt;
    const auto second = Url::parse(first->absoluteString());
    if (!second) return "its own text does not parse: " + first->absoluteString();
    // Components are compared, not text, so absoluteString may spell the input differently as long
    // as it means the same. The accessors called after this have their results dropped; they run
    // to show up a crash.
    if (!(second->components() == first->components())) return "its own text parses differently: " + first->absoluteString();
    (void)first->standardized();
    (void)first->queryItems();
    (void)first->path();
    return std::nullopt;
}

Finding desktopEntry(std::string_view input) {
    // The list gives the locales to look up, so that translated keys are exercised as well as
    // plain ones.
    const auto entry = platform::desktop::parseDesktopEntry(input, { "de_DE", "de" });
    if (!entry) return std::nullopt;
    if (entry->name.empty()) return "an entry without a name";
    // Parsing must depend on nothing but its arguments, so a second call has to give an equal
    // entry.
    if (platform::desktop::parseDesktopEntry(input, { "de_DE", "de" }) != entry) return "read differently twice";
    (void)platform::desktop::execArguments(*entry, { "/tmp/a b", "file:///c" });
    (void)platform::desktop::execProgramName(*entry);
    return std::nullopt;
}

Finding processFiles(std::string_view input) {
    using namespace platform::desktop;
    (void)parseAppUnit(input);
    if (const auto unit = parseAppUnitName(input)) {
        // A parsed unit carries its own name, and reading that name must lead to the same result.
        const auto again = parseAppUnitName(unit->unit);
        if (again != unit) return "a unit's own name reads differently: " + unit->unit;
    }
    (void)parseProcessStat(input);
    const auto environ = parseEnviron(input);
    std::string joined;
    // Rebuilds the block as name=value entries, each ended by a NUL, so PATH and /bin become
    // PATH=/bin and a NUL. The NUL is added as a char because a string literal holding it would
    // append nothing.
    for (const auto& [name, value] : environ) joined += name + "=" + value + '\0';
    if (parseEnviron(joined) != environ) return "an environment written out reads differently";
    return std::nullopt;
}

Finding helperCommand(std::string_view input) {
    // The loop has to be declared before the source and the source before the helper, since each
    // is built on the one before and locals are destroyed in reverse.
    VirtualRunLoop loop;
    platform::sim::SimNowPlayingSource source(loop);
    // One queued track gives the commands something to act on. The helper's output goes to a
    // callback that drops it.
    source.setQueue({ { "T", "A", "B", 100, std::nullopt } });
    NowPlayingHelper helper(source, [](std::string) {});
    std::size_t start = 0;
    // All lines go to the same helper, so a command can meet the state left by the ones before it.
    // The last line needs no newline.
    while (start <= input.size()) {
        const auto end = std::min(input.find('\n', start), input.size());
        helper.handleCommandLine(input.substr(start, end - start));
        start = end + 1;
    }
    // The source collects the positions it was given, so one check after the last line covers the
    // whole run. Infinity and NaN both fail it.
    for (const double seconds : source.elapsedTimes)
        if (!std::isfinite(seconds)) return "a seek to a position that is not finite";
    return std::nullopt;
}

Finding filesCatalog(std::string_view input) {
    const fs::path file = scratch("tray.json");
    writeFile(file, input);
    const auto first = decodeCatalog(file);
    if (!first) return std::nullopt;
    const std::string text = encodeCatalog(*first);
    // The second decode reads the same path, so the input is overwritten by the catalog's own text
    // first.
    writeFile(file, text);
    const auto second = decodeCatalog(file);
    if (!second) return "wrote what it cannot read: " + text;
    if (second->version != first->version || second->entries != first->entries) return "read back differently: " + text;
    if (encodeCatalog(*second) != text) return "written differently the second time";
    return std::nullopt;
}

Finding filesRecords(std::string_view input) {
    const fs::path folder = scratch("recovery");
    std::error_code error;
    fs::create_directories(folder, error);
    // A fixed id fixes the record's path, so the input lands where readRecoveryRecord will look.
    // The literal is a valid UUID, which makes the dereference sound.
    const Uuid id = *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    writeFile(recoveryRecordPath(id, folder), input);
    if (const auto record = readRecoveryRecord(id, folder)) {
        auto renamed = *record;
        // The input may name another id inside the record. Writing takes the id from the record
        // alone, so it must match the one used to read back.
        renamed.id = id;
        if (!writeRecoveryRecord(renamed, folder).ok()) return "an accepted record cannot be written";
        const auto back = readRecoveryRecord(id, folder);
        if (!back) return "a written record does not read back";
        if (!(*back == renamed)) return "a record reads back differently";
    }
    (void)scanRecoveryRecords(folder);
    fs::remove_all(folder, error);

    // With exceptions turned off, malformed JSON comes back as a discarded value.
    const nlohmann::json document = nlohmann::json::parse(input, nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    try {
        // The conversion reports a document of the wrong shape by throwing, and the empty handlers
        // below treat that as a refusal, not a finding.
        const FilesUndoStep step = document.get<FilesUndoStep>();
        const nlohmann::json written = step;
        if (!(written.get<FilesUndoStep>() == step)) return "an undo step reads back differently";
    } catch (const DecodingError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

Finding bookmarks(std::string_view input) {
    platform::LinuxBookmarks marks;
    const auto resolved = marks.resolve(bytesOf(input));
    if (!resolved) return std::nullopt;
    if (!resolved->is_absolute()) return "resolved to a relative path: " + resolved->string();
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link still counts as an existing
    // item. A failed lookup counts as absent and ends the check.
    if (!fs::exists(fs::symlink_status(*resolved, error))) return std::nullopt;
    const auto again = marks.create(*resolved, platform::Bookmarks::Creation::plain);
    if (!again) return std::nullopt;
    const auto back = marks.resolve(*again);
    // The new bookmark is expected to hold the normalised path: if the input resolved to
    // /tmp/a/../b, the answer must be /tmp/b.
    if (!back || *back != resolved->lexically_normal()) return "a new bookmark of the resolved item resolves elsewhere";
    return std::nullopt;
}

// Address-book cards: what is read is written as 4.0 and reads back the same.
Finding vcards(std::string_view input) {
    const auto cards = vcard::parse(input);
    if (cards.empty()) return std::nullopt;
    const std::string written = vcard::write(cards);
    vcard::Limits roomy;
    // Escaping can make a line longer than it was when read, past the default limit. No line can
    // exceed the whole text, so this bound lets every written line through.
    roomy.maximumLineLength = written.size() + 1;
    if (vcard::parse(written, roomy) != cards) return "cards read back differently: " + written.substr(0, 400);
    return std::nullopt;
}

// A message's attributed body: any text it gives is valid UTF-8 and lies inside the blob.
Finding attributedBody(std::string_view input) {
    const auto text = MessagesAttributedBodyDecoder(input).decode();
    if (!text) return std::nullopt;
    // A search through the whole blob shows that the text was taken from it as one run of bytes,
    // not assembled or read from beyond its end.
    if (input.find(*text) == std::string_view::npos) return "decoded a text that is not in the blob";
    // The copy puts the same bytes at another address, so a result that hangs on neighbouring
    // memory would differ.
    std::string copy(input);
    if (MessagesAttributedBodyDecoder(copy).decode() != text) return "decoded differently the second time";
    return std::nullopt;
}

}

const std::vector<Target>& targets() {
    // Built on the first call and kept until exit, so pointers handed out by target() stay valid.
    static const std::vector<Target> all {
        { "plist", propertyList },
        { "defaults", defaultsFile },
        { "command", command },
        { "pairing", pairing },
        { "share", share },
        { "clipboard", clipboard },
        { "companion", companion },
        { "build_diagnostic", buildDiagnostic },
        { "url", url },
        { "desktop_entry", desktopEntry },
        { "proc", processFiles },
        { "helper_command", helperCommand },
        { "files_catalog", filesCatalog },
        { "files_records", filesRecords },
        { "bookmarks", bookmarks },
        { "websocket_frames", websocketFrames },
        { "websocket_upgrade", websocketUpgrade },
        { "relay_sealing", relaySealing },
        { "link_framing", linkFraming },
        { "vcard", vcards },
        { "attributed_body", attributedBody },
    };
    return all;
}

// Names match exactly, case included. An unknown name gives null, which the caller has to check.
const Target* target(std::string_view name) {
    for (const auto& t : targets())
        if (t.name == name) return &t;
    return nullptr;
}

}
