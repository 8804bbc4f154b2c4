#include "Tarnwick/Shell/AppUpdater.hpp"

#include "Platform/Services.hpp"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION ""
#endif
#ifndef TARNWICK_UPDATE_FEED_URL
#define TARNWICK_UPDATE_FEED_URL ""
#endif
#ifndef TARNWICK_UPDATE_PUBLIC_ED_KEY
#define TARNWICK_UPDATE_PUBLIC_ED_KEY ""
#endif

namespace tarnwick {

namespace {
const std::string* stringValue(const AppUpdater::InfoDictionary& info, const char* key) {
    if (!info) return nullptr;
    const auto it = info->find(key);
    if (it == info->end()) return nullptr;
    return it->second.string();
}
}

AppUpdater& AppUpdater::shared() {
    static auto* updater = new std::shared_ptr<AppUpdater>(std::make_shared<AppUpdater>());
    return **updater;
}

AppUpdater::InfoDictionary AppUpdater::bundleInfo() {
    PlistValue::Dictionary info;
    // Empty values are left out: a development build names no feed and is not configured.
    const std::pair<const char*, const char*> keys[] = { { shortVersionKey, TARNWICK_VERSION },
                                                         { feedURLKey, TARNWICK_UPDATE_FEED_URL },
                                                         { publicEDKeyKey, TARNWICK_UPDATE_PUBLIC_ED_KEY } };
    for (const auto& [key, value] : keys)
        if (*value) info.emplace(key, std::string(value));
    return info;
}

bool AppUpdater::isConfigured(const InfoDictionary& info) {
    const auto* feed = stringValue(info, feedURLKey);
    const auto* key = stringValue(info, publicEDKeyKey);
    return feed && feed->starts_with("https://") && key && !key->empty();
}

std::string AppUpdater::currentVersion(const InfoDictionary& info) {
    const auto* version = stringValue(info, shortVersionKey);
    return version ? *version : "?";
}

void AppUpdater::createControllerIfConfigured(const InfoDictionary& info) {
    if (controller || !isConfigured(info)) return;
    auto updates = platform::Services::current().softwareUpdates;
    if (!updates) return;
    platform::UpdaterConfiguration configuration { *stringValue(info, feedURLKey), *stringValue(info, publicEDKeyKey),
                                                   currentVersion(info) };
    controller = updates->makeStandardController(configuration, weak_from_this());
}

SettingsUpdates::State AppUpdater::updatesState() const {
    using K = SettingsUpdates::Kind;
    switch (status->kind) {
    case Status::Kind::idle: return { K::idle, {} };
    case Status::Kind::checking: return { K::checking, {} };
    case Status::Kind::upToDate: return { K::upToDate, {} };
    case Status::Kind::available: return { K::available, status->version };
    case Status::Kind::failed: return { K::failed, {} };
    }
    return {};
}

void AppUpdater::checkForUpdates() {
    if (!controller) return;
    const auto updater = controller->updater();
    if (!updater) return;
    if (status.get().kind == Status::Kind::checking) return;
    if (!updater->canCheckForUpdates()) return;
    status = Status::checking();
    updater->checkForUpdateInformation();
    std::weak_ptr<AppUpdater> weak = weak_from_this();
    m_limit = MainQueue::shared().after(checkLimit, [weak] {
        auto self = weak.lock();
        if (self && self->status.get().kind == Status::Kind::checking) self->status = Status::failed();
    });
}

void AppUpdater::didFindValidUpdate(const platform::UpdateItem& item) { status = Status::available(item.displayVersion); }

void AppUpdater::updaterDidNotFindUpdate() { status = Status::upToDate(); }

void AppUpdater::didFinishUpdateCycle(platform::UpdateCheck, const std::optional<Error>&) {
    if (status.get().kind == Status::Kind::checking) status = Status::failed();
}

}
