/*
 * Puts off loading the DDC library until a detection sees a device node it could use, then passes
 * each call on to the object the module made. Until then, or after a failed load, detection gives
 * an empty list, reads give nothing and writes give false.
 */
#include "Platform/Desktop/DdcMonitors.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

namespace {

// The library's monitors, loaded on the first detection that finds a bus.
class DdcMonitorsOnFirstUse final : public DdcMonitors {
public:
    DdcMonitorsOnFirstUse(std::filesystem::path module, std::filesystem::path devices)
        : m_module(std::move(module)), m_devices(std::move(devices)) {}

    std::vector<Monitor> detect() override {
        // Before the load, each call looks at the devices again, so a bus that appears later is
        // still found. A failed load is final for this object: no second try, one log entry.
        if (!m_monitors && (m_failed || !ddcBusesPresent(m_devices))) return {};
        if (!m_monitors) load();
        return m_monitors ? m_monitors->detect() : std::vector<Monitor> {};
    }
    // A handle comes from a detection, which loaded the library.
    std::optional<Value> brightness(int handle) override {
        return m_monitors ? m_monitors->brightness(handle) : std::nullopt;
    }
    bool setBrightness(int handle, int value) override {
        return m_monitors && m_monitors->setBrightness(handle, value);
    }

private:
    void load() {
        auto entry = moduleEntry("tarnwick-ddc.so", "tarnwickMakeDdcMonitors", m_module);
        if (!entry) {
            static const Logger log("Tarnwick", "Brightness");
            log.error("{}", entry.error().message);
            m_failed = true;
            return;
        }
        // The cast must match the signature of the module's `tarnwickMakeDdcMonitors`, which fills
        // `m_monitors` through the pointer.
        reinterpret_cast<void (*)(std::shared_ptr<DdcMonitors>*)>(*entry)(&m_monitors);
    }

    const std::filesystem::path m_module;
    const std::filesystem::path m_devices;
    // Calls come one at a time (above), so these need no lock.
    std::shared_ptr<DdcMonitors> m_monitors;
    bool m_failed { false };
};

}

bool ddcBusesPresent(const std::filesystem::path& devices) {
    const auto anyNamed = [](const std::filesystem::path& folder, std::string_view prefix) {
        std::error_code ec;
        // With `ec` nothing is thrown for a folder that is absent or unreadable: the loop ends and
        // the answer is false.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with(prefix)) return true;
        return false;
    };
    return anyNamed(devices, "i2c-") || anyNamed(devices / "usb", "hiddev") || anyNamed(devices, "hiddev");
}

std::shared_ptr<DdcMonitors> makeLibDdcMonitors(std::filesystem::path module, std::filesystem::path devices) {
    return std::make_shared<DdcMonitorsOnFirstUse>(std::move(module), std::move(devices));
}

}
