// The windows on the desktop, over SDL. Every SDL call happens on the main
// thread; other threads hand their window requests to it.
//
// Each window owns a screen: a 16-bit surface of the desktop's size divided by
// the window's scale k, in which the window's content lies where the window
// is. The program writes into it directly while connected; the main thread
// shows the content part in the window every 16 milliseconds. To read the
// screen without racing the program's writes, the main thread first hands the
// program a connection with no visible rectangle: once that change has been
// handled no copy is running or can start, so the content is still while it
// goes into the texture. The real rectangles come back right after.
#include "platform/DirectWindow.h"
#include "platform/Application.h"
#include "platform/internal.h"
#include "platform/keymap.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

const screen_id B_MAIN_SCREEN_ID = {0};

struct BDirectWindow::Display {
    BDirectWindow *owner = nullptr;
    std::string title;
    int32 left = 0, top = 0;  // requested content position, desktop pixels
    int32 w = 0, h = 0;       // content size in the window, screen pixels
    bool fullscreen = false;

    // Main thread only.
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    SDL_Texture *tex = nullptr;
    int32 tex_w = 0, tex_h = 0;
    int32 k = 1;           // desktop pixels per screen pixel
    int32 k_window = 1;    // k of the window; full screen has k = 1
    int32 sw = 0, sh = 0;  // screen size
    std::vector<uint8> screen;
    bool shown = false;      // by Show / Hide
    bool wm_hidden = false;  // unmapped by the desktop
    bool minimized = false;
    bool connected = false;
    bool mouse_captured = false;
    clipping_rect bounds{0, 0, -1, -1};
    clipping_rect clip{0, 0, -1, -1};
    uint32 clip_count = 0;

    // The connection thread, which calls DirectConnected.
    std::thread conn;
    std::mutex conn_mutex;
    std::condition_variable conn_cv;
    direct_buffer_info *pending = nullptr;
    bool conn_stop = false;
};

