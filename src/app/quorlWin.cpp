// The window: start-up of the level and the drawing thread, the screen
// connection, the keys, and the frame loop.
#include "app/quorlWin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/keys.h"
#include "app/present.h"
#include "app/screenshot.h"
#include "map/map.h"
#include "platform/Application.h"
#include "player/player.h"
#include "render/draw.h"
#include "render/geom.h"

// The content rectangle includes its right column and bottom row: (100, 100,
// 100 + w, 100 + h) is w + 1 by h + 1 pixels.
quorlWin::quorlWin(const char *level_path, int width, int height)
    : BDirectWindow(BRect(100, 100, 100 + width, 100 + height), "beQuorl", B_TITLED_WINDOW,
                    B_NOT_RESIZABLE | B_NOT_ZOOMABLE, 0) {
    connected = false;
    quitting = false;
    locker = new BLocker("quorl locker");
    clip_list = nullptr;
    clip_count = 0;
    screen_bits = nullptr;
    row_bytes = 0;
    pixel_bytes = 0;
    window_bounds = clipping_rect{0, 0, -1, -1};
    frame_w = uint32(width);
    frame_h = uint32(height);
    frame_row = qtools::frame_row(width);
    player_keys = 0;
    full_screen = false;
    mouse_look = false;
    show_rate = false;
    shot_wanted = false;
    mouse_dx = 0;
    mouse_dy = 0;

    // One frame for the life of the window.
    frame_buffer.assign(frame_row * frame_h, 0);

    setscreensize(frame_w, frame_h);

    level_file = level_path;
    watch.start(level_path, system_time());
    std::string why;
    if (!level_load(level_path, &why)) {
        std::printf("xyu!\n");
        std::fprintf(stderr, "%s: %s\n", level_path, why.c_str());
        std::exit(-1);
    }

    if (!SupportsWindowMode(B_MAIN_SCREEN_ID))
        SetFullScreen(true);

    draw_thread = spawn_thread(DrawingThread, "drawing thread", 10, this);
    if (draw_thread < 0) {
        std::fprintf(stderr, "quorl: cannot start the drawing thread: the system has no room for another\n");
        std::exit(1);
    }
    resume_thread(draw_thread);

    Show();
}

quorlWin::~quorlWin() {
    quitting = true;
    Hide();
    Sync();
    status_t result;
    wait_for_thread(draw_thread, &result);
    delete[] clip_list;
    delete locker;
}

