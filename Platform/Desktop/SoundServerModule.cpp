// SoundServer on libcanberra in its module beside the executable, and the symbol DesktopSounds looks up.
#include "Platform/Desktop/SoundServer.hpp"

#include <canberra.h>

#include <memory>

namespace tarnwick::platform::desktop {

namespace {

class CanberraSoundServer final : public SoundServer {
public:
    explicit CanberraSoundServer(ca_context* context) : m_context(context) {}
    ~CanberraSoundServer() override { ca_context_destroy(m_context); }
    CanberraSoundServer(const CanberraSoundServer&) = delete;
    CanberraSoundServer& operator=(const CanberraSoundServer&) = delete;

    bool play(const std::string& sound, const std::filesystem::path& file, std::uint32_t id) override {
        if (id) ca_context_cancel(m_context, id);
        return ca_context_play(m_context, id, CA_PROP_EVENT_ID, sound.c_str(), CA_PROP_MEDIA_FILENAME, file.c_str(),
                               CA_PROP_MEDIA_ROLE, "event", nullptr)
            == CA_SUCCESS;
    }
    void stop(std::uint32_t id) override { ca_context_cancel(m_context, id); }

private:
    ca_context* m_context;
};

}

}

// The server, reached; none when it does not answer.
extern "C" __attribute__((visibility("default"))) void
tarnwickOpenSoundServer(std::unique_ptr<tarnwick::platform::desktop::SoundServer>* server) {
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS) return;
    // The sound server only, never the sound card behind its back.
    if (ca_context_set_driver(context, "pulse") != CA_SUCCESS
        || ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Tarnwick", nullptr) != CA_SUCCESS
        || ca_context_open(context) != CA_SUCCESS) {
        ca_context_destroy(context);
        return;
    }
    *server = std::make_unique<tarnwick::platform::desktop::CanberraSoundServer>(context);
}
