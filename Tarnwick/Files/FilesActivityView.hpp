#pragma once
#include <functional>
#include <memory>

#include "UI/Animation.hpp"
#include "UI/Transition.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesTrayStore;

// The Files pane over the open island, on one session, tray store and operation coordinator. Until the tray's
// own views arrive it shows how many entries the store holds and a close button.
struct FilesActivityView {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };
    std::function<void()> onDismiss;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The pane fades in and out; under Reduce Motion too.
ui::AnyTransition filesActivityTransition(bool reduceMotion);

// The Files views' shared quick animation: ease-out over 0.14 s, made once.
const ui::Animation& filesQuickAnimation();

}
