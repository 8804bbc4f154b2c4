#pragma once

namespace tarnwick {

class SerialQueue;

// Where the engine's file work runs, off the main thread: one item at a time for operations, and the
// recovery scans at their own pace.
SerialQueue& filesOperationQueue();
SerialQueue& filesScanQueue();
// Where the folder sources are found again: a folder on a volume that hangs holds only this queue.
SerialQueue& filesSourcesQueue();

}
