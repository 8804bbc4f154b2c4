#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/JsonEnum.hpp"

namespace tarnwick {

// The records the application and the Home helper exchange, one JSON object a line. Reading is strict: a
// wrong type, a missing required key, a text date or an unlisted enumeration text anywhere makes the whole
// line undecodable. Writing leaves absent optionals out and keeps the fields' declared order.

struct HomeAccessorySnapshot {
    enum class Kind { light, powerSwitch, outlet, fan, lock, garageDoor, thermostat, tv };
    enum class ClimateMode { off, heat, cool, automatic };

    std::string id;
    std::string name;
    std::optional<std::string> room;
    Kind kind { Kind::light };
    bool isReachable { false };
    std::optional<bool> isOn;
    std::optional<std::int64_t> brightness;
    std::optional<bool> isLocked;
    std::optional<bool> isOpen;
    std::optional<double> currentTemperatureC;
    std::optional<double> targetTemperatureC;
    std::optional<ClimateMode> currentMode;
    std::optional<ClimateMode> targetMode;
    std::optional<std::int64_t> memberCount;

    bool operator==(const HomeAccessorySnapshot&) const = default;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("id", self.id);
        field("name", self.name);
        field("room", self.room);
        field("kind", self.kind);
        field("isReachable", self.isReachable);
        field("isOn", self.isOn);
        field("brightness", self.brightness);
        field("isLocked", self.isLocked);
        field("isOpen", self.isOpen);
        field("currentTemperatureC", self.currentTemperatureC);
        field("targetTemperatureC", self.targetTemperatureC);
        field("currentMode", self.currentMode);
        field("targetMode", self.targetMode);
        field("memberCount", self.memberCount);
    }
};

struct HomeSceneSnapshot {
    enum class SceneType { custom, homeArrival, homeDeparture, sleep, wakeUp };

    std::string id;
    std::string name;
    std::optional<SceneType> type;

    bool operator==(const HomeSceneSnapshot&) const = default;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("id", self.id);
        field("name", self.name);
        field("type", self.type);
    }
};

struct HomeSnapshot {
    // Empty: the helper has no home to report.
    std::string homeName;
    std::vector<HomeAccessorySnapshot> accessories;
    std::vector<HomeSceneSnapshot> scenes;
    Date capturedAt;

    bool operator==(const HomeSnapshot&) const = default;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("homeName", self.homeName);
        field("accessories", self.accessories);
        field("scenes", self.scenes);
        field("capturedAt", self.capturedAt);
    }
};

struct HomeBridgeMessage {
    enum class Kind { hello, status, snapshot, result };
    enum class Access { undetermined, authorized, restricted };

    Kind kind { Kind::hello };
    std::optional<std::string> token;
    std::optional<Access> access;
    std::optional<HomeSnapshot> snapshot;
    std::optional<std::string> error;

    bool operator==(const HomeBridgeMessage&) const = default;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("kind", self.kind);
        field("token", self.token);
        field("access", self.access);
        field("snapshot", self.snapshot);
        field("error", self.error);
    }
};

struct HomeBridgeCommand {
    enum class Op { toggle, setTarget, setMode, setBrightness, runScene, refresh, quit };

    Op op { Op::refresh };
    std::optional<std::string> id;
    std::optional<double> celsius;
    std::optional<HomeAccessorySnapshot::ClimateMode> mode;
    std::optional<std::int64_t> brightness;

    bool operator==(const HomeBridgeCommand&) const = default;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("op", self.op);
        field("id", self.id);
        field("celsius", self.celsius);
        field("mode", self.mode);
        field("brightness", self.brightness);
    }
};

// The rendezvous file's content: where the application listens and the token the helper's hello carries.
struct HomeBridgeRendezvous {
    std::uint16_t port { 0 };
    std::string token;
    std::int32_t pid { 0 };

    bool operator==(const HomeBridgeRendezvous&) const = default;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("port", self.port);
        field("token", self.token);
        field("pid", self.pid);
    }
};

template <> struct RawCases<HomeAccessorySnapshot::Kind> {
    using K = HomeAccessorySnapshot::Kind;
    static constexpr std::string_view typeName = "HomeAccessorySnapshot.Kind";
    static constexpr std::array values {
        std::pair { K::light, std::string_view("light") },
        std::pair { K::powerSwitch, std::string_view("powerSwitch") },
        std::pair { K::outlet, std::string_view("outlet") },
        std::pair { K::fan, std::string_view("fan") },
        std::pair { K::lock, std::string_view("lock") },
        std::pair { K::garageDoor, std::string_view("garageDoor") },
        std::pair { K::thermostat, std::string_view("thermostat") },
        std::pair { K::tv, std::string_view("tv") },
    };
};

