/*
 * Brings up the attached state inside the constructor: it shows a panel, attaches the session's
 * native interaction to an anchor in that panel, then adds files through the store and runs the
 * loop until adding ends. Tests derive from it, choose the panel level and work with ids and
 * native().
 */
#pragma once
// Three pinned files a.txt, b.txt and c.txt in "Items", the session's native interaction attached to an
// anchor in a Sim panel at a given level, and security-scoped access granted and counted.
#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/Sim/SimFileServices.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"

namespace tarnwick::test {

class FilesAttachedFixture : public FilesPaneFixture {
protected:
    platform::sim::SecurityScopedAccess access;
    // The lambda runs while this member is being constructed and stores the address of access, so
    // access must stay declared above it.
    ScopedFilesPlatform scoped { [this] {
        access.grants = true;
        FilesPlatform p;
        p.access = &access;
        return p;
    }() };
    std::shared_ptr<platform::Panel> panel { sim.panels.makePanel({}) };
    std::shared_ptr<FilesNativeAnchorView> anchor { std::make_shared<FilesNativeAnchorView>() };
    std::vector<Uuid> ids;

    explicit FilesAttachedFixture(int level) {
        panel->orderFrontRegardless();
        panel->setLevel(level);
        anchor->setWindow(panel);
        anchor->setFrame({ { 10, 20 }, { 300, 200 } });
        session->native().attach(anchor, store, *coordinator, [] {});
        std::vector<std::filesystem::path> urls;
        // Each file's text is its own name, so contents differ.
        for (const char* n : { "a.txt", "b.txt", "c.txt" }) urls.push_back(s.file(std::string("Items/") + n, n));
        auto adding = store->addFiles(urls);
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        ids = *adding.result();
    }
    FilesNativeInteraction& native() { return session->native(); }
    // Returns false if a preparation task or message is still there when the wait runs out.
    bool settles() {
        return loop.runUntil([&] { return !native().preparationTask && !session->preparationMessage->has_value(); }, 10);
    }
};

}
