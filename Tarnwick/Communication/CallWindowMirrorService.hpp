#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

// The mirror of the call's own window. It joins with the calls work; created empty, it starts nothing.
class CallWindowMirrorService : public ObservableObject {
public:
    CallWindowMirrorService() = default;
    CallWindowMirrorService(const CallWindowMirrorService&) = delete;
    CallWindowMirrorService& operator=(const CallWindowMirrorService&) = delete;
};

}
