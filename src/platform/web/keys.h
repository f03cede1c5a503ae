// The byte a key message carries, from the browser's name of the key.
#pragma once
#include "platform/OS.h"

namespace platform {

// key: a keyboard event's "key", the character the key types with the shift
// and caps lock state already applied ("a", "A", "<"), or the name of a key
// that types none ("ArrowUp", "Enter"). False for keys without a byte.
bool web_key_byte(const char *key, int8 *byte);
// The "key" of a function key ("F1" to "F12": B_F1_KEY...), false for others.
bool web_function_key(const char *key, int32 *fkey);

}  // namespace platform
