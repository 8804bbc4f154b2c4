#pragma once
#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Files/FileOperationQueues.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"

namespace tarnwick::test {

// Work still on the Files queues resumes its tasks on `loop`: a fixture lets it finish before the loop goes.
inline void finishFilesWork(VirtualRunLoop& loop) {
    for (int turn = 0; turn < 4; ++turn) {
        filesOperationQueue().drain();
        filesScanQueue().drain();
        filesSourcesQueue().drain();
        filesRetentionQueue().drain();
        loop.runUntilIdle();
    }
}

}
