// The byte a key message carries, from the desktop's key code.
#pragma once
#include "platform/OS.h"

namespace platform {

// sym: the key's code as the desktop reports it (for printable keys the
// unshifted character of a US keyboard). Shift gives the shifted character,
// caps lock the other case of a letter. False for keys without a byte.
bool key_byte(int32 sym, bool shift, bool caps, int8 *byte);
// The "key" of a function key (B_F1_KEY...), false for other keys.
bool function_key(int32 sym, int32 *key);

}  // namespace platform
