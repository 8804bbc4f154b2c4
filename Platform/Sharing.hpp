#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {

class Panel;

// One way of sharing the picker's items that the user chose; it reports once how the sharing ended.
class SharingService {
public:
    virtual ~SharingService() = default;
    virtual std::string title() const = 0;
    std::function<void()> didShareItems;
    // The sentence saying why the items were not shared.
    std::function<void(std::string error)> didFailToShareItems;
};

// The picker of sharing services for some items, shown beside a place in a panel.
class SharingServicePicker {
public:
    virtual ~SharingServicePicker() = default;
    // Called once when the picker closes: with the chosen service, or null when none was chosen.
    std::function<void(std::shared_ptr<SharingService>)> didChooseService;
    // The rectangle is in the panel's content coordinates; `preferredEdge` 1 is its lower edge.
    virtual void show(const Rect& relativeTo, const std::shared_ptr<Panel>& panel, int preferredEdge) = 0;
    // Closes it without a choice, reporting none.
    virtual void close() = 0;
};

class Sharing {
public:
    virtual ~Sharing() = default;
    // The process's sharing, installed by the backend (Linux has no picker: UnavailableSharing); null
    // when none is.
    static std::shared_ptr<Sharing>& installed();
    // One item per file, in order.
    virtual std::shared_ptr<SharingServicePicker> makePicker(std::vector<std::filesystem::path> items) = 0;
};

}
