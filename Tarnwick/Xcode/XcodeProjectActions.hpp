#pragma once

namespace tarnwick {

// The App Store Connect upload of the selected workspace. No App Store Connect account is set up here, so
// an upload does nothing.
struct XcodeProjectActions {
    void archiveAndUpload() {}

    static XcodeProjectActions& shared() {
        static XcodeProjectActions actions;
        return actions;
    }
};

}