namespace platform {
namespace {

std::atomic<bool> video_up{false};
// Set once the desktop is lost: from then on no SDL call is made.
std::atomic<bool> video_dead{false};
Uint32 wake_event = 0;

using Display = BDirectWindow::Display;

// The display cannot be had: the program cannot go on. Other threads are
// running by now, so the process ends without running static destructors
// under their feet; it has no files to flush but the standard streams.
void fail(const char *what) {
    std::fprintf(stderr, "quorl: %s: %s\n", what, SDL_GetError());
    std::fflush(nullptr);
    std::_Exit(1);
}

void ensure_video() {
    if (video_up)
        return;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SIGINT and SIGTERM are the application's (catch_quit_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL keeps the X error handler it finds and puts it back when the video
    // subsystem closes, before its last requests have reached the server: ours
    // must be the one it finds, or an error on the window just destroyed goes
    // to Xlib's own handler, which prints and exits with status 1.
    watch_x_errors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        fail("cannot open the display");
    // Without a desktop SDL falls back to drivers that show nothing; a viewer
    // nobody can see is a failure unless such a driver was asked for.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_SetError("no desktop to show the window on (is DISPLAY or WAYLAND_DISPLAY set?)");
        fail("cannot open the display");
    }
    // Keys come as key events; no input method is wanted between them.
    SDL_StopTextInput();
    wake_event = SDL_RegisterEvents(1);
    video_up = true;
}

void conn_loop(Display *d) {
    std::unique_lock<std::mutex> lock(d->conn_mutex);
    for (;;) {
        d->conn_cv.wait(lock, [&] { return d->pending != nullptr || d->conn_stop; });
        if (d->pending == nullptr)
            return;
        direct_buffer_info *info = d->pending;
        lock.unlock();
        d->owner->DirectConnected(info);
        lock.lock();
        d->pending = nullptr;
        d->conn_cv.notify_all();
    }
}

// Hands the record to the connection thread and waits until DirectConnected
// has returned.
void deliver(Display *d, uint32 state, bool no_clip = false) {
    clipping_rect clip = d->clip;
    direct_buffer_info info{};
    info.buffer_state = state;
    info.bits = d->screen.data();
    info.bytes_per_row = d->sw * 2;
    info.bits_per_pixel = 16;
    info.window_bounds = d->bounds;
    info.clip_list_count = no_clip ? 0 : d->clip_count;
    info.clip_list = info.clip_list_count ? &clip : nullptr;
    std::unique_lock<std::mutex> lock(d->conn_mutex);
    if (!d->conn.joinable())
        d->conn = std::thread(conn_loop, d);
    d->pending = &info;
    d->conn_cv.notify_all();
    d->conn_cv.wait(lock, [&] { return d->pending == nullptr; });
}

// Where the content is on the screen and which part of it the screen holds.
void place(Display *d) {
    if (d->fullscreen) {
        d->bounds = {0, 0, d->sw - 1, d->sh - 1};
    } else {
        int x = d->left, y = d->top;
        SDL_Rect desk{0, 0, 0, 0};
        SDL_GetWindowPosition(d->win, &x, &y);
        SDL_GetDisplayBounds(0, &desk);
        auto down = [](int a, int k) { return a >= 0 ? a / k : -((-a + k - 1) / k); };
        int32 lx = down(x - desk.x, d->k), ly = down(y - desk.y, d->k);
        d->bounds = {lx, ly, lx + d->w - 1, ly + d->h - 1};
    }
    clipping_rect c{std::max(d->bounds.left, 0), std::max(d->bounds.top, 0), std::min(d->bounds.right, d->sw - 1),
                    std::min(d->bounds.bottom, d->sh - 1)};
    d->clip = c;
    d->clip_count = (c.left <= c.right && c.top <= c.bottom) ? 1 : 0;
}

void make_texture(Display *d) {
    int32 tw = d->fullscreen ? d->sw : d->w, th = d->fullscreen ? d->sh : d->h;
    if (d->tex != nullptr && tw == d->tex_w && th == d->tex_h)
        return;
    if (d->tex != nullptr)
        SDL_DestroyTexture(d->tex);
    d->tex = SDL_CreateTexture(d->ren, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, tw, th);
    if (d->tex == nullptr)
        fail("cannot create the window's picture");
    d->tex_w = tw;
    d->tex_h = th;
    std::vector<uint16> black(size_t(tw) * size_t(th), 0);
    SDL_UpdateTexture(d->tex, nullptr, black.data(), tw * 2);
}

// The screen for the window's mode: the desktop divided by the window's
// factor (at least the content, which may be larger than the desktop), or in
// full screen the desktop itself; black. Nobody may be copying into the old
// one (not connected, or connected with no visible rectangle).
void size_screen(Display *d) {
    SDL_Rect desk{0, 0, 640, 480};
    SDL_GetDisplayBounds(0, &desk);
    d->k = d->fullscreen ? 1 : d->k_window;
    d->sw = d->fullscreen ? desk.w : std::max(desk.w / d->k, d->w);
    d->sh = d->fullscreen ? desk.h : std::max(desk.h / d->k, d->h);
    d->screen.assign(size_t(d->sw) * size_t(d->sh) * 2, 0);
}

void create(Display *d) {
    if (d->win != nullptr)
        return;
    ensure_video();
    SDL_Rect usable{0, 0, 640, 480}, desk{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &usable);
    SDL_GetDisplayBounds(0, &desk);
    // The largest whole factor that leaves a fifth of the desktop free.
    int32 k = std::min(usable.w * 4 / 5 / std::max(d->w, 1), usable.h * 4 / 5 / std::max(d->h, 1));
    d->k_window = std::max(k, 1);
    size_screen(d);
    // A window that does not fit the usable desktop at the place asked for
    // (a large frame) starts at the usable area's top left instead, so that
    // as much of it shows as can.
    int32 ww = d->w * d->k_window, wh = d->h * d->k_window;
    int x = desk.x + d->left, y = desk.y + d->top;
    if (x + ww > usable.x + usable.w || y + wh > usable.y + usable.h) {
        x = usable.x;
        y = usable.y;
    }
    d->win = SDL_CreateWindow(d->title.c_str(), x, y, ww, wh, SDL_WINDOW_HIDDEN);
    if (d->win == nullptr)
        fail("cannot create the window");
    d->ren = SDL_CreateRenderer(d->win, -1, 0);
    if (d->ren == nullptr)
        d->ren = SDL_CreateRenderer(d->win, -1, SDL_RENDERER_SOFTWARE);
    if (d->ren == nullptr)
        fail("cannot draw into the window");
    if (d->fullscreen)
        SDL_SetWindowFullscreen(d->win, SDL_WINDOW_FULLSCREEN_DESKTOP);
    make_texture(d);
}

// Starts, changes or stops direct access to match what the window is now;
// renewed: the screen itself changed, so a connected window gets a new
// record even when its rectangles did not move.
void update_connection(Display *d, bool renewed = false) {
    if (video_dead)
        return;
    bool want = d->win != nullptr && d->shown && !d->wm_hidden && !d->minimized;
    clipping_rect old_bounds = d->bounds, old_clip = d->clip;
    uint32 old_count = d->clip_count;
    if (d->win != nullptr)
        place(d);
    auto same = [](const clipping_rect &a, const clipping_rect &b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (want && !d->connected) {
        d->connected = true;
        deliver(d, B_DIRECT_START);
    } else if (!want && d->connected) {
        d->connected = false;
        deliver(d, B_DIRECT_STOP);
    } else if (want &&
               (renewed || !same(old_bounds, d->bounds) || !same(old_clip, d->clip) || old_count != d->clip_count)) {
        deliver(d, B_DIRECT_MODIFY);
    }
}

void present(Display *d) {
    if (video_dead || d->win == nullptr || !d->shown || d->wm_hidden || d->minimized)
        return;
    if (d->connected && d->clip_count != 0) {
        deliver(d, B_DIRECT_MODIFY, true);
        const clipping_rect &c = d->clip;
        SDL_Rect r{c.left - d->bounds.left, c.top - d->bounds.top, c.right - c.left + 1, c.bottom - c.top + 1};
        const uint8 *src = d->screen.data() + size_t(c.top) * size_t(d->sw) * 2 + size_t(c.left) * 2;
        SDL_UpdateTexture(d->tex, &r, src, d->sw * 2);
        deliver(d, B_DIRECT_MODIFY);
    }
    SDL_SetRenderDrawColor(d->ren, 0, 0, 0, 255);
    SDL_RenderClear(d->ren);
    SDL_Rect dst{0, 0, d->tex_w * d->k, d->tex_h * d->k};
    SDL_RenderCopy(d->ren, d->tex, nullptr, &dst);
    SDL_RenderPresent(d->ren);
}

Display *find(Uint32 id) {
    for (BDirectWindow *w : windows())
        if (w->display_->win != nullptr && SDL_GetWindowID(w->display_->win) == id)
            return w->display_.get();
    return nullptr;
}

void handle(const SDL_Event &e) {
    if (e.type == SDL_QUIT) {
        if (be_app != nullptr)
            be_app->PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (e.type == SDL_WINDOWEVENT) {
        Display *d = find(e.window.windowID);
        if (d == nullptr)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN: d->wm_hidden = false; break;
        case SDL_WINDOWEVENT_HIDDEN: d->wm_hidden = true; break;
        case SDL_WINDOWEVENT_MINIMIZED: d->minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: d->minimized = false; break;
        case SDL_WINDOWEVENT_CLOSE: d->owner->PostMessage(B_QUIT_REQUESTED); return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            bool active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (!active && d->mouse_captured) {
                SDL_SetRelativeMouseMode(SDL_FALSE);
                d->mouse_captured = false;
            }
            BMessage m(B_WINDOW_ACTIVATED);
            m.AddInt8("active", active ? 1 : 0);
            d->owner->PostMessage(&m);
            return;
        }
        default: break;
        }
        update_connection(d);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            present(d);
        return;
    }
    if (e.type == SDL_MOUSEMOTION) {
        Display *d = find(e.motion.windowID);
        if (d == nullptr || !d->mouse_captured)
            return;
        BMessage m(B_MOUSE_MOVED);
        m.AddInt32("dx", e.motion.xrel);
        m.AddInt32("dy", e.motion.yrel);
        d->owner->PostMessage(&m);
        return;
    }
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        int8 byte;
        int32 fkey = 0;
        const SDL_Keysym &k = e.key.keysym;
        if (function_key(k.sym, &fkey))
            byte = B_FUNCTION_KEY;
        else if (!key_byte(k.sym, (k.mod & KMOD_SHIFT) != 0, (k.mod & KMOD_CAPS) != 0, &byte))
            return;
        BMessage m(e.type == SDL_KEYDOWN ? B_KEY_DOWN : B_KEY_UP);
        m.AddInt8("byte", byte);
        if (byte == B_FUNCTION_KEY)
            m.AddInt32("key", fkey);
        m.AddInt32("modifiers",
                   ((k.mod & KMOD_SHIFT) ? B_SHIFT_KEY : 0) | ((k.mod & KMOD_ALT) ? B_COMMAND_KEY : 0) |
                       ((k.mod & KMOD_CTRL) ? B_CONTROL_KEY : 0));
        if (e.type == SDL_KEYDOWN)
            m.AddInt32("be:key_repeat", e.key.repeat);
        Display *d = find(e.key.windowID);
        if (d != nullptr) {
            d->owner->PostMessage(&m);
        } else if (e.type == SDL_KEYUP) {
            // A release that comes with no window (the focus has gone) still
            // ends a held key everywhere.
            for (BDirectWindow *w : windows())
                w->PostMessage(&m);
        }
    }
}

}  // namespace

