// The browser's key names into the bytes of key messages.
#include "platform/web/keys.h"

#include <cstring>

#include "platform/DirectWindow.h"

namespace platform {

// Matches the browser's key names against a short table or takes a single ASCII character as its
// own byte; shift is already applied in the name, so no modifiers are needed.
bool web_key_byte(const char *key, int8 *byte) {
    static const struct {
        const char *name;
        int8 byte;
    } named[] = {
        {"ArrowUp", B_UP_ARROW},
        {"ArrowDown", B_DOWN_ARROW},
        {"ArrowLeft", B_LEFT_ARROW},
        {"ArrowRight", B_RIGHT_ARROW},
        {"Tab", B_TAB},
        {"Enter", B_ENTER},
        {"Escape", B_ESCAPE},
        {"Backspace", B_BACKSPACE},
        {"Delete", B_DELETE},
    };
    if (key == nullptr)
        return false;
    for (const auto &k : named) {
        if (std::strcmp(key, k.name) == 0) {
            *byte = k.byte;
            return true;
        }
    }
    // One printable character of ASCII, the space included.
    if (key[0] >= 0x20 && key[0] <= 0x7e && key[1] == 0) {
        *byte = int8(key[0]);
        return true;
    }
    return false;
}

bool web_function_key(const char *key, int32 *fkey) {
    // A bare "F" is the letter: its terminator fails the '1' test, so it is left to web_key_byte.
    if (key == nullptr || key[0] != 'F' || key[1] < '1' || key[1] > '9')
        return false;
    // For "F12" n starts as 1 and becomes 1 * 10 + 2 = 12; "F1x" is refused, and "F13" fails the
    // limit below.
    int n = key[1] - '0';
    if (key[2] >= '0' && key[2] <= '9' && key[3] == 0)
        n = n * 10 + (key[2] - '0');
    else if (key[2] != 0)
        return false;
    if (n > 12)
        return false;
    *fkey = B_F1_KEY + (n - 1);
    return true;
}

}  // namespace platform
