#include "Platform/NowPlayingSource.hpp"

namespace tarnwick::platform {

NowPlayingSource::~NowPlayingSource() = default;

}
