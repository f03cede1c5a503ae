// The window: start-up of the level and the drawing thread, the screen
// connection, the keys, and the frame loop.
#include "app/quorlWin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/keys.h"
#include "app/present.h"
#include "platform/Application.h"
#include "map/map.h"
#include "player/player.h"
#include "render/draw.h"
#include "render/geom.h"

unsigned char *frame_buffer;

quorlWin::quorlWin(const char *level_path)
    : BDirectWindow(BRect(100, 100, 420, 340), "beQuorl", B_TITLED_WINDOW,
                    B_NOT_RESIZABLE | B_NOT_ZOOMABLE, 0)
{
    connected = false;
    quitting = false;
    locker = new BLocker("quorl locker");
    clip_list = nullptr;
    clip_count = 0;
    screen_bits = nullptr;
    row_bytes = 0;
    pixel_bytes = 0;
    window_bounds = clipping_rect{0, 0, -1, -1};
    frame_w = 320;
    frame_h = 240;
    player_keys = 0;

    // One frame for the life of the process.
    if (frame_buffer == nullptr)
        frame_buffer = new unsigned char[320 * 240]();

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
    resume_thread(draw_thread);

    Show();
}

quorlWin::~quorlWin()
{
    quitting = true;
    Hide();
    Sync();
    status_t result;
    wait_for_thread(draw_thread, &result);
    delete[] clip_list;
    delete locker;
}

bool quorlWin::QuitRequested()
{
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

void quorlWin::MessageReceived(BMessage *message)
{
    int8 byte;
    switch (message->what) {
    case B_KEY_DOWN:
        if (message->FindInt8("byte", &byte) != B_OK)
            break;
        if (byte == B_ESCAPE)
            PostMessage(B_QUIT_REQUESTED);
        else
            player_keys.fetch_or(key_mask(byte));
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
    default:
        BDirectWindow::MessageReceived(message);
        break;
    }
}

void quorlWin::DirectConnected(direct_buffer_info *info)
{
    // After the stop that follows the destructor's Hide nothing is left to
    // serve, and the lock may be going away.
    if (!connected && quitting)
        return;
    locker->Lock();
    switch (info->buffer_state & B_DIRECT_MODE_MASK) {
    case B_DIRECT_START:
        connected = true;
        [[fallthrough]];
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
    case B_DIRECT_STOP:
        connected = false;
        break;
    default:
        break;
    }
    locker->Unlock();
}

int32 DrawingThread(void *data)
{
    quorlWin *w = static_cast<quorlWin *>(data);
    bigtime_t start = system_time();
    while (!w->quitting) {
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
                std::fprintf(stderr, "%s: %s; still showing the level loaded before\n",
                             dropped.c_str(), why.c_str());
            }
        }
        // A level file rewritten on disk is shown from the next frame on.
        if (w->watch.changed(system_time())) {
            std::string why;
            if (level_reload(w->level_file.c_str(), &why))
                std::fprintf(stderr, "%s: loaded again\n", w->level_file.c_str());
            else
                std::fprintf(stderr, "%s: %s; still showing the level loaded before\n",
                             w->level_file.c_str(), why.c_str());
        }
        player_idle(frame_ticks(start, system_time()));
        draw_init(frame_buffer, int(w->frame_w), int(w->frame_h));
        map_draw();
        w->locker->Lock();
        if (w->connected)
            present_frame(frame_buffer, w->frame_w, w->frame_h, palette, w->screen_bits,
                          w->row_bytes, w->pixel_bytes, w->window_bounds, w->clip_list,
                          w->clip_count);
        w->locker->Unlock();
        snooze(16000);
    }
    return 0;
}
