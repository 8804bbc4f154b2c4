// DdcMonitors on libddcutil in its module beside the executable, and the symbol makeLibDdcMonitors looks up.
#include "Platform/Desktop/DdcMonitors.hpp"

#include <ddcutil_c_api.h>

#include <algorithm>
#include <map>

namespace tarnwick::platform::desktop {

namespace {

// A display handle open for one transaction; the library refuses a second open of the same monitor.
class OpenDisplay {
public:
    explicit OpenDisplay(DDCA_Display_Ref ref) {
        if (!ref || ddca_open_display2(ref, true, &m_handle) != 0) m_handle = nullptr;
    }
    ~OpenDisplay() {
        if (m_handle) ddca_close_display(m_handle);
    }
    OpenDisplay(const OpenDisplay&) = delete;
    OpenDisplay& operator=(const OpenDisplay&) = delete;
    DDCA_Display_Handle get() const { return m_handle; }

private:
    DDCA_Display_Handle m_handle { nullptr };
};

class LibDdcMonitors final : public DdcMonitors {
public:
    std::vector<Monitor> detect() override {
        // A second detection rescans the buses; the references from the first are then void.
        if (m_detected) ddca_redetect_displays();
        m_detected = true;
        m_refs.clear();
        DDCA_Display_Info_List* list = nullptr;
        // Monitors that do not answer DDC/CI, or whose bus this user may not open, are left out here.
        if (ddca_get_display_info_list2(false, &list) != 0 || !list) return {};
        std::vector<Monitor> monitors;
        for (int i = 0; i < list->ct; ++i) {
            const auto& info = list->info[i];
            Monitor m;
            m.handle = m_nextHandle++;
            m.edid.assign(std::begin(info.edid_bytes), std::end(info.edid_bytes));
            m_refs[m.handle] = info.dref;
            monitors.push_back(std::move(m));
        }
        ddca_free_display_info_list(list);
        return monitors;
    }

    std::optional<Value> brightness(int handle) override {
        const OpenDisplay display(ref(handle));
        if (!display.get()) return std::nullopt;
        DDCA_Non_Table_Vcp_Value value {};
        if (ddca_get_non_table_vcp_value(display.get(), DDCA_Vcp_Feature_Code(brightnessFeature), &value) != 0)
            return std::nullopt;
        return Value { (value.sh << 8) | value.sl, (value.mh << 8) | value.ml };
    }

    bool setBrightness(int handle, int value) override {
        const OpenDisplay display(ref(handle));
        if (!display.get()) return false;
        value = std::clamp(value, 0, 0xffff);
        return ddca_set_non_table_vcp_value(display.get(), DDCA_Vcp_Feature_Code(brightnessFeature),
                                            std::uint8_t(value >> 8), std::uint8_t(value & 0xff)) == 0;
    }

private:
    DDCA_Display_Ref ref(int handle) const {
        const auto it = m_refs.find(handle);
        return it == m_refs.end() ? nullptr : it->second;
    }
    // The library keeps its display references until the next detection; a handle is never given twice, so
    // one from before a detection reaches no monitor rather than another one.
    std::map<int, DDCA_Display_Ref> m_refs;
    int m_nextHandle { 0 };
    bool m_detected { false };
};

}
}

extern "C" __attribute__((visibility("default"))) void
tarnwickMakeDdcMonitors(std::shared_ptr<tarnwick::platform::desktop::DdcMonitors>* monitors) {
    *monitors = std::make_shared<tarnwick::platform::desktop::LibDdcMonitors>();
}
