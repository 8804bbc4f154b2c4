#pragma once

namespace tarnwick {

// The project opening and App Store Connect upload of the selected workspace. Nothing opens a project from
// the island yet, and no App Store Connect account is set up here, so neither is ever under way and an
// upload does nothing.
struct XcodeProjectActions {
    bool isOpeningXcodeProject { false };
    void archiveAndUpload() {}

    static XcodeProjectActions& shared() {
        static XcodeProjectActions actions;
        return actions;
    }
};

}
