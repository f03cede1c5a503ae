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
#include "platform/DirectWindow.h"
#include "platform/Application.h"
#include "platform/internal.h"
#include "platform/web/keys.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

const screen_id B_MAIN_SCREEN_ID = {0};

struct BDirectWindow::Display {
    BDirectWindow *owner = nullptr;
    std::string title;
    int32 w = 0, h = 0;  // content size, screen pixels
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

// Calls DirectConnected with the screen record as it stands. The main thread
// is the platform's connection thread here: never the window's own thread.
void deliver(Display *d, uint32 state, bool no_clip = false) {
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

void update_connection(Display *d) {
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
void widen(const uint8 *src, uint8 *dst, size_t n) {
    for (size_t i = 0; i < n; i++) {
        unsigned p = unsigned(src[2 * i]) | unsigned(src[2 * i + 1]) << 8;
        unsigned r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
        dst[4 * i] = uint8((r5 << 3) | (r5 >> 2));
        dst[4 * i + 1] = uint8((g6 << 2) | (g6 >> 4));
        dst[4 * i + 2] = uint8((b5 << 3) | (b5 >> 2));
        dst[4 * i + 3] = 255;
    }
}

void present(Display *d) {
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

// Input, on the browser's thread. A key goes down only without Ctrl or Meta
// (the browser's shortcuts), and with Alt only for Enter; it comes up whatever
// is held, so that no key stays down. Escape is the browser's (it leaves full
// screen and the mouse capture): a page does not close itself. The function
// keys all reach the program, but F1 to F9 keep the browser's meaning too.
struct held_key {
    int8 byte;
    int32 fkey;
    bool operator<(const held_key &o) const { return byte != o.byte ? byte < o.byte : fkey < o.fkey; }
};
std::mutex input_mutex;
std::set<held_key> keys_down;
bool mouse_captured = false;  // under input_mutex

void post_to_windows(const BMessage &m) {
    for (BDirectWindow *w : windows())
        w->PostMessage(&m);
}

BMessage key_message(bool down, held_key k, int32 modifiers, int32 repeat) {
    BMessage m(down ? B_KEY_DOWN : B_KEY_UP);
    m.AddInt8("byte", k.byte);
    if (k.byte == B_FUNCTION_KEY)
        m.AddInt32("key", k.fkey);
    m.AddInt32("modifiers", modifiers);
    if (down)
        m.AddInt32("be:key_repeat", repeat);
    return m;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent *e, void *) {
    held_key k{0, 0};
    if (web_function_key(e->key, &k.fkey))
        k.byte = B_FUNCTION_KEY;
    else if (!web_key_byte(e->key, &k.byte) || k.byte == B_ESCAPE)
        return EM_FALSE;
    bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (down && (e->ctrlKey || e->metaKey || (e->altKey && k.byte != B_ENTER)))
        return EM_FALSE;
    {
        std::lock_guard<std::mutex> lock(input_mutex);
        if (down)
            keys_down.insert(k);
        else
            keys_down.erase(k);
    }
    int32 modifiers =
        (e->shiftKey ? B_SHIFT_KEY : 0) | (e->altKey ? B_COMMAND_KEY : 0) | (e->ctrlKey ? B_CONTROL_KEY : 0);
    post_to_windows(key_message(down, k, modifiers, e->repeat ? 1 : 0));
    return k.byte != B_FUNCTION_KEY || k.fkey >= B_F10_KEY;
}

// The window's focus is the page's. Losing it lets go of every held key, as
// the desktop does, and ends a mouse capture.
EM_BOOL on_focus(int type, const EmscriptenFocusEvent *, void *) {
    bool active = type == EMSCRIPTEN_EVENT_FOCUS;
    std::set<held_key> held;
    if (!active) {
        std::lock_guard<std::mutex> lock(input_mutex);
        held.swap(keys_down);
    }
    for (const held_key &k : held)
        post_to_windows(key_message(false, k, 0, 0));
    BMessage m(B_WINDOW_ACTIVATED);
    m.AddInt8("active", active ? 1 : 0);
    post_to_windows(m);
    return EM_FALSE;
}

// While the canvas holds the pointer, its motion goes to the window, in CSS
// pixels (the page's own pixels, as the desktop's).
EM_BOOL on_mouse_move(int, const EmscriptenMouseEvent *e, void *) {
    {
        std::lock_guard<std::mutex> lock(input_mutex);
        if (!mouse_captured)
            return EM_FALSE;
    }
    if (e->movementX == 0 && e->movementY == 0)
        return EM_FALSE;
    BMessage m(B_MOUSE_MOVED);
    m.AddInt32("dx", int32(e->movementX));
    m.AddInt32("dy", int32(e->movementY));
    post_to_windows(m);
    return EM_TRUE;
}

// The browser let go of the pointer (Escape, another window): the capture is
// over, as when the focus goes.
EM_BOOL on_pointer_lock(int, const EmscriptenPointerlockChangeEvent *e, void *) {
    std::lock_guard<std::mutex> lock(input_mutex);
    if (!e->isActive)
        mouse_captured = false;
    return EM_FALSE;
}

bool input_up = false;

void start_input() {
    if (input_up)
        return;
    input_up = true;
    pthread_t browser = EM_CALLBACK_THREAD_CONTEXT_MAIN_BROWSER_THREAD;
    const char *win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback_on_thread(win, nullptr, EM_TRUE, on_key, browser);
    emscripten_set_keyup_callback_on_thread(win, nullptr, EM_TRUE, on_key, browser);
    emscripten_set_focus_callback_on_thread(win, nullptr, EM_TRUE, on_focus, browser);
    emscripten_set_blur_callback_on_thread(win, nullptr, EM_TRUE, on_focus, browser);
    emscripten_set_mousemove_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, on_mouse_move,
                                                browser);
    emscripten_set_pointerlockchange_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE,
                                                        on_pointer_lock, browser);
}

}  // namespace

void main_wait(bigtime_t timeout) { wait_for_waker(timeout); }

void wake_main() {
    if (on_main_thread())
        return;
    wake_waiter();
}

void display_pump() {}

void display_present_all() {
    for (BDirectWindow *w : windows())
        present(w->display_.get());
}

void display_shutdown() {}

}  // namespace platform

