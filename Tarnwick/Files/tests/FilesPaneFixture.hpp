#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"

namespace tarnwick::test {

// An entry with no file behind it, for rules that never touch the disk.
inline FilesTrayEntry entryNamed(const std::string& name, FilesAvailability availability = FilesAvailability::available) {
    FilesTrayEntry e;
    e.id = Uuid::random();
    e.name = name;
    e.parentName = "Desk";
    e.url = "/home/me/Desk/" + name;
    e.availability = availability;
    return e;
}

// One Files pane's models on the virtual clock and the Sim: a tray store in a scratch folder, a coordinator
// and the session.
class FilesPaneFixture : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    FilesScratch s;
    std::shared_ptr<FilesTrayStore> store {
        std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {}, std::make_shared<FilesCatalogPersistence>(s.root / "Catalog", false))
    };
    std::shared_ptr<FileOperationCoordinator> coordinator { FileOperationCoordinator::create(s.root / "Operations") };
    std::shared_ptr<FilesActivitySession> session { std::make_shared<FilesActivitySession>() };

    ~FilesPaneFixture() override { finishFilesWork(loop); }
};

}
