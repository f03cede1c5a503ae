// The browser's key names into key message bytes and function keys.
#include <gtest/gtest.h>

#include "platform/DirectWindow.h"
#include "platform/web/keys.h"

using platform::web_function_key;
using platform::web_key_byte;

// Each row goes through web_key_byte on its own. EXPECT lets the loop go on after a failure, and
// the streamed key tells which row broke.
TEST(WebKeys, NamesAndCharacters) {
    const struct {
        const char *key;
        int byte;
    } table[] = {
        {"ArrowUp", 0x1e}, {"ArrowDown", 0x1f}, {"ArrowLeft", 0x1c}, {"ArrowRight", 0x1d},
        {"Tab", 0x09},     {"Enter", 0x0a},     {"Escape", 0x1b},    {"Backspace", 0x08},
        {"Delete", 0x7f},  {" ", 0x20},         {"a", 'a'},          {"A", 'A'},
        {"<", '<'},        {"}", '}'},          {"~", '~'},          {"5", '5'},
    };
    for (const auto &t : table) {
        // No row expects 0, so a call that returns true without storing a byte still fails the
        // comparison.
        int8 byte = 0;
        EXPECT_TRUE(web_key_byte(t.key, &byte)) << t.key;
        EXPECT_EQ(byte, int8(t.byte)) << t.key;
    }
    // Keys that type nothing the viewer knows: no byte, and the byte is left.
    for (const char *key : {"Shift", "Control", "F5", "ab", "", "\xc3\xa9", "\x7f", "Unidentified"}) {
        int8 byte = 42;
        // "\x7f" is refused as a raw character although the name "Delete" gives that same byte;
        // "\xc3\xa9" is one accented letter, but two bytes in UTF-8.
        EXPECT_FALSE(web_key_byte(key, &byte)) << key;
        EXPECT_EQ(byte, 42) << key;
    }
    // Left unset because only the refusal of a null key is checked here.
    int8 byte;
    EXPECT_FALSE(web_key_byte(nullptr, &byte));
}

TEST(WebKeys, FunctionKeys) {
    const struct {
        const char *key;
        int32 fkey;
    } table[] = {{"F1", B_F1_KEY}, {"F9", B_F9_KEY}, {"F10", B_F10_KEY}, {"F11", B_F11_KEY}, {"F12", B_F12_KEY}};
    for (const auto &t : table) {
        int32 fkey = 0;
        EXPECT_TRUE(web_function_key(t.key, &fkey)) << t.key;
        EXPECT_EQ(fkey, t.fkey) << t.key;
    }
    // F0 and F13 lie just outside F1 to F12. F19, F100 and F1x begin with the valid "F1", so
    // matching a prefix alone would fail here.
    for (const char *key : {"F0", "F13", "F19", "F100", "F", "f1", "F1x", "Fn", "a", ""}) {
        int32 fkey = 7;
        EXPECT_FALSE(web_function_key(key, &fkey)) << key;
        EXPECT_EQ(fkey, 7) << key;
    }
}
