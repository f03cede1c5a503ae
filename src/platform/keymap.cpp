// Desktop key codes into the bytes of key messages.
#include "platform/keymap.h"
#include "platform/DirectWindow.h"

#include <SDL.h>

#include <cstring>

namespace platform {

// Turns a desktop key code into a message byte: named keys go through the switch, printable ones
// have shift and caps lock applied here, and on false the output is left unwritten.
bool key_byte(int32 sym, bool shift, bool caps, int8 *byte) {
    switch (sym) {
    case SDLK_UP: *byte = B_UP_ARROW; return true;
    case SDLK_DOWN: *byte = B_DOWN_ARROW; return true;
    case SDLK_LEFT: *byte = B_LEFT_ARROW; return true;
    case SDLK_RIGHT: *byte = B_RIGHT_ARROW; return true;
    case SDLK_TAB: *byte = B_TAB; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: *byte = B_ENTER; return true;
    case SDLK_ESCAPE: *byte = B_ESCAPE; return true;
    case SDLK_BACKSPACE: *byte = B_BACKSPACE; return true;
    case SDLK_DELETE: *byte = B_DELETE; return true;
    case SDLK_SPACE: *byte = B_SPACE; return true;
    default: break;
    }
    // Tested before the cast to char, which would cut a large code down to a printable one:
    // SDLK_F1, 0x4000003a, would become ':'.
    if (sym < 0x21 || sym > 0x7e)
        return false;
    char c = char(sym);
    if (c >= 'a' && c <= 'z') {
        // Shift and caps lock together cancel out, leaving the letter small.
        if (shift != caps)
            c = char(c - 'a' + 'A');
    } else if (shift) {
        // The shifted row of a US keyboard.
        static const char plain[] = "`1234567890-=[]\\;',./";
        // Must stay parallel to plain, index for index: '2' is at 2 in both, giving '@'.
        static const char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
        const char *p = std::strchr(plain, c);
        if (p != nullptr)
            c = shifted[p - plain];
    }
    *byte = int8(c);
    return true;
}

bool function_key(int32 sym, int32 *key) {
    if (sym < SDLK_F1 || sym > SDLK_F12)
        return false;
    *key = B_F1_KEY + (sym - SDLK_F1);
    return true;
}

}  // namespace platform
