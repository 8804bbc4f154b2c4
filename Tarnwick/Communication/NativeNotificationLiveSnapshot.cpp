#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerAXDriver.hpp"

namespace tarnwick::NativeNotificationBannerAXDriver {

namespace {

using LiveStage = NativeNotificationAXSnapshotFailure::Stage;

bool liveCancelled(const NativeNotificationBannerAXEnvironment& env) { return env.isCancelled && env.isCancelled(); }
bool livePast(const NativeNotificationBannerAXEnvironment& env, Date deadline) { return !(deadline > env.now()); }

}

LiveContentResult readLiveContent(const NativeNotificationBannerAXEnvironment& env, const Element& banner, Date deadline,
                                  int windows) {
    int visited = 0;
    int depth = 0;
    auto fail = [&](LiveStage stage, std::optional<std::int32_t> error = std::nullopt) -> LiveContentResult {
        return NativeNotificationAXSnapshotFailure { stage, error, visited, depth, windows };
    };
    const auto description = copyString(env, "AXDescription", banner, std::nullopt);
    if (description.failed) return fail(LiveStage::bannerLabel, description.error);

    NativeNotificationLiveBanner texts { description.text, {}, {} };
    std::vector<std::pair<Element, int>> stack { { banner, 0 } };
    while (!stack.empty()) {
        auto [element, elementDepth] = std::move(stack.back());
        stack.pop_back();
        depth = elementDepth;
        if (liveCancelled(env)) return fail(LiveStage::cancelled);
        if (livePast(env, deadline)) return fail(LiveStage::deadline);
        if (visited >= contentNodeLimit) return fail(LiveStage::nodeLimit);
        const auto role = copyString(env, "AXRole", element, std::nullopt);
        if (role.failed) return fail(LiveStage::bannerRole, role.error);
        ++visited;
        if (role.text == "AXButton" || role.text == "AXMenuButton") continue;
        if (role.text == "AXStaticText") {
            const auto value = copyString(env, "AXValue", element, std::nullopt);
            if (value.failed) return fail(LiveStage::bannerText, value.error);
            const auto title = copyString(env, "AXTitle", element, std::nullopt);
            if (title.failed) return fail(LiveStage::bannerText, title.error);
            const std::string& line = value.text.empty() ? title.text : value.text;
            if (text::graphemeCount(line) > textLimit) return fail(LiveStage::bannerContent);
            if (!line.empty()) texts.staticTexts.push_back(line);
        } else if (role.text == "AXImage") {
            for (const char* attribute : { "AXTitle", "AXDescription" }) {
                env.accessibility.setMessagingTimeout(element, callTimeout);
                const auto label = copyString(env, attribute, element, std::nullopt);
                if (label.failed) return fail(LiveStage::bannerLabel, label.error);
                if (!label.text.empty() && text::graphemeCount(label.text) <= liveLabelLimit) {
                    texts.applicationLabels.push_back(label.text);
                    break;
                }
            }
        }
        const auto children = copyElements(env, "AXChildren", element, true, std::nullopt);
        if (!children.elements) return fail(LiveStage::bannerChildren, children.error);
        if (children.elements->empty()) continue;
        if (elementDepth > depthLimit) return fail(LiveStage::depthLimit);
        for (auto it = children.elements->rbegin(); it != children.elements->rend(); ++it)
            stack.emplace_back(*it, elementDepth + 1);
    }
    if (texts.staticTexts.empty()) return fail(LiveStage::bannerContent);
    return texts;
}

NativeNotificationLiveSnapshot liveSnapshot(const NativeNotificationBannerAXEnvironment& env, std::int32_t processIdentifier) {
    using Snapshot = NativeNotificationLiveSnapshot;
    const Date deadline = env.now().addingTimeInterval(liveSnapshotDeadline);
    int visited = 0;
    int depth = 0;
    std::optional<int> windowCount;
    auto fail = [&](LiveStage stage, std::optional<std::int32_t> error = std::nullopt) {
        return Snapshot::failed({ stage, error, visited, depth, windowCount });
    };
    const auto application = env.accessibility.applicationElement(processIdentifier);
    if (application) env.accessibility.setMessagingTimeout(application, callTimeout);
    if (liveCancelled(env)) return fail(LiveStage::cancelled);
    if (!application) return fail(LiveStage::windows);
    const auto windows = copyElements(env, "AXWindows", application, false, std::nullopt);
    if (!windows.elements) return fail(LiveStage::windows, windows.error);
    windowCount = static_cast<int>(windows.elements->size());
    if (windows.elements->empty()) return Snapshot::complete(std::nullopt);

    struct Candidate {
        Element element;
        Rect frame;
        NativeNotificationLiveBanner texts;
    };
    std::optional<Candidate> candidate;
    std::optional<std::vector<Rect>> frames;
    std::vector<std::pair<Element, int>> stack;
    for (auto it = windows.elements->rbegin(); it != windows.elements->rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [element, elementDepth] = std::move(stack.back());
        stack.pop_back();
        depth = elementDepth;
        if (liveCancelled(env)) return fail(LiveStage::cancelled);
        if (livePast(env, deadline)) return fail(LiveStage::deadline);
        if (visited >= nodeLimit) return fail(LiveStage::nodeLimit);
        ++visited;
        const auto subrole = copyString(env, "AXSubrole", element, std::nullopt);
        if (subrole.failed) return fail(LiveStage::subrole, subrole.error);

        if (subrole.text == "AXNotificationCenterBanner" || subrole.text == "AXNotificationCenterAlert") {
            const auto hidden = copyBool(env, "AXHidden", element, std::nullopt);
            if (hidden.failed) return fail(LiveStage::hidden, hidden.error);
            if (hidden.value == true) continue;
            std::optional<std::int32_t> frameError;
            const auto frame = validFrame(env, element, frameError, std::nullopt);
            if (!frame) return fail(LiveStage::bannerFrame, frameError);
            if (!frames) frames = windowFrames(env, processIdentifier);
            if (!frames) return fail(LiveStage::windowBounds);
            if (!isVisible(*frame, *frames)) continue;
            if (subrole.text != "AXNotificationCenterBanner") return fail(LiveStage::protectedSurface);
            auto content = readLiveContent(env, element, deadline, *windowCount);
            if (auto* failure = std::get_if<NativeNotificationAXSnapshotFailure>(&content)) return Snapshot::failed(*failure);
            auto& texts = std::get<NativeNotificationLiveBanner>(content);
            std::vector<std::string> all { texts.rootDescription };
            all.insert(all.end(), texts.applicationLabels.begin(), texts.applicationLabels.end());
            all.insert(all.end(), texts.staticTexts.begin(), texts.staticTexts.end());
            if (isProtectedSurface(all)) return fail(LiveStage::protectedSurface);
            if (!candidate) {
                candidate = Candidate { element, *frame, std::move(texts) };
            } else if (!(framesMatch(candidate->frame, *frame) && candidate->texts == texts)) {
                return fail(LiveStage::ambiguousBanners);
            }
            continue;
        }
        const auto children = copyElements(env, "AXChildren", element, true, std::nullopt);
        if (!children.elements) return fail(LiveStage::children, children.error);
        if (elementDepth > depthLimit) {
            if (!children.elements->empty()) return fail(LiveStage::depthLimit);
            continue;
        }
        for (auto it = children.elements->rbegin(); it != children.elements->rend(); ++it)
            stack.emplace_back(*it, elementDepth + 1);
    }
    if (!candidate) return Snapshot::complete(std::nullopt);

    // The chosen banner once more: it must still be there, unchanged.
    if (liveCancelled(env)) return fail(LiveStage::cancelled);
    if (livePast(env, deadline)) return fail(LiveStage::deadline);
    std::optional<std::int32_t> frameError;
    const auto frame = validFrame(env, candidate->element, frameError, std::nullopt);
    if (!frame) return fail(LiveStage::bannerFrame, frameError);
    if (!framesMatch(*frame, candidate->frame)) return fail(LiveStage::revalidation);
    const auto again = windowFrames(env, processIdentifier);
    if (!again) return fail(LiveStage::windowBounds);
    if (!isVisible(*frame, *again)) return fail(LiveStage::revalidation);
    const auto hidden = copyBool(env, "AXHidden", candidate->element, std::nullopt);
    if (hidden.failed) return fail(LiveStage::hidden, hidden.error);
    const auto subrole = copyString(env, "AXSubrole", candidate->element, std::nullopt);
    if (subrole.failed) return fail(LiveStage::subrole, subrole.error);
    if (hidden.value == true || subrole.text != "AXNotificationCenterBanner") return fail(LiveStage::revalidation);
    auto reread = readLiveContent(env, candidate->element, deadline, *windowCount);
    if (auto* failure = std::get_if<NativeNotificationAXSnapshotFailure>(&reread)) return Snapshot::failed(*failure);
    if (std::get<NativeNotificationLiveBanner>(reread) != candidate->texts) return fail(LiveStage::revalidation);
    return Snapshot::complete(std::move(candidate->texts));
}

}