// A file handed to the page (dropped, picked, or named in the address) for the
// program to open: the window gets it as a drop, B_SIMPLE_DATA with the file
// in "refs". Browser's thread.
extern "C" EMSCRIPTEN_KEEPALIVE void quorl_web_open(const char *path) {
    if (path == nullptr || *path == 0)
        return;
    entry_ref ref{path};
    BMessage m(B_SIMPLE_DATA);
    m.AddRef("refs", &ref);
    platform::post_to_windows(m);
}

// ---------------------------------------------------------------------------

BDirectWindow::BDirectWindow(BRect frame, const char *title, window_type, uint32, uint32)
    : BLooper(title), display_(new Display) {
    Display *d = display_.get();
    d->owner = this;
    d->title = title != nullptr ? title : "";
    d->w = std::max(int32(frame.right) - int32(frame.left) + 1, 1);
    d->h = std::max(int32(frame.bottom) - int32(frame.top) + 1, 1);
    d->screen.assign(size_t(d->w) * size_t(d->h) * 2, 0);
    d->rgba.assign(size_t(d->w) * size_t(d->h) * 4, 0);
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
    });
}

void BDirectWindow::Show() {
    Display *d = display_.get();
    platform::call_on_main([d] {
        platform::start_input();
        d->shown = true;
        MAIN_THREAD_EM_ASM(
            {
                if (Module.quorlTitle)
                    Module.quorlTitle(UTF8ToString($0));
            },
            d->title.c_str());
        platform::update_connection(d);
    });
    StartLooperThread();
}

void BDirectWindow::Hide() {
    Display *d = display_.get();
    platform::call_on_main([d] {
        d->shown = false;
        platform::update_connection(d);
    });
}

// The page's canvas fills the browser's screen or goes back into the page.
// Browsers allow it only soon after a key or a click, which is how a viewer
// asks for it.
status_t BDirectWindow::SetFullScreen(bool enable) {
    Display *d = display_.get();
    platform::call_on_main([d, enable] {
        d->fullscreen = enable;
        MAIN_THREAD_ASYNC_EM_ASM(
            {
                if (Module.quorlFullScreen)
                    Module.quorlFullScreen($0);
            },
            enable ? 1 : 0);
    });
    return B_OK;
}

void BDirectWindow::SetTitle(const char *title) {
    std::string t = title != nullptr ? title : "";
    Display *d = display_.get();
    platform::call_on_main([d, &t] {
        d->title = t;
        MAIN_THREAD_EM_ASM(
            {
                if (Module.quorlTitle)
                    Module.quorlTitle(UTF8ToString($0));
            },
            t.c_str());
    });
}

// The canvas takes the pointer (pointer lock). The browser grants it only to
// a page that has the focus, soon after a key or a click; a refusal or a
// later release ends the capture.
status_t BDirectWindow::SetMouseCapture(bool enable) {
    Display *d = display_.get();
    status_t result = B_OK;
    platform::call_on_main([d, enable, &result] {
        if (!enable) {
            {
                std::lock_guard<std::mutex> lock(platform::input_mutex);
                platform::mouse_captured = false;
            }
            MAIN_THREAD_EM_ASM({
                if (document.pointerLockElement)
                    document.exitPointerLock();
            });
            return;
        }
        if (!d->shown) {
            result = B_ERROR;
            return;
        }
        int asked = MAIN_THREAD_EM_ASM_INT({
            if (!document.hasFocus() || !Module.canvas || !Module.canvas.requestPointerLock)
                return 0;
            var p = Module.canvas.requestPointerLock();
            if (p && p.catch)
                p.catch(function(){});
            return 1;
        });
        if (!asked) {
            result = B_ERROR;
            return;
        }
        std::lock_guard<std::mutex> lock(platform::input_mutex);
        platform::mouse_captured = true;
    });
    return result;
}