bool quorlWin::QuitRequested() {
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

void quorlWin::ToggleFullScreen() {
    full_screen = !full_screen;
    SetFullScreen(full_screen);
}

void quorlWin::SetMouseLook(bool on) {
    if (on == mouse_look)
        return;
    mouse_look = on && SetMouseCapture(true) == B_OK;
    if (!on)
        SetMouseCapture(false);
    mouse_dx = 0;
    mouse_dy = 0;
}

void quorlWin::WindowActivated(bool active) {
    // The platform has let the mouse go with the focus.
    if (!active)
        SetMouseLook(false);
}

void quorlWin::MessageReceived(BMessage *message) {
    int8 byte;
    int32 modifiers = 0, repeat = 0, key = 0, dx = 0, dy = 0;
    switch (message->what) {
    case B_KEY_DOWN:
        if (message->FindInt8("byte", &byte) != B_OK)
            break;
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("be:key_repeat", &repeat);
        if (byte == B_ESCAPE) {
            PostMessage(B_QUIT_REQUESTED);
        } else if (byte == B_ENTER && (modifiers & B_COMMAND_KEY) != 0) {
            // Alt+Enter is the full-screen switch only: the view stays as it is.
            if (repeat == 0)
                ToggleFullScreen();
        } else if (byte == B_FUNCTION_KEY) {
            if (repeat != 0 || message->FindInt32("key", &key) != B_OK)
                break;
            if (key == B_F10_KEY) {
                show_rate = !show_rate;
            } else if (key == B_F11_KEY) {
                ToggleFullScreen();
            } else if (key == B_F12_KEY) {
                shot_wanted = true;
            }
        } else if (byte == 'm' || byte == 'M') {
            if (repeat == 0)
                SetMouseLook(!mouse_look);
        } else if (repeat == 0) {
            // A held key's bit is set by its press; the keyboard's repeats add
            // nothing, and one that comes after the desktop has released the
            // key (the focus moved while it was held, as a full-screen switch
            // does) must not press it again: Alt+Enter held would level the
            // view once Alt was forgotten.
            player_keys.fetch_or(key_mask(byte));
        }
        break;
    case B_MOUSE_MOVED:
        if (mouse_look && message->FindInt32("dx", &dx) == B_OK && message->FindInt32("dy", &dy) == B_OK) {
            mouse_dx += dx;
            mouse_dy += dy;
        }
        break;
    case B_KEY_UP:
        if (message->FindInt8("byte", &byte) != B_OK)
            break;
        player_keys.fetch_and(~key_mask(byte));
        break;
    case B_SIMPLE_DATA: {
        // A level file dropped on the window: the drawing thread opens it
        // between two frames. Only the latest drop counts.
        entry_ref ref;
        if (message->FindRef("refs", &ref) != B_OK || ref.name.empty())
            break;
        locker->Lock();
        dropped_level = ref.name;
        locker->Unlock();
        break;
    }
    default: BDirectWindow::MessageReceived(message); break;
    }
}

void quorlWin::DirectConnected(direct_buffer_info *info) {
    // After the stop that follows the destructor's Hide nothing is left to
    // serve, and the lock may be going away.
    if (!connected && quitting)
        return;
    locker->Lock();
    switch (info->buffer_state & B_DIRECT_MODE_MASK) {
    case B_DIRECT_START: connected = true; [[fallthrough]];
    case B_DIRECT_MODIFY:
        screen_bits = static_cast<uint8 *>(info->bits);
        row_bytes = info->bytes_per_row;
        pixel_bytes = info->bits_per_pixel >> 3;
        window_bounds = info->window_bounds;
        delete[] clip_list;
        clip_count = int32(info->clip_list_count);
        clip_list = new clipping_rect[clip_count];
        if (clip_count > 0)
            std::memcpy(clip_list, info->clip_list, sizeof(clipping_rect) * size_t(clip_count));
        break;
    case B_DIRECT_STOP: connected = false; break;
    default: break;
    }
    locker->Unlock();
}

namespace {

// The frame rate in the title while F10 has it on: frames per second, and the
// time a frame takes to make and show, without the pause between frames.
struct rate_meter {
    bool shown = false;
    bigtime_t since = 0, busy = 0;  // the period's first frame start; work in it
    int32 frames = 0;               // frames started in the period

    void count(quorlWin *w, bigtime_t frame_start, bigtime_t frame_end) {
        if (!w->show_rate) {
            if (shown)
                w->SetTitle("beQuorl");
            shown = false;
            frames = 0;
            return;
        }
        if (frames == 0) {
            since = frame_start;
            busy = 0;
        } else if (frame_start - since >= 500000) {
            char title[96];
            std::snprintf(title, sizeof title, "beQuorl - %.1f fps, %.2f ms/frame",
                          frames * 1e6 / double(frame_start - since), busy / 1000.0 / frames);
            w->SetTitle(title);
            shown = true;
            since = frame_start;
            frames = 0;
            busy = 0;
        }
        frames++;
        busy += frame_end - frame_start;
    }
};

}  // namespace

int32 DrawingThread(void *data) {
    quorlWin *w = static_cast<quorlWin *>(data);
    bigtime_t start = system_time();
    rate_meter rate;
    while (!w->quitting) {
        bigtime_t frame_start = system_time();
        // A dropped level takes the place of the one shown, the player at
        // its start; one that does not load leaves everything as it was.
        std::string dropped;
        w->locker->Lock();
        dropped.swap(w->dropped_level);
        w->locker->Unlock();
        if (!dropped.empty()) {
            std::string why;
            if (level_open(dropped.c_str(), &why)) {
                w->level_file = dropped;
                w->watch.start(dropped.c_str(), system_time());
                std::fprintf(stderr, "%s: loaded\n", dropped.c_str());
            } else {
                std::fprintf(stderr, "%s: %s; still showing the level loaded before\n", dropped.c_str(), why.c_str());
            }
        }
        // A level file rewritten on disk is shown from the next frame on.
        if (w->watch.changed(system_time())) {
            std::string why;
            if (level_reload(w->level_file.c_str(), &why))
                std::fprintf(stderr, "%s: loaded again\n", w->level_file.c_str());
            else
                std::fprintf(stderr, "%s: %s; still showing the level loaded before\n", w->level_file.c_str(),
                             why.c_str());
        }
        // Mouse look turns the view through the player's own angles, so that
        // the pitch limit, the collision and Enter treat it as they treat keys.
        int32 dx = w->mouse_dx.exchange(0), dy = w->mouse_dy.exchange(0);
        if (dx != 0 || dy != 0)
            player_rotate(dy * MOUSE_LOOK_RADIANS, 0, -dx * MOUSE_LOOK_RADIANS);
        player_idle(frame_ticks(start, system_time()));
        draw_init(w->frame_buffer.data(), int(w->frame_w), int(w->frame_h));
        map_draw();
        if (w->shot_wanted.exchange(false)) {
            std::vector<unsigned char> packed;
            save_screenshot(qtools::frame_packed(w->frame_buffer.data(), int(w->frame_w), int(w->frame_h), &packed),
                            int(w->frame_w), int(w->frame_h), palette);
        }
        w->locker->Lock();
        if (w->connected) {
            // In the window the frame fills the content at the top left; in
            // full screen it is blown up as far as whole factors allow and
            // centred, the rest of the screen left black.
            frame_place at = place_frame(w->frame_w, w->frame_h, w->window_bounds);
            present_scaled(w->frame_buffer.data(), w->frame_w, w->frame_h, w->frame_row, at.factor, palette,
                           w->screen_bits, w->row_bytes, w->pixel_bytes, at.left, at.top, w->clip_list, w->clip_count);
        }
        w->locker->Unlock();
        rate.count(w, frame_start, system_time());
        snooze(16000);
    }
    return 0;
}
