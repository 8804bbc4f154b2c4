/*
 * Keeps one process-wide slot each for drag source and file opener, returned by reference and null
 * until assigned.
 */
#include "Platform/DragSource.hpp"

namespace tarnwick::platform {

std::shared_ptr<DragSource>& DragSource::installed() {
    static std::shared_ptr<DragSource> source;
    return source;
}

}

#include "Platform/FileOpening.hpp"

namespace tarnwick::platform {

std::shared_ptr<FileOpening>& FileOpening::installed() {
    static std::shared_ptr<FileOpening> opening;
    return opening;
}

}