template <> struct RawCases<HomeAccessorySnapshot::ClimateMode> {
    using M = HomeAccessorySnapshot::ClimateMode;
    static constexpr std::string_view typeName = "HomeAccessorySnapshot.ClimateMode";
    static constexpr std::array values {
        std::pair { M::off, std::string_view("off") },
        std::pair { M::heat, std::string_view("heat") },
        std::pair { M::cool, std::string_view("cool") },
        std::pair { M::automatic, std::string_view("auto") },
    };
};

template <> struct RawCases<HomeSceneSnapshot::SceneType> {
    using S = HomeSceneSnapshot::SceneType;
    static constexpr std::string_view typeName = "HomeSceneSnapshot.SceneType";
    static constexpr std::array values {
        std::pair { S::custom, std::string_view("custom") },
        std::pair { S::homeArrival, std::string_view("homeArrival") },
        std::pair { S::homeDeparture, std::string_view("homeDeparture") },
        std::pair { S::sleep, std::string_view("sleep") },
        std::pair { S::wakeUp, std::string_view("wakeUp") },
    };
};

template <> struct RawCases<HomeBridgeMessage::Kind> {
    using K = HomeBridgeMessage::Kind;
    static constexpr std::string_view typeName = "HomeBridgeMessage.Kind";
    static constexpr std::array values {
        std::pair { K::hello, std::string_view("hello") },
        std::pair { K::status, std::string_view("status") },
        std::pair { K::snapshot, std::string_view("snapshot") },
        std::pair { K::result, std::string_view("result") },
    };
};

template <> struct RawCases<HomeBridgeMessage::Access> {
    using A = HomeBridgeMessage::Access;
    static constexpr std::string_view typeName = "HomeBridgeMessage.Access";
    static constexpr std::array values {
        std::pair { A::undetermined, std::string_view("undetermined") },
        std::pair { A::authorized, std::string_view("authorized") },
        std::pair { A::restricted, std::string_view("restricted") },
    };
};

template <> struct RawCases<HomeBridgeCommand::Op> {
    using O = HomeBridgeCommand::Op;
    static constexpr std::string_view typeName = "HomeBridgeCommand.Op";
    static constexpr std::array values {
        std::pair { O::toggle, std::string_view("toggle") },
        std::pair { O::setTarget, std::string_view("setTarget") },
        std::pair { O::setMode, std::string_view("setMode") },
        std::pair { O::setBrightness, std::string_view("setBrightness") },
        std::pair { O::runScene, std::string_view("runScene") },
        std::pair { O::refresh, std::string_view("refresh") },
        std::pair { O::quit, std::string_view("quit") },
    };
};

namespace homebridge {

// One line's JSON, or none when it does not decode (the line is then dropped).
std::optional<HomeBridgeMessage> decodeMessage(std::string_view line);
std::optional<HomeBridgeCommand> decodeCommand(std::string_view line);
std::optional<HomeBridgeRendezvous> decodeRendezvous(std::string_view text);
// The compact JSON object, or none when it cannot be encoded (a non-finite number). No line break.
std::optional<std::string> encode(const HomeBridgeMessage& message);
std::optional<std::string> encode(const HomeBridgeCommand& command);
std::optional<std::string> encode(const HomeBridgeRendezvous& rendezvous);

// Whether two texts are equal, in a time that depends on their lengths only.
bool constantTimeEqual(std::string_view a, std::string_view b);

// The receiver's buffer: complete lines are cut from its front; bytes after the last line break wait for
// more. Lines come out one at a time, so the caller can apply a different size limit to each.
class LineBuffer {
public:
    void append(std::string_view bytes) { m_bytes.append(bytes); }
    // The next complete line without its line break; none while no line break is buffered.
    std::optional<std::string> nextLine();
    // Bytes not yet cut: the unfinished line and any lines not yet taken.
    std::size_t pendingSize() const { return m_bytes.size() - m_start; }
    void clear();

private:
    std::string m_bytes;
    std::size_t m_start { 0 };    // the first byte not yet cut
    std::size_t m_scanned { 0 };  // bytes from m_start known to hold no line break
};

}

}