void main_wait(bigtime_t timeout) {
    if (video_up && !video_dead) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, int(std::max<bigtime_t>(timeout / 1000, 1)))) {
            handle(e);
            while (SDL_PollEvent(&e))
                handle(e);
        }
        return;
    }
    wait_for_waker(timeout);
}

void wake_main() {
    if (on_main_thread())
        return;
    wake_waiter();
    if (video_up && !video_dead) {
        SDL_Event e{};
        e.type = wake_event;
        SDL_PushEvent(&e);
    }
}

void display_pump() {
    if (!video_up || video_dead)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
}

void display_present_all() {
    for (BDirectWindow *w : windows())
        present(w->display_.get());
}

void display_shutdown() {
    if (!video_up || video_dead)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    video_up = false;
}

void display_lost(const char *why) {
    // A display call made while closing down cannot fail again, since none is
    // made; should one come anyway, there is nothing left to do but end.
    static std::atomic<bool> lost{false};
    if (lost.exchange(true))
        std::_Exit(1);
    std::fprintf(stderr, "quorl: %s\n", why);
    video_dead = true;
    // A window thread waiting for the main thread's display call that ran
    // into the loss is let go: that call never returns.
    abandon_main_call();
    for (BDirectWindow *w : windows())
        w->Quit();
    // The windows close on their own threads, which hand their last display
    // requests (now without effect) to this thread. A thread stuck for
    // longer than this is not waited for.
    bigtime_t deadline = system_time() + 10000000;
    while ((!windows().empty() || running_loopers() > 0) && system_time() < deadline) {
        serve_main_calls();
        join_ended_loopers();
        main_wait(4000);
    }
    serve_main_calls();
    join_ended_loopers();
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace platform

// ---------------------------------------------------------------------------

BDirectWindow::BDirectWindow(BRect frame, const char *title, window_type, uint32, uint32)
    : BLooper(title), display_(new Display) {
    Display *d = display_.get();
    d->owner = this;
    d->title = title != nullptr ? title : "";
    d->left = int32(frame.left);
    d->top = int32(frame.top);
    d->w = std::max(int32(frame.right) - int32(frame.left) + 1, 1);
    d->h = std::max(int32(frame.bottom) - int32(frame.top) + 1, 1);
    platform::add_window(this);
}

BDirectWindow::~BDirectWindow() {
    platform::remove_window(this);
    Display *d = display_.get();
    platform::call_on_main([d] {
        if (d->connected) {
            d->connected = false;
            platform::deliver(d, B_DIRECT_STOP);
        }
        if (platform::video_dead)
            return;
        if (d->tex != nullptr)
            SDL_DestroyTexture(d->tex);
        if (d->ren != nullptr)
            SDL_DestroyRenderer(d->ren);
        if (d->win != nullptr)
            SDL_DestroyWindow(d->win);
        d->tex = nullptr;
        d->ren = nullptr;
        d->win = nullptr;
    });
    {
        std::lock_guard<std::mutex> lock(d->conn_mutex);
        d->conn_stop = true;
    }
    d->conn_cv.notify_all();
    if (d->conn.joinable())
        d->conn.join();
}

void BDirectWindow::Show() {
    Display *d = display_.get();
    platform::call_on_main([d] {
        if (platform::video_dead)
            return;
        platform::create(d);
        d->shown = true;
        d->wm_hidden = false;
        SDL_ShowWindow(d->win);
        platform::update_connection(d);
    });
    StartLooperThread();
}

void BDirectWindow::Hide() {
    Display *d = display_.get();
    platform::call_on_main([d] {
        d->shown = false;
        if (d->win != nullptr && !platform::video_dead)
            SDL_HideWindow(d->win);
        platform::update_connection(d);
    });
}

status_t BDirectWindow::SetFullScreen(bool enable) {
    Display *d = display_.get();
    platform::call_on_main([d, enable] {
        if (d->fullscreen == enable)
            return;
        d->fullscreen = enable;
        if (d->win == nullptr || platform::video_dead)
            return;
        // No copy may run while the screen is replaced: a record with no
        // visible rectangle first, the new screen's record after.
        if (d->connected)
            platform::deliver(d, B_DIRECT_MODIFY, true);
        SDL_SetWindowFullscreen(d->win, enable ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        platform::size_screen(d);
        platform::make_texture(d);
        platform::update_connection(d, true);
    });
    return B_OK;
}

void BDirectWindow::SetTitle(const char *title) {
    Display *d = display_.get();
    std::string t = title != nullptr ? title : "";
    platform::call_on_main([d, &t] {
        d->title = t;
        if (d->win != nullptr && !platform::video_dead)
            SDL_SetWindowTitle(d->win, t.c_str());
    });
}

status_t BDirectWindow::SetMouseCapture(bool enable) {
    Display *d = display_.get();
    status_t result = B_OK;
    platform::call_on_main([d, enable, &result] {
        if (d->win == nullptr || platform::video_dead) {
            result = enable ? B_ERROR : B_OK;
            return;
        }
        if (enable == d->mouse_captured)
            return;
        if (enable && (SDL_GetWindowFlags(d->win) & SDL_WINDOW_INPUT_FOCUS) == 0) {
            result = B_ERROR;
            return;
        }
        if (SDL_SetRelativeMouseMode(enable ? SDL_TRUE : SDL_FALSE) != 0) {
            result = enable ? B_ERROR : B_OK;
            return;
        }
        d->mouse_captured = enable;
    });
    return result;
}
