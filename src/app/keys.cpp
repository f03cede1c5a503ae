// Upper and lower case, shifted and unshifted characters of one key share a
// bit, so that a key released with another shift state than it was pressed
// with still clears what it set.
#include "app/keys.h"

#include "platform/DirectWindow.h"
#include "player/player.h"

int32 key_mask(int8 byte) {
    switch (byte) {
    case B_UP_ARROW: return KEY_FORWARD;
    case B_DOWN_ARROW: return KEY_BACKWARD;
    case B_LEFT_ARROW: return KEY_TURN_LEFT;
    case B_RIGHT_ARROW: return KEY_TURN_RIGHT;
    case ',':
    case '<': return KEY_STEP_LEFT;
    case '.':
    case '>': return KEY_STEP_RIGHT;
    case 'C':
    case 'c': return KEY_CROUCH;
    case ' ':
    case 'D':
    case 'd': return KEY_JUMP;
    case 'A':
    case 'a': return KEY_LOOK_UP;
    case 'Z':
    case 'z': return KEY_LOOK_DOWN;
    case '[':
    case '{': return KEY_ROLL_LEFT;
    case ']':
    case '}': return KEY_ROLL_RIGHT;
    case B_ENTER: return KEY_LEVEL;
    case B_TAB: return KEY_RUN;
    default: return 0;
    }
}
