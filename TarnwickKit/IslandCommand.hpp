/*
 * Defines the typed form of a link message: one struct per kind of message, a variant that holds
 * one of them, and the JSON fields that each kind carries. A sender builds a case struct, lets it
 * convert to IslandCommand and calls encoded(); a receiver calls decode and then as<Case>() to
 * reach the payload. Each case gives its wire key as caseName and its payload members through
 * jsonFields, so those strings, not the C++ names, fix the format. Where a payload type shares its
 * name with a case, the tarnwick:: qualifier selects the payload type.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Uuid.hpp"
#include "TarnwickKit/BuildActivityState.hpp"
#include "TarnwickKit/BuildStatus.hpp"
#include "TarnwickKit/RemoteClipboard.hpp"
#include "TarnwickKit/RemoteInput.hpp"
#include "TarnwickKit/RemoteTile.hpp"
#include "TarnwickKit/ShareTransfer.hpp"
#include "TarnwickKit/SystemStatsPayload.hpp"
#include "TarnwickKit/XcodeContextPayload.hpp"

namespace tarnwick {

// The order matters for defaults: TestCommunication value-initialises its kind, which yields the
// enumerator with value 0, here message.
enum class CommunicationTestKind { message, phoneCall, faceTime };

// Pairs each enumerator with its JSON text. The array is written by hand and is not compared with
// the enum by the compiler, so a new enumerator needs its own pair here as well.
template <> struct RawCases<CommunicationTestKind> {
    static constexpr std::string_view typeName = "CommunicationTestKind";
    static constexpr std::array values {
        std::pair { CommunicationTestKind::message, std::string_view("message") },
        std::pair { CommunicationTestKind::phoneCall, std::string_view("phoneCall") },
        std::pair { CommunicationTestKind::faceTime, std::string_view("faceTime") },
    };
};

// The one message of the companion link, in both directions and over every transport: a JSON object with
// exactly one member named after the case, holding the payload object (an unlabelled payload is "_0").
// Cases are listed in declaration order, which is the order of their keys.
struct IslandCommand {
    // jsonFields takes the object type as S, which can be deduced as const or non-const, so one
    // field list can serve both writing and reading. With the code "1234" the document is
    // {"authenticate":{"code":"1234"}}.
    struct Authenticate {
        static constexpr std::string_view caseName = "authenticate";
        std::string code;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("code", s.code);
        }
    };

    // ok starts as false, so a result that is built without being filled in reports a refusal
    // rather than a success.
    struct AuthResult {
        static constexpr std::string_view caseName = "authResult";
        bool ok { false };
        std::string deviceName;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("ok", s.ok);
            f("deviceName", s.deviceName);
        }
    };

    // Carries no data, so its payload is an empty object: {"requestXcodeContext":{}}. jsonFields
    // is still defined, with nothing to visit, to give this case the same shape as those with
    // fields.
    struct RequestXcodeContext {
        static constexpr std::string_view caseName = "requestXcodeContext";
        template <class S, class V> static void jsonFields(S&, V&) {}
    };

    // OpenXcodeProjectResult has a requestID too, so a reply can be matched to its request by that
    // value even when several are outstanding.
    struct OpenXcodeProject {
        static constexpr std::string_view caseName = "openXcodeProject";
        std::string path;
        tarnwick::Uuid requestID;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("path", s.path);
            f("requestID", s.requestID);
        }
    };

    // The payload is unlabelled, so the key is "_0" although the member is called workspace.
    // Renaming the member leaves the format alone; changing the "_0" string does not. An absent
    // workspace is a different value from an empty string.
    struct SetXcodeWorkspace {
        static constexpr std::string_view caseName = "setXcodeWorkspace";
        std::optional<std::string> workspace;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.workspace);
        }
    };

    struct SetXcodeScheme {
        static constexpr std::string_view caseName = "setXcodeScheme";
        std::string scheme;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.scheme);
        }
    };

    struct SetXcodeRunDestination {
        static constexpr std::string_view caseName = "setXcodeRunDestination";
        std::string destination;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.destination);
        }
    };

    // Names only the action, with no project, scheme or destination. RunXcodeTargeted is the case
    // that carries a whole request.
    struct RunXcode {
        static constexpr std::string_view caseName = "runXcode";
        tarnwick::XcodeSchemeAction action {};
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.action);
        }
    };

    // Holds the same type that CompanionXcodeSelection::runRequest returns on success, so a
    // selection whose parts do not belong together is turned down there, before a command exists.
    struct RunXcodeTargeted {
        static constexpr std::string_view caseName = "runXcodeTargeted";
        tarnwick::XcodeRunRequest request;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.request);
        }
    };

    struct RequestTiles {
        static constexpr std::string_view caseName = "requestTiles";
        template <class S, class V> static void jsonFields(S&, V&) {}
    };

    struct RunTile {
        static constexpr std::string_view caseName = "runTile";
        std::string id;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
        }
    };

    // The requestID comes back in CommunicationTestResult, which does not repeat the kind; a
    // sender that needs the kind later has to remember it under that ID.
    struct TestCommunication {
        static constexpr std::string_view caseName = "testCommunication";
        tarnwick::CommunicationTestKind kind {};
        tarnwick::Uuid requestID;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("kind", s.kind);
            f("requestID", s.requestID);
        }
    };

    struct ArchiveUpload {
        static constexpr std::string_view caseName = "archiveUpload";
        template <class S, class V> static void jsonFields(S&, V&) {}
    };

    // Has a token but nothing that says which build it belongs to; ActivityPushTokenV2 adds that.
    // The optional lets a message state that there is no token.
    struct ActivityPushToken {
        static constexpr std::string_view caseName = "activityPushToken";
        std::optional<std::string> token;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.token);
        }
    };

    // Has the same payload shape as ActivityPushToken, {"_0":…}, so the case name is the only
    // thing that tells the two tokens apart.
    struct PushToStartToken {
        static constexpr std::string_view caseName = "pushToStartToken";
        std::optional<std::string> token;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.token);
        }
    };

    struct AppPhase {
        static constexpr std::string_view caseName = "appPhase";
        bool active { false };
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("active", s.active);
        }
    };

    struct PhoneBattery {
        static constexpr std::string_view caseName = "phoneBattery";
        tarnwick::PhoneBatteryPayload battery;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.battery);
        }
    };

    // Carries the header of a transfer, while ShareChunk carries a piece of it and ShareEnd only
    // an ID. They are separate messages, so a receiver has to keep its own state between them.
    struct ShareBegin {
        static constexpr std::string_view caseName = "shareBegin";
        tarnwick::ShareTransferHeader header;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.header);
        }
    };

    // The qualifier on the member is required: inside this struct a plain ShareChunk means the
    // struct itself, which is still incomplete at that point and cannot be its own member.
    struct ShareChunk {
        static constexpr std::string_view caseName = "shareChunk";
        tarnwick::ShareChunk chunk;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.chunk);
        }
    };

    struct ShareEnd {
        static constexpr std::string_view caseName = "shareEnd";
        tarnwick::Uuid id;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
        }
    };

    // Both distances are floating point and may be negative or fractional: 1.5 and -2.5 go out
    // under "dx" and "dy". An infinity or a NaN in either has no JSON form and makes encoded()
    // fail.
    struct PointerMove {
        static constexpr std::string_view caseName = "pointerMove";
        double dx { 0 };
        double dy { 0 };
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("dx", s.dx);
            f("dy", s.dy);
        }
    };

    // Mixes an unlabelled and a labelled field, so the payload has the shape
    // {"_0":…,"isDown":true}. One message describes one state of the button; a press and its
    // release therefore take two.
    struct PointerButton {
        static constexpr std::string_view caseName = "pointerButton";
        tarnwick::PointerButton button {};
        bool isDown { false };
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.button);
            f("isDown", s.isDown);
        }
    };

    // The member type must stay qualified, since a plain PointerButton would find the neighbouring
    // case struct instead of the button type. The count travels in the message, so a double click
    // can be sent as one command with count 2.
    struct PointerClick {
        static constexpr std::string_view caseName = "pointerClick";
        tarnwick::PointerButton button {};
        std::int64_t count { 0 };
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.button);
            f("count", s.count);
        }
    };

    // Has the same two fields as PointerMove but is a type of its own, because the variant and the
    // JSON key both need to distinguish them. The rule about finite numbers applies here too.
    struct Scroll {
        static constexpr std::string_view caseName = "scroll";
        double dx { 0 };
        double dy { 0 };
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("dx", s.dx);
            f("dy", s.dy);
        }
    };

    // Carries a run of text as it stands, whereas KeyPress carries a structured RemoteKeyPress.
    struct KeyText {
        static constexpr std::string_view caseName = "keyText";
        std::string text;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.text);
        }
    };

    struct KeyPress {
        static constexpr std::string_view caseName = "keyPress";
        tarnwick::RemoteKeyPress press;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.press);
        }
    };

    struct RequestRemoteInputStatus {
        static constexpr std::string_view caseName = "requestRemoteInputStatus";
        template <class S, class V> static void jsonFields(S&, V&) {}
    };

    struct LockMac {
        static constexpr std::string_view caseName = "lockMac";
        template <class S, class V> static void jsonFields(S&, V&) {}
    };

    // subscribe starts as false, so a request built with defaults does not ask for a subscription.
    struct RequestClipboardHistory {
        static constexpr std::string_view caseName = "requestClipboardHistory";
        bool subscribe { false };
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("subscribe", s.subscribe);
        }
    };

    // The ID is a string here and in the other clipboard requests, while the transfer cases use a
    // Uuid; the two kinds of ID are not interchangeable.
    struct RequestClipboardItem {
        static constexpr std::string_view caseName = "requestClipboardItem";
        std::string id;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
        }
    };

    struct CancelClipboardFiles {
        static constexpr std::string_view caseName = "cancelClipboardFiles";
        std::string id;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
        }
    };

    struct RecopyClipboardItem {
        static constexpr std::string_view caseName = "recopyClipboardItem";
        std::string id;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
        }
    };

    // The id is a Uuid like the one in ShareEnd, which lets a sender tie the outcome to a
    // transfer. An error is optional, so a result can be reported without any error text.
    struct ShareResult {
        static constexpr std::string_view caseName = "shareResult";
        tarnwick::Uuid id;
        std::optional<std::string> error;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
            f("error", s.error);
        }
    };

    // The case and its payload type share a name, so the qualifier keeps the member from referring
    // to the enclosing struct.
    struct RemoteInputStatus {
        static constexpr std::string_view caseName = "remoteInputStatus";
        tarnwick::RemoteInputStatus status;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.status);
        }
    };

    struct ClipboardHistory {
        static constexpr std::string_view caseName = "clipboardHistory";
        tarnwick::RemoteClipboardHistory history;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.history);
        }
    };

    struct ClipboardItem {
        static constexpr std::string_view caseName = "clipboardItem";
        tarnwick::RemoteClipboardContent content;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.content);
        }
    };

    struct ClipboardFilesBegin {
        static constexpr std::string_view caseName = "clipboardFilesBegin";
        tarnwick::RemoteClipboardFiles files;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.files);
        }
    };

    // Reuses the payload type of the ShareChunk case. The payloads look alike on the wire, so a
    // receiver must go by the key, "clipboardFilesChunk" or "shareChunk", to know which transfer a
    // piece belongs to.
    struct ClipboardFilesChunk {
        static constexpr std::string_view caseName = "clipboardFilesChunk";
        tarnwick::ShareChunk chunk;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.chunk);
        }
    };

    struct ClipboardFilesEnd {
        static constexpr std::string_view caseName = "clipboardFilesEnd";
        tarnwick::Uuid id;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("id", s.id);
        }
    };

    // The payload is the type that CompanionXcodeCatalog::updated folds into a catalog, so a
    // receiver can pass it on without converting it.
    struct XcodeContext {
        static constexpr std::string_view caseName = "xcodeContext";
        tarnwick::XcodeContextPayload context;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.context);
        }
    };

    struct OpenXcodeProjectResult {
        static constexpr std::string_view caseName = "openXcodeProjectResult";
        tarnwick::Uuid requestID;
        std::optional<std::string> error;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("requestID", s.requestID);
            f("error", s.error);
        }
    };

    // Without the qualifier the member would name this struct itself, as with ShareChunk.
    struct BuildStatus {
        static constexpr std::string_view caseName = "buildStatus";
        tarnwick::BuildStatus status;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.status);
        }
    };

    struct BuildActivityV2 {
        static constexpr std::string_view caseName = "buildActivityV2";
        tarnwick::BuildActivityState state;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.state);
        }
    };

    // A case of its own beside ActivityPushToken, with labelled fields instead of "_0", so the two
    // payloads cannot be read as one another. buildID and token are independently optional, which
    // leaves four combinations a receiver has to handle.
    struct ActivityPushTokenV2 {
        static constexpr std::string_view caseName = "activityPushTokenV2";
        std::optional<std::string> buildID;
        std::optional<std::string> token;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("buildID", s.buildID);
            f("token", s.token);
        }
    };

    // Sends a whole list in one message. An empty list is a valid payload and differs from
    // receiving no message at all.
    struct Tiles {
        static constexpr std::string_view caseName = "tiles";
        std::vector<tarnwick::RemoteTile> tiles;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.tiles);
        }
    };

    struct CommunicationTestResult {
        static constexpr std::string_view caseName = "communicationTestResult";
        tarnwick::Uuid requestID;
        std::optional<std::string> error;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("requestID", s.requestID);
            f("error", s.error);
        }
    };

    struct SystemStats {
        static constexpr std::string_view caseName = "systemStats";
        tarnwick::SystemStatsPayload stats;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("_0", s.stats);
        }
    };

    // The address is held as plain text and is not checked here.
    // IslandCompanionStore::setRelayBaseURL takes a parsed Url, so parsing has to happen between
    // receiving this message and storing the address.
    struct RelayConfig {
        static constexpr std::string_view caseName = "relayConfig";
        std::optional<std::string> baseURL;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("baseURL", s.baseURL);
        }
    };

    // Adds the admission token to what RelayConfig carries, under its own key so that both forms
    // can be decoded. The token is unchecked at this point;
    // IslandCompanionStore::setRelayAdmissionToken normalises it and removes the stored one if
    // nothing valid is left.
    struct RelayConfigV2 {
        static constexpr std::string_view caseName = "relayConfigV2";
        std::optional<std::string> baseURL;
        std::optional<std::string> admissionToken;
        template <class S, class V> static void jsonFields(S& s, V& f) {
            f("baseURL", s.baseURL);
            f("admissionToken", s.admissionToken);
        }
    };

    using Value = std::variant<
        Authenticate,
        AuthResult,
        RequestXcodeContext,
        OpenXcodeProject,
        SetXcodeWorkspace,
        SetXcodeScheme,
        SetXcodeRunDestination,
        RunXcode,
        RunXcodeTargeted,
        RequestTiles,
        RunTile,
        TestCommunication,
        ArchiveUpload,
        ActivityPushToken,
        PushToStartToken,
        AppPhase,
        PhoneBattery,
        ShareBegin,
        ShareChunk,
        ShareEnd,
        PointerMove,
        PointerButton,
        PointerClick,
        Scroll,
        KeyText,
        KeyPress,
        RequestRemoteInputStatus,
        LockMac,
        RequestClipboardHistory,
        RequestClipboardItem,
        CancelClipboardFiles,
        RecopyClipboardItem,
        ShareResult,
        RemoteInputStatus,
        ClipboardHistory,
        ClipboardItem,
        ClipboardFilesBegin,
        ClipboardFilesChunk,
        ClipboardFilesEnd,
        XcodeContext,
        OpenXcodeProjectResult,
        BuildStatus,
        BuildActivityV2,
        ActivityPushTokenV2,
        Tiles,
        CommunicationTestResult,
        SystemStats,
        RelayConfig,
        RelayConfigV2>;

    // Only alternatives listed in Value can be held or sent. A new kind of message therefore needs
    // its struct, with caseName and jsonFields, and also an entry in that list.
    Value value;

    // Deliberately implicit, so a case struct can be given wherever a command is expected. A type
    // that cannot initialise Value drops out of overload resolution instead of failing inside the
    // constructor. Value itself also qualifies as Case. Since this constructor is declared, there
    // is no default one, and a command cannot be made without choosing a case.
    template <class Case, class = std::enable_if_t<std::is_constructible_v<Value, Case>>>
    IslandCommand(Case c) : value(std::move(c)) {}

    // Returns null when another case is held: on a command made from LockMac, as<Scroll>() gives
    // null. The pointer refers into this command, so it must not outlive it or be used after value
    // is reassigned. Asking for a type that is not an alternative does not compile.
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    // Derived from the variant on each call rather than from a stored name, so it follows value
    // when that is reassigned.
    std::string_view caseName() const { return jsonCaseName(value); }

    // The UTF-8 JSON document; fails only for a value with no JSON form (a number that is not finite).
    Result<std::string> encoded() const;
    // One JSON document; unknown members beside the one known case are ignored.
    static Result<IslandCommand, DecodingError> decode(std::string_view document);
    // Takes the length from the buffer, so the bytes need no terminating zero.
    static Result<IslandCommand, DecodingError> decode(const Bytes& document);
};

}
