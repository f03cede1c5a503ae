// The windows in a web page. The program's main runs on a thread of its own
// (emscripten's PROXY_TO_PTHREAD), which is the platform's main thread here as
// on the desktop: it runs the application's loop and the display. The
// browser's own thread only shows finished pictures on the page's canvas and
// hands over keys and files; it never waits for the program.
//
// Each window's screen is exactly its content: a 16-bit surface of the
// content's size, the content at (0, 0), all of it visible. The page scales
// the canvas up by a whole factor with sharp pixels. Every 16 milliseconds the
// main thread freezes the screen as the desktop layer does (a connection with
// no visible rectangle first, so that no copy is running or can start), widens
// it to 8 bits per channel, gives the program its rectangle back and has the
// browser's thread put the picture on the canvas.
#include "platform/Application.h"
#include "platform/DirectWindow.h"
#include "platform/internal.h"
#include "platform/web/keys.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

const screen_id B_MAIN_SCREEN_ID = {0};

struct BDirectWindow::Display {
    BDirectWindow *owner = nullptr;
    std::string title;
    int32 w = 0, h = 0;        // content size, screen pixels
    bool fullscreen = false;

    // Main thread only.
    bool shown = false;
    bool connected = false;
    std::vector<uint8> screen;  // w x h little-endian 16-bit pixels
    std::vector<uint8> rgba;    // the picture for the canvas, 8 bits per channel
};

namespace platform {
namespace {

using Display = BDirectWindow::Display;

std::mutex wake_mutex;
std::condition_variable wake_cv;
bool woken = false;

// Calls DirectConnected with the screen record as it stands. The main thread
// is the platform's connection thread here: never the window's own thread.
void deliver(Display *d, uint32 state, bool no_clip = false)
{
    clipping_rect all{0, 0, d->w - 1, d->h - 1};
    direct_buffer_info info{};
    info.buffer_state = state;
    info.bits = d->screen.data();
    info.bytes_per_row = d->w * 2;
    info.bits_per_pixel = 16;
    info.window_bounds = all;
    info.clip_list_count = no_clip ? 0 : 1;
    info.clip_list = no_clip ? nullptr : &all;
    d->owner->DirectConnected(&info);
}

void update_connection(Display *d)
{
    if (d->shown && !d->connected) {
        d->connected = true;
        deliver(d, B_DIRECT_START);
    } else if (!d->shown && d->connected) {
        d->connected = false;
        deliver(d, B_DIRECT_STOP);
    }
}

// The 16-bit pixel widened back to 8 bits per channel by repeating its top
// bits, as the viewer's screenshots show it.
void widen(const uint8 *src, uint8 *dst, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        unsigned p = unsigned(src[2 * i]) | unsigned(src[2 * i + 1]) << 8;
        unsigned r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
        dst[4 * i] = uint8((r5 << 3) | (r5 >> 2));
        dst[4 * i + 1] = uint8((g6 << 2) | (g6 >> 4));
        dst[4 * i + 2] = uint8((b5 << 3) | (b5 >> 2));
        dst[4 * i + 3] = 255;
    }
}

void present(Display *d)
{
    if (!d->shown || !d->connected)
        return;
    deliver(d, B_DIRECT_MODIFY, true);
    widen(d->screen.data(), d->rgba.data(), size_t(d->w) * size_t(d->h));
    deliver(d, B_DIRECT_MODIFY);
    // The browser's thread copies the picture out of the program's memory
    // before this returns (a canvas takes no view of memory shared between
    // threads), so the buffer is free again for the next frame.
    MAIN_THREAD_EM_ASM(
        {
            if (Module.quorlPresent)
                Module.quorlPresent(HEAPU8.slice($0, $0 + $1 * $2 * 4), $1, $2);
        },
        d->rgba.data(), d->w, d->h);
}

// Keys, on the browser's thread. A key goes down only without Ctrl, Alt or
// Meta (those are the browser's shortcuts); it comes up whatever is held, so
// that no key stays down. Escape is the browser's (it leaves full screen):
// the page cannot be closed from inside.
std::mutex keys_mutex;
std::set<int8> keys_down;

void post_to_windows(const BMessage &m)
{
    for (BDirectWindow *w : windows())
        w->PostMessage(&m);
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent *e, void *)
{
    int8 byte;
    if (!web_key_byte(e->key, &byte) || byte == B_ESCAPE)
        return EM_FALSE;
    bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (down && (e->ctrlKey || e->altKey || e->metaKey))
        return EM_FALSE;
    {
        std::lock_guard<std::mutex> lock(keys_mutex);
        if (down)
            keys_down.insert(byte);
        else
            keys_down.erase(byte);
    }
    BMessage m(down ? B_KEY_DOWN : B_KEY_UP);
    m.AddInt8("byte", byte);
    post_to_windows(m);
    return EM_TRUE;
}

// The page lost the keyboard: every held key is released, as the desktop
// does when its window loses the focus.
EM_BOOL on_blur(int, const EmscriptenFocusEvent *, void *)
{
    std::set<int8> held;
    {
        std::lock_guard<std::mutex> lock(keys_mutex);
        held.swap(keys_down);
    }
    for (int8 byte : held) {
        BMessage m(B_KEY_UP);
        m.AddInt8("byte", byte);
        post_to_windows(m);
    }
    return EM_FALSE;
}

bool input_up = false;

void start_input()
{
    if (input_up)
        return;
    input_up = true;
    pthread_t browser = EM_CALLBACK_THREAD_CONTEXT_MAIN_BROWSER_THREAD;
    emscripten_set_keydown_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                              on_key, browser);
    emscripten_set_keyup_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                            on_key, browser);
    emscripten_set_blur_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE,
                                           on_blur, browser);
}

}  // namespace

