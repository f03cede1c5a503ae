// A window whose content the program writes straight into the screen's frame
// buffer. The screen here is a 16-bit 5-6-5 pixel surface that the platform
// shows on the desktop, every pixel blown up to a square of k x k desktop
// pixels, k the largest whole factor that leaves a fifth of the desktop free.
// In full screen the screen is the desktop itself (k = 1) and the content
// covers all of it: how a program fills it is the program's affair.
//
// Screen coordinates are those of that surface: one unit is one of the
// program's pixels. A rectangle includes its right column and bottom row, so
// the content (100, 100, 420, 340) is 321 x 241 pixels.
#pragma once
#include <memory>
#include <string>

#include "platform/Looper.h"

struct BRect {
    float left, top, right, bottom;
    BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
};

struct clipping_rect {
    int32 left, top, right, bottom;  // inclusive
};

enum : uint32 {
    B_DIRECT_MODE_MASK = 15,
    B_DIRECT_START = 0,
    B_DIRECT_STOP = 1,
    B_DIRECT_MODIFY = 2,
};

// The frame buffer connection as it stands after a change.
struct direct_buffer_info {
    uint32 buffer_state;  // B_DIRECT_START, B_DIRECT_MODIFY or B_DIRECT_STOP
    void *bits;           // the screen's top-left pixel
    int32 bytes_per_row;
    uint32 bits_per_pixel;        // always 16
    clipping_rect window_bounds;  // the whole content, possibly partly off the screen
    uint32 clip_list_count;
    clipping_rect *clip_list;  // the visible parts of the content, within the screen
};

enum window_type { B_TITLED_WINDOW = 1 };
enum : uint32 {
    B_NOT_RESIZABLE = 0x02,
    B_NOT_ZOOMABLE = 0x40,
};
enum : uint32 { B_CURRENT_WORKSPACE = 0 };

struct screen_id {
    int32 id;
};
extern const screen_id B_MAIN_SCREEN_ID;

// Key messages (B_KEY_DOWN, B_KEY_UP) carry:
// - "byte" (int8): the key's code below; printable keys come as the character
//   they type, the shift state included;
// - "modifiers" (int32): the modifier keys held, B_SHIFT_KEY and so on;
// - "be:key_repeat" (int32): 0 for a key just pressed, more for the
//   keyboard's repeats of a held key (B_KEY_DOWN only);
// - "key" (int32), with the byte B_FUNCTION_KEY: which function key.
enum : int8 {
    B_BACKSPACE = 0x08,
    B_TAB = 0x09,
    B_ENTER = 0x0a,
    B_FUNCTION_KEY = 0x10,
    B_ESCAPE = 0x1b,
    B_LEFT_ARROW = 0x1c,
    B_RIGHT_ARROW = 0x1d,
    B_UP_ARROW = 0x1e,
    B_DOWN_ARROW = 0x1f,
    B_SPACE = 0x20,
    B_DELETE = 0x7f,
};

enum : int32 {
    B_F1_KEY = 0x02,
    B_F2_KEY,
    B_F3_KEY,
    B_F4_KEY,
    B_F5_KEY,
    B_F6_KEY,
    B_F7_KEY,
    B_F8_KEY,
    B_F9_KEY,
    B_F10_KEY,
    B_F11_KEY,
    B_F12_KEY,  // 0x0b, 0x0c, 0x0d
};
enum : int32 {
    B_SHIFT_KEY = 0x01,
    B_COMMAND_KEY = 0x02,  // Alt on a PC keyboard
    B_CONTROL_KEY = 0x04,
};

// While the mouse is captured (SetMouseCapture), B_MOUSE_MOVED messages carry
// its motion: "dx" and "dy" (int32), desktop pixels, right and down positive.

class BDirectWindow : public BLooper {
public:
    // frame: the content rectangle in screen coordinates. Nothing shows until
    // the first Show.
    BDirectWindow(BRect frame, const char *title, window_type type, uint32 flags,
                  uint32 workspace = B_CURRENT_WORKSPACE);
    ~BDirectWindow() override;

    // Puts the window on the desktop and starts its thread (the first time).
    // Direct access starts (B_DIRECT_START) before Show returns.
    void Show();
    // Takes the window off the desktop; the B_DIRECT_STOP has been handled by
    // DirectConnected before Hide returns.
    void Hide();
    // Returns once every display request made so far has been carried out.
    void Sync();
    // Closes the window without asking QuitRequested: its thread ends and
    // deletes the window; one whose thread never started is deleted at once.
    // Returns at once; any thread may call it.
    void Quit();
    // Covers the whole desktop with the content (true) or goes back to the
    // window (false). Direct access goes on through the change with a new
    // record (another screen, other bounds).
    status_t SetFullScreen(bool enable);
    // The title bar's text. Any thread.
    void SetTitle(const char *title);
    // Captures the mouse (true): the pointer is hidden and held in the window,
    // and its motion comes as B_MOUSE_MOVED. B_ERROR when the window cannot
    // take it (it is not shown or has not the focus). Losing the focus ends a
    // capture, as does false.
    status_t SetMouseCapture(bool enable);

    // Called on the window's thread when the window gains (true) or loses
    // (false) the keyboard focus.
    virtual void WindowActivated(bool active);
    // B_WINDOW_ACTIVATED goes to WindowActivated; anything else is ignored.
    void MessageReceived(BMessage *message) override;

    // Called on the platform's connection thread, never on the window's own
    // thread, whenever direct access starts, changes or stops; the record
    // holds until the next call.
    virtual void DirectConnected(direct_buffer_info *info);

    // Direct access works in a window on every screen this platform drives.
    static bool SupportsWindowMode(screen_id id = B_MAIN_SCREEN_ID);

    bool QuitRequested() override;

    struct Display;
    std::unique_ptr<Display> display_;  // the platform's side of the window
};
