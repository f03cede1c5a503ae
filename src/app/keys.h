// The key table: the byte of a key message to its bit in player_keys.
#pragma once
#include "platform/OS.h"

// The key-state bit of a key, 0 for a key the table does not name.
int32 key_mask(int8 byte);
