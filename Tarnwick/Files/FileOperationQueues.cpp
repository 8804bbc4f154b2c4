/*
 * Holds the three serial queues as function-local statics, so the first call builds a queue,
 * thread-safely, and later calls share it.
 */
#include "Tarnwick/Files/FileOperationQueues.hpp"

#include "Foundation/SerialQueue.hpp"

namespace tarnwick {

SerialQueue& filesOperationQueue() {
    static SerialQueue queue("tarnwick.files.operations");
    return queue;
}

SerialQueue& filesScanQueue() {
    static SerialQueue queue("tarnwick.files.recovery-scan");
    return queue;
}

SerialQueue& filesSourcesQueue() {
    static SerialQueue queue("tarnwick.files.sources");
    return queue;
}

}
