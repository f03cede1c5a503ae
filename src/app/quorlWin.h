// The viewer's window: it owns the 8-bit frame, loads the level, runs the
// drawing thread, records the screen connection for it and turns key messages
// into the player's key state.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "app/level.h"
#include "common/frame_size.h"

#include "platform/DirectWindow.h"
#include "platform/Locker.h"

class quorlWin : public BDirectWindow {
public:
    uint32 frame_w;  // the frame's size, 320 x 240 unless asked otherwise
    uint32 frame_h;
    size_t frame_row;  // bytes from one frame row to the next (the rasterizer's padding)
    // frame_w x frame_h palette indices, rows of frame_row bytes, top row
    // first: the drawing thread's only.
    std::vector<unsigned char> frame_buffer;
    uint8 *screen_bits;           // the screen's top-left pixel
    int32 row_bytes;              // bytes from one screen row to the next
    uint32 pixel_bytes;           // bytes per screen pixel
    int32 clip_count;             // entries in clip_list
    clipping_rect *clip_list;     // the visible parts of the content, screen pixels
    clipping_rect window_bounds;  // the whole content, screen pixels
    bool connected;               // between B_DIRECT_START and B_DIRECT_STOP
    std::atomic<bool> quitting;   // set once by the destructor; ends the drawing thread
    BLocker *locker;              // guards the screen record above and connected
    thread_id draw_thread;
    std::string level_file;     // the level shown, loaded again when it changes
    level_watch watch;          // drawing thread only
    std::string dropped_level;  // a file dropped on the window, to be shown next; under locker

    // Keys beyond the key table, handled on the window's thread; what they ask
    // of the drawing thread goes through these words.
    bool full_screen;               // F11, Alt+Enter
    bool mouse_look;                // M: the mouse captured, its motion turns the view
    std::atomic<bool> show_rate;    // F10: frames per second in the title
    std::atomic<bool> shot_wanted;  // F12: the next frame is saved as a PNG
    std::atomic<int32> mouse_dx;    // motion not yet applied, desktop pixels
    std::atomic<int32> mouse_dy;

    // The window's content is one pixel wider and higher than the frame, the
    // frame at its top left and a black edge beside and under it.
    explicit quorlWin(const char *level_path, int width = qtools::FRAME_DEFAULT_W,
                      int height = qtools::FRAME_DEFAULT_H);
    ~quorlWin() override;
    void MessageReceived(BMessage *message) override;
    bool QuitRequested() override;
    void DirectConnected(direct_buffer_info *info) override;
    void WindowActivated(bool active) override;

private:
    void SetMouseLook(bool on);
    void ToggleFullScreen();
};

// Radians of turn or pitch per desktop pixel of mouse motion: a sweep of 600
// pixels a second turns as fast as the arrow keys do while running (1.5 rad/s).
const float MOUSE_LOOK_RADIANS = 0.0025f;

// The frame loop: moves the player, renders, shows the frame while connected.
int32 DrawingThread(void *data);