void main_wait(bigtime_t timeout)
{
    std::unique_lock<std::mutex> lock(wake_mutex);
    wake_cv.wait_for(lock, std::chrono::microseconds(timeout), [] { return woken; });
    woken = false;
}

void wake_main()
{
    if (on_main_thread())
        return;
    {
        std::lock_guard<std::mutex> lock(wake_mutex);
        woken = true;
    }
    wake_cv.notify_all();
}

void display_pump() {}

void display_present_all()
{
    for (BDirectWindow *w : windows())
        present(w->display_.get());
}

void display_shutdown() {}

}  // namespace platform

// A file handed to the page (dropped, picked, or named in the address) for the
// program to open: the window gets it as a drop, B_SIMPLE_DATA with the file
// in "refs". Browser's thread.
extern "C" EMSCRIPTEN_KEEPALIVE void quorl_web_open(const char *path)
{
    if (path == nullptr || *path == 0)
        return;
    entry_ref ref{path};
    BMessage m(B_SIMPLE_DATA);
    m.AddRef("refs", &ref);
    platform::post_to_windows(m);
}

// ---------------------------------------------------------------------------

BDirectWindow::BDirectWindow(BRect frame, const char *title, window_type, uint32, uint32)
    : BLooper(title), display_(new Display)
{
    Display *d = display_.get();
    d->owner = this;
    d->title = title != nullptr ? title : "";
    d->w = std::max(int32(frame.right) - int32(frame.left) + 1, 1);
    d->h = std::max(int32(frame.bottom) - int32(frame.top) + 1, 1);
    d->screen.assign(size_t(d->w) * size_t(d->h) * 2, 0);
    d->rgba.assign(size_t(d->w) * size_t(d->h) * 4, 0);
    platform::add_window(this);
}

BDirectWindow::~BDirectWindow()
{
    platform::remove_window(this);
    Display *d = display_.get();
    platform::call_on_main([d] {
        if (d->connected) {
            d->connected = false;
            platform::deliver(d, B_DIRECT_STOP);
        }
    });
}

void BDirectWindow::Show()
{
    Display *d = display_.get();
    platform::call_on_main([d] {
        platform::start_input();
        d->shown = true;
        MAIN_THREAD_EM_ASM({ if (Module.quorlTitle) Module.quorlTitle(UTF8ToString($0)); },
                           d->title.c_str());
        platform::update_connection(d);
    });
    StartLooperThread();
}

void BDirectWindow::Hide()
{
    Display *d = display_.get();
    platform::call_on_main([d] {
        d->shown = false;
        platform::update_connection(d);
    });
}

// The page's canvas fills the browser's screen or goes back into the page.
// Browsers allow it only soon after a key or a click, which is how a viewer
// asks for it.
status_t BDirectWindow::SetFullScreen(bool enable)
{
    Display *d = display_.get();
    platform::call_on_main([d, enable] {
        d->fullscreen = enable;
        MAIN_THREAD_ASYNC_EM_ASM({ if (Module.quorlFullScreen) Module.quorlFullScreen($0); },
                                 enable ? 1 : 0);
    });
    return B_OK;
}

void BDirectWindow::SetTitle(const char *title)
{
    Display *d = display_.get();
    std::string t = title != nullptr ? title : "";
    platform::call_on_main([d, &t] {
        d->title = t;
        MAIN_THREAD_EM_ASM({ if (Module.quorlTitle) Module.quorlTitle(UTF8ToString($0)); },
                           d->title.c_str());
    });
}

// The page does not capture the mouse: mouse look stays off.
status_t BDirectWindow::SetMouseCapture(bool enable) { return enable ? B_ERROR : B_OK; }
