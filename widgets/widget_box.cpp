// A widget's box is placed by arithmetic on its contents; one that does not fit is
// refused rather than clipped, since a clipped box would wrap or scroll its text.
#include "widgets/widget_box.h"

#include "screen/video.h"
#include "screen/window_life.h"

Window* widget_box_create(int row, int col, int height, int width, uint8_t attr, const BorderStyle* border) {
    vid_start();  // the screen size is known only once the display is detected
    if (row < 0 || col < 0 || height < 1 || width < 1 || row + height > vid_rows || col + width > vid_columns) {
        wn_error = WN_BAD_FIT;
        return nullptr;
    }
    return wn_create(static_cast<int16_t>(row), static_cast<int16_t>(col), static_cast<int16_t>(height),
                     static_cast<int16_t>(width), attr, border);
}

void widget_box_close(Window* box) {
    const WnErrorGuard error;
    wn_close(box);
}
