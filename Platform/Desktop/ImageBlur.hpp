#pragma once

class QImage;

namespace tarnwick::platform::desktop {

// An approximate gaussian blur of deviation `sigma` pixels, in place, on a premultiplied ARGB32 image:
// three box passes each way. A wide blur runs on a smaller copy and is scaled back, since a wide
// gaussian keeps no detail a smaller image would lose.
void blurImage(QImage& image, double sigma);

}
