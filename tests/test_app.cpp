// The viewer's shell: the pixels it puts on the screen and where, its clock,
// the level's path, the key table, and the rules of the screen connection.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/level.h"
#include "app/options.h"
#include "app/present.h"
#include "app/quorlApp.h"
#include "app/quorlWin.h"
#include "app/screenshot.h"
#include "common/png_image.h"
#include "levelkit.h"
#include "map/map.h"
#include "map/ttexture.h"
#include "platform/Application.h"
#include "platform/Entry.h"
#include "platform/keymap.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/geom.h"
#include "tempfile.h"

namespace {

void set_entry(unsigned char *pal, int i, int r, int g, int b) {
    pal[3 * i] = (unsigned char)r;
    pal[3 * i + 1] = (unsigned char)g;
    pal[3 * i + 2] = (unsigned char)b;
}

TEST(Presentation, PalettePixels) {
    struct Case {
        int r, g, b;
        uint16 pixel;
    };
    // The last row takes each channel through its own shift: 0x84, 0x42 and 0x21 lose three bits
    // and become 16, 8 and 4, and 16 << 11 | 8 << 6 | 4 is 0x8204. The rows of 7 and 8 sit on
    // either side of the first step, and white is 0xFFDF because bit 5 stays clear.
    const Case cases[] = {
        {255, 255, 255, 0xFFDF}, {255, 0, 0, 0xF800}, {0, 255, 0, 0x07C0},        {0, 0, 255, 0x001F},
        {7, 7, 7, 0x0000},       {8, 8, 8, 0x0841},   {0x84, 0x42, 0x21, 0x8204},
    };
    unsigned char pal[768 + 4] = {};
    for (const Case &c : cases) {
        set_entry(pal, 200, c.r, c.g, c.b);
        EXPECT_EQ(palette_pixel(pal, 200), c.pixel) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Presentation, LineCpyPairsLeftPixelFirst) {
    // lineCpy takes no palette and reads the global one, so the colours have to be set there.
    set_entry(palette, 1, 255, 0, 0);
    set_entry(palette, 2, 0, 0, 255);
    const unsigned char src[4] = {1, 2, 2, 1};
    unsigned char dst[10];
    std::memset(dst, 0xAA, sizeof dst);
    lineCpy(dst, src, 4);
    // Red is 0xF800 and goes out as 00 F8, blue is 0x001F and goes out as 1F 00. The two trailing
    // AA bytes lie past the fourth pixel and show that the copy stops in time.
    const unsigned char want[10] = {0x00, 0xF8, 0x1F, 0x00, 0x1F, 0x00, 0x00, 0xF8, 0xAA, 0xAA};
    EXPECT_EQ(0, std::memcmp(dst, want, sizeof want));
}

// A w x h frame of varied indices, its rows frame_row bytes apart (the padding
// an index of its own that never shows), and a palette where every index
// gives a different pixel.
struct SmallScreen {
    enum { SW = 40, SH = 20, GUARD = 0xEE };
    static const int32 row = SW * 2 + 6;  // rows with slack, as a real screen may have
    std::vector<uint8> bytes = std::vector<uint8>(size_t(row) * SH, GUARD);
    unsigned char pal[768 + 4] = {};
    std::vector<unsigned char> frame;
    uint32 w, h;
    size_t frame_row;

    // The parameter row hides the static member of that name here; 0 means that the frame's rows
    // are packed, fw bytes apart.
    SmallScreen(uint32 fw, uint32 fh, size_t row = 0) : w(fw), h(fh), frame_row(row ? row : fw) {
        for (int i = 0; i < 256; i++)
            set_entry(pal, i, (i * 8) & 255, (i * 40) & 255, (i * 24 + 8) & 255);
        for (uint32 y = 0; y < fh; y++)
            for (size_t x = 0; x < frame_row; x++)
                frame.push_back(x < fw ? (unsigned char)((y * fw + x) * 7 + 3) : 255);
    }
    unsigned char index(int x, int y) const { return frame[size_t(y) * frame_row + size_t(x)]; }
    uint16 at(int x, int y) const {
        const uint8 *p = &bytes[size_t(y) * row + size_t(x) * 2];
        return uint16(p[0] | p[1] << 8);
    }
    void present(clipping_rect bounds, const std::vector<clipping_rect> &clip, uint32 pixel_bytes = 2) {
        present_frame(frame.data(), w, h, pal, bytes.data(), row, pixel_bytes, bounds,
                      clip.empty() ? nullptr : clip.data(), int32(clip.size()));
    }
    // Every screen pixel: the frame's pixel where (x, y) is inside the frame
    // and one of the rectangles, untouched otherwise; the row slack untouched.
    void expect(clipping_rect bounds, const std::vector<clipping_rect> &clip) const {
        int written = 0;
        // The wanted screen is worked out pixel by pixel, sharing no rectangle arithmetic with the
        // code under test. The frame's size bounds in_frame while a rectangle's right and bottom
        // belong to it, so a 10-wide frame at 5 covers columns 5 to 14 either way.
        for (int y = 0; y < SH; y++) {
            for (int x = 0; x < SW; x++) {
                bool in_frame =
                    x >= bounds.left && x < bounds.left + int(w) && y >= bounds.top && y < bounds.top + int(h);
                bool visible = false;
                for (const clipping_rect &r : clip)
                    visible |= x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
                // Untouched pixels read 0xEEEE, which has bit 5 set. A converted pixel has that
                // bit clear, so the two cannot be confused.
                uint16 want = GUARD | GUARD << 8;
                if (in_frame && visible) {
                    want = palette_pixel(pal, index(x - bounds.left, y - bounds.top));
                    written++;
                }
                ASSERT_EQ(at(x, y), want) << "pixel " << x << "," << y;
            }
            // The six bytes from 80 to 85 belong to the row but to no pixel, so a copy that runs
            // long at the right edge is caught here.
            for (int i = SW * 2; i < row; i++)
                ASSERT_EQ(bytes[size_t(y) * row + size_t(i)], GUARD) << "row slack " << y;
        }
        (void)written;
    }
};

TEST(Presentation, WritesOnlyInsideTheVisibleRectangles) {
    struct Case {
        const char *what;
        clipping_rect bounds;
        std::vector<clipping_rect> clip;
    };
    // Rectangles include their last row and column, so 5, 3, 14, 10 is exactly the 10 x 8 frame.
    // In the second case the rectangle 10, 6, 39, 19 may be written only where the frame reaches
    // it, columns 10 to 14 and rows 6 to 10.
    const Case cases[] = {
        {"whole frame visible", {5, 3, 14, 10}, {{5, 3, 14, 10}}},
        {"two rectangles, one reaching past the frame", {5, 3, 14, 10}, {{5, 3, 8, 5}, {10, 6, 39, 19}}},
        {"covered in the middle", {2, 2, 11, 9}, {{2, 2, 11, 4}, {2, 5, 4, 9}, {9, 5, 11, 9}}},
        {"partly off the left and top of the screen", {-4, -3, 5, 4}, {{0, 0, 5, 4}}},
        {"partly off the right and bottom", {35, 15, 44, 22}, {{35, 15, 39, 19}}},
        {"no visible rectangle", {5, 3, 14, 10}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallScreen s(10, 8);
        s.present(c.bounds, c.clip);
        s.expect(c.bounds, c.clip);
    }
}

TEST(Presentation, OnlySixteenBitScreens) {
    SmallScreen s(10, 8);
    // Four bytes to a pixel must make the call write nothing, hence the empty clip list in the
    // expectation that follows.
    s.present({0, 0, 9, 7}, {{0, 0, 39, 19}}, 4);
    s.expect({0, 0, 9, 7}, {});
}

TEST(Presentation, ScaledFramesAreWholeSquares) {
    struct Case {
        const char *what;
        uint32 w;
        size_t row;  // the frame's rows, bytes apart
        uint32 f;
        int32 left, top;
        std::vector<clipping_rect> clip;
    };
    // Each frame is four rows high. With factor 4 at -6, -5 the screen's corner pixel is 6 right
    // and 5 down in the enlarged frame, which is column 1, row 1 of the source.
    const Case cases[] = {
        {"factor 3, all visible", 6, 6, 3, 2, 1, {{0, 0, 39, 19}}},
        {"factor 2, cut by two rectangles", 6, 6, 2, 5, 3, {{0, 0, 9, 6}, {12, 8, 39, 19}}},
        {"factor 4, partly off the left and top", 6, 6, 4, -6, -5, {{0, 0, 39, 19}}},
        {"factor 1 is present_frame", 6, 6, 1, 7, 2, {{0, 0, 39, 19}}},
        {"no visible rectangle", 6, 6, 3, 2, 1, {}},
        // An odd width: the rasterizer's rows are padded to a multiple of 4.
        {"padded rows, factor 1", 7, 8, 1, 3, 2, {{0, 0, 39, 19}}},
        {"padded rows, factor 3", 5, 8, 3, 1, 1, {{0, 0, 39, 19}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallScreen s(c.w, 4, c.row);
        present_scaled(s.frame.data(), s.w, s.h, s.frame_row, c.f, s.pal, s.bytes.data(), s.row, 2, c.left, c.top,
                       c.clip.empty() ? nullptr : c.clip.data(), int32(c.clip.size()));
        for (int y = 0; y < SmallScreen::SH; y++) {
            for (int x = 0; x < SmallScreen::SW; x++) {
                int fx = x - c.left, fy = y - c.top;
                // The range test has to come before the division below: -1 / 3 is 0 in C++, so a
                // pixel just left of the frame would otherwise pass as column 0.
                bool in_frame = fx >= 0 && fy >= 0 && fx < int(s.w * c.f) && fy < int(s.h * c.f);
                bool visible = false;
                for (const clipping_rect &r : c.clip)
                    visible |= x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
                uint16 want = SmallScreen::GUARD | SmallScreen::GUARD << 8;
                if (in_frame && visible)
                    want = palette_pixel(s.pal, s.index(fx / int(c.f), fy / int(c.f)));
                ASSERT_EQ(s.at(x, y), want) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(Presentation, PlaceFrame) {
    struct Case {
        uint32 w, h;
        clipping_rect bounds;
        uint32 factor;
        int32 left, top;
    };
    // The factor is the largest whole number at which the frame fits both ways, but at least 1,
    // and the rest is split evenly. For 321 x 241 on 1920 x 1080 the width would allow 5 and the
    // height 4, so the factor is 4 and the margins are (1920 - 1284) / 2 = 318 and (1080 - 964) /
    // 2 = 58.
    const Case cases[] = {
        {320, 240, {100, 100, 420, 340}, 1, 100, 100},  // the window's 321 x 241 content
        {320, 240, {0, 0, 1279, 1023}, 4, 0, 32},       // a 1280 x 1024 desktop
        {320, 240, {0, 0, 1919, 1079}, 4, 320, 60},     // 1920 x 1080
        {320, 240, {0, 0, 639, 479}, 2, 0, 0},          // 640 x 480
        {320, 240, {-50, 10, 909, 729}, 3, -50, 10},    // 960 x 720, off the left
        // Other frame sizes.
        {640, 480, {100, 100, 740, 580}, 1, 100, 100},  // the window's 641 x 481 content
        {640, 480, {0, 0, 1919, 1079}, 2, 320, 60},
        {1920, 1080, {0, 0, 1919, 1079}, 1, 0, 0},  // the desktop's own size
        {1280, 720, {0, 0, 2559, 1439}, 2, 0, 0},
        {321, 241, {0, 0, 1919, 1079}, 4, 318, 58},  // odd sizes: the odd pixel right and down
        // Larger than the bounds: factor 1, centred, cut evenly.
        {320, 240, {0, 0, 199, 99}, 1, -60, -70},
        {3840, 2160, {0, 0, 1919, 1079}, 1, -960, -540},
        {3840, 2160, {0, 0, 1278, 1022}, 1, -1281, -569},  // odd: half a pixel to the top left, as when smaller
    };
    for (const Case &c : cases) {
        // A negative odd remainder must round down, not towards zero: 1279 - 3840 is -2561, whose
        // half gives -1281.
        frame_place p = place_frame(c.w, c.h, c.bounds);
        EXPECT_EQ(p.factor, c.factor) << c.w << "x" << c.h << " in " << c.bounds.right;
        EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h << " in " << c.bounds.right;
        EXPECT_EQ(p.top, c.top) << c.w << "x" << c.h << " in " << c.bounds.right;
    }
}

TEST(Presentation, RowsMatchLineCpy) {
    SmallScreen s(320, 2);
    // present_frame is handed a palette but lineCpy reads the global one; copying it there first
    // lets both convert from the same colours.
    std::memcpy(palette, s.pal, 768);
    std::vector<uint8> screen(320 * 2 * 2, 0);
    clipping_rect all{0, 0, 319, 1};
    present_frame(s.frame.data(), 320, 2, palette, screen.data(), 640, 2, all, &all, 1);
    std::vector<uint8> row(640);
    for (int y = 0; y < 2; y++) {
        lineCpy(row.data(), s.frame.data() + 320 * y, 320);
        EXPECT_EQ(0, std::memcmp(row.data(), screen.data() + 640 * y, 640)) << "row " << y;
    }
}

TEST(FrameLoop, TicksOfFourMilliseconds) {
    const bigtime_t start = 5000000000LL;
    // Times are in microseconds and a started tick does not count: 10000 / 4000 gives 2. The hour
    // needs the LL suffix, since 3600 * 1000000 does not fit a 32-bit int.
    EXPECT_EQ(frame_ticks(start, start + 10000), 2);
    EXPECT_EQ(frame_ticks(start, start + 3999), 0);
    EXPECT_EQ(frame_ticks(start, start + 4000), 1);
    EXPECT_EQ(frame_ticks(start, start + 3600LL * 1000000), 900000);  // an hour
}

TEST(LevelPath, BesideTheExecutable) {
    BPath p("/apps/viewer/run");
    ASSERT_EQ(p.InitCheck(), B_OK);
    EXPECT_STREQ(p.Leaf(), "run");
    // The leaf is cut from the end of the path and level.boo put in its place; the name of the
    // executable itself plays no part.
    EXPECT_EQ(level_path(p.Path(), p.Leaf()), "/apps/viewer/level.boo");

    // Far longer than any fixed buffer of the old kind.
    std::string dir = "/";
    // Ten names of 11 characters and twenty of 12, slashes included, give a folder of 351
    // characters with the leading one.
    for (int i = 0; i < 30; i++)
        dir += "directory" + std::to_string(i) + "/";
    BPath longp((dir + "quorl").c_str());
    EXPECT_EQ(level_path(longp.Path(), longp.Leaf()), dir + "level.boo");

    EXPECT_EQ(level_path(nullptr, nullptr), "");
}

TEST(LevelPath, RelativePathsAndLinks) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    BPath rel("./bin//quorl");
    EXPECT_EQ(std::string(rel.Path()), std::string(cwd) + "/bin/quorl");

    // The executable reached through a link is the link: its level lies
    // beside the link, not beside the link's target.
    char tmpl[] = "/tmp/quorl-app-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string base = tmpl;
    ASSERT_EQ(0,
              system(("mkdir -p " + base + "/real " + base + "/linked && touch " + base + "/real/quorl && ln -s " +
                      base + "/real/quorl " + base + "/linked/run")
                         .c_str()));
    entry_ref ref{base + "/linked/run"};
    BPath path;
    // The second argument of BEntry says whether to follow a link: false keeps linked/run, true
    // gives real/quorl. The level lookup depends on the unfollowed path.
    ASSERT_EQ(BEntry(&ref, false).GetPath(&path), B_OK);
    EXPECT_EQ(level_path(path.Path(), path.Leaf()), base + "/linked/level.boo");
    ASSERT_EQ(BEntry(&ref, true).GetPath(&path), B_OK);
    EXPECT_EQ(std::string(path.Path()), base + "/real/quorl");
    system(("rm -rf " + base).c_str());
}

TEST(Keys, DesktopKeysIntoBytes) {
    struct Case {
        int32 sym;
        bool shift, caps;
        int8 byte;
    };
    // For a letter, shift and caps lock cancel each other; caps lock alone leaves a comma as it
    // is.
    const Case cases[] = {
        {'a', false, false, 'a'}, {'a', true, false, 'A'}, {'a', false, true, 'A'},  {'a', true, true, 'a'},
        {',', true, false, '<'},  {'.', true, false, '>'}, {'[', true, false, '{'},  {']', true, false, '}'},
        {'1', true, false, '!'},  {',', false, true, ','}, {'z', false, false, 'z'},
    };
    for (const Case &c : cases) {
        int8 b = 0;
        ASSERT_TRUE(platform::key_byte(c.sym, c.shift, c.caps, &b)) << char(c.sym);
        EXPECT_EQ(b, c.byte) << char(c.sym) << " shift " << c.shift << " caps " << c.caps;
    }
    int8 b = 0;
    EXPECT_FALSE(platform::key_byte(0x4000003A, false, false, &b));  // F1

    // Function keys come as B_FUNCTION_KEY with their own code.
    const struct {
        int32 sym;
        int32 key;
    } fkeys[] = {
        {0x4000003A, B_F1_KEY},
        {0x40000043, B_F10_KEY},
        {0x40000044, B_F11_KEY},
        {0x40000045, B_F12_KEY},
    };
    for (const auto &k : fkeys) {
        int32 key = 0;
        ASSERT_TRUE(platform::function_key(k.sym, &key)) << k.sym;
        EXPECT_EQ(key, k.key) << k.sym;
    }
    int32 key = 0;
    EXPECT_FALSE(platform::function_key('a', &key));
    // 0x46 follows F12's 0x45 directly, so this checks the upper end of the range.
    EXPECT_FALSE(platform::function_key(0x40000046, &key));  // Print Screen
}

TEST(Messages, Int32Fields) {
    BMessage m(B_KEY_DOWN);
    int32 v = 77;
    // A failed lookup must leave the caller's value alone, so that a default set beforehand
    // survives.
    EXPECT_EQ(m.FindInt32("key", &v), B_NAME_NOT_FOUND);
    EXPECT_EQ(v, 77);
    // Fields are told apart by name and type together: the int8 and the int32 called key live side
    // by side, and the copy below still finds the int8.
    m.AddInt8("key", 5);
    EXPECT_EQ(m.FindInt32("key", &v), B_NAME_NOT_FOUND) << "an int8 is not an int32";
    m.AddInt32("key", -123456);
    ASSERT_EQ(m.FindInt32("key", &v), B_OK);
    EXPECT_EQ(v, -123456);
    BMessage copy = m;
    int8 b = 0;
    ASSERT_EQ(copy.FindInt8("key", &b), B_OK);
    EXPECT_EQ(b, 5);
}

TEST(Screenshot, NamesAndFiles) {
    // The names carry the time of day, so the zone is pinned; otherwise the expected strings would
    // hold on some machines and fail on others. tzset makes the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(screenshot_name(0), "quorl-19700101-000000.png");
    EXPECT_EQ(screenshot_name(1797930245), "quorl-20261222-090405.png");

    char tmpl[] = "/tmp/quorl-shot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // save_screenshot takes no folder and writes to the working directory, so the test moves into
    // an empty one where the two files are the only entries.
    ASSERT_EQ(chdir(tmpl), 0);
    std::vector<unsigned char> frame(320 * 240);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = (unsigned char)(i * 13 / 7);
    unsigned char pal[768 + 4] = {};
    for (int i = 0; i < 256; i++)
        set_entry(pal, i, i, 255 - i, (i * 5) & 255);
    // Two in the same second: the second gets a name of its own.
    ASSERT_TRUE(save_screenshot(frame.data(), 320, 240, pal));
    ASSERT_TRUE(save_screenshot(frame.data(), 320, 240, pal));
    std::vector<unsigned char> want;
    std::string error;
    // The frame is encoded again directly, and both files must equal it byte for byte, so the
    // encoder has to give the same bytes for the same frame.
    ASSERT_TRUE(qtools::encode_frame_png(frame.data(), 320, 240, pal, &want, &error)) << error;
    std::vector<std::string> names;
    DIR *dir = opendir(".");
    ASSERT_NE(dir, nullptr);
    while (dirent *e = readdir(dir))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(dir);
    // Plain order would put the -2 name first, since '-' sorts before '.'; comparing lengths first
    // keeps the earlier picture at index 0.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    ASSERT_EQ(names.size(), 2u);
    // The same second gives "-2"; a second that has passed in between, a
    // name of its own.
    EXPECT_EQ(names[0].size(), std::string("quorl-YYYYMMDD-HHMMSS.png").size()) << names[0];
    EXPECT_TRUE(names[1] == names[0].substr(0, names[0].size() - 4) + "-2.png" ||
                (names[1].size() == names[0].size() && names[1] > names[0]))
        << names[1];
    for (const std::string &n : names) {
        FILE *f = std::fopen(n.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<unsigned char> got;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            got.push_back((unsigned char)c);
        std::fclose(f);
        EXPECT_TRUE(got == want) << n << " is not the frame's PNG";
    }
    // Step out before the folder is removed, or the tests after this one would run in a directory
    // that no longer exists.
    ASSERT_EQ(chdir(old), 0);
    system((std::string("rm -rf ") + tmpl).c_str());
}

TEST(CommandLine, Table) {
    struct Case {
        std::vector<const char *> args;
        bool ok;
        const char *level;
        bool help, version;
        const char *error;  // part of the reason
        // Cases that give no size fall back on these, which makes them check the parser's defaults
        // too.
        int width = 320, height = 240;
    };
    const char *size_range = "--size: expected WIDTHxHEIGHT from 64x48 to 3840x2160, got ";
    // The table below keeps bare pointers into these strings, so they are named here to outlive
    // it; a temporary's c_str() would dangle by the time the loop reads it.
    const std::string bad_size[] = {size_range + std::string("'7x5'"), size_range + std::string("'4000x3000'"),
                                    size_range + std::string("'abc'"), size_range + std::string("'640x'")};
    const Case cases[] = {
        {{}, true, "", false, false, ""},
        {{"my.boo"}, true, "my.boo", false, false, ""},
        {{"--help"}, true, "", true, false, ""},
        {{"-h"}, true, "", true, false, ""},
        {{"--version"}, true, "", false, true, ""},
        {{"my.boo", "--help"}, true, "my.boo", true, false, ""},
        {{"--", "-odd.boo"}, true, "-odd.boo", false, false, ""},
        {{"-"}, true, "-", false, false, ""},
        {{"--fullscreen"}, false, "", false, false, "unknown option '--fullscreen'"},
        {{"-x", "my.boo"}, false, "", false, false, "unknown option '-x'"},
        {{"a.boo", "b.boo"}, false, "", false, false, "'a.boo' and 'b.boo'"},
        {{""}, false, "", false, false, "empty"},
        // The frame size, with its value after a space or an equals sign,
        // before or after the level; the smallest and largest sizes.
        {{"--size", "640x480"}, true, "", false, false, "", 640, 480},
        {{"my.boo", "--size=1920x1080"}, true, "my.boo", false, false, "", 1920, 1080},
        {{"--size=64x48"}, true, "", false, false, "", 64, 48},
        {{"--size", "3840x2160", "my.boo"}, true, "my.boo", false, false, "", 3840, 2160},
        {{"--size", "321x241"}, true, "", false, false, "", 321, 241},
        {{"--size", "7x5"}, false, "", false, false, bad_size[0].c_str()},
        {{"--size", "4000x3000"}, false, "", false, false, bad_size[1].c_str()},
        {{"--size=abc"}, false, "", false, false, bad_size[2].c_str()},
        {{"--size", "640x", "my.boo"}, false, "", false, false, bad_size[3].c_str()},
        {{"--size", "640x480x2"}, false, "", false, false, "got '640x480x2'"},
        {{"--size", "+640x480"}, false, "", false, false, "got '+640x480'"},
        {{"--size", "640x480", "--size", "64x48"}, false, "", false, false, "--size given more than once"},
        {{"--size"}, false, "", false, false, "--size needs a value"},
        // --size's value is taken as such, not as the level.
        {{"--size", "my.boo"}, false, "", false, false, "got 'my.boo'"},
        {{"--sizes=640x480"}, false, "", false, false, "unknown option '--sizes=640x480'"},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv{"quorl"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string what;
        for (const char *a : c.args)
            what += std::string(" [") + a + "]";
        quorl_options o;
        std::string error;
        ASSERT_EQ(parse_options(int(argv.size()), argv.data(), &o, &error), c.ok) << what;
        // After a refusal the options are not looked at. The message must contain the expected
        // part and stay on one line.
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << what << ": " << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << what;
            continue;
        }
        EXPECT_EQ(o.level, c.level) << what;
        EXPECT_EQ(o.help, c.help) << what;
        EXPECT_EQ(o.version, c.version) << what;
        EXPECT_EQ(o.width, c.width) << what;
        EXPECT_EQ(o.height, c.height) << what;
    }
}

TEST(CommandLine, HelpInTheUsualLayout) {
    std::string h = help_text();
    EXPECT_EQ(h.rfind("Usage: quorl [OPTION]... [LEVEL]\n", 0), 0u);
    EXPECT_NE(h.find("\n  -h, --help "), std::string::npos);
    // Options without a short form are indented by six columns so that their long names line up
    // with --help after -h and its comma.
    EXPECT_NE(h.find("\n      --version "), std::string::npos);
    EXPECT_NE(h.find("\n      --size=WxH "), std::string::npos);
    EXPECT_EQ(version_text().rfind("quorl ", 0), 0u);
}

// ---------------------------------------------------------------------------
// The level file, loaded again while the viewer runs.

class Reload : public ::testing::Test {
protected:
    std::string dir, path;
    void SetUp() override {
        char tmpl[] = "/tmp/quorl-reload-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/level.boo";
    }
    void TearDown() override {
        map_init(nullptr);
        std::error_code ec;
        // The error_code overload reports instead of throwing, so a clean-up that goes wrong does
        // not fail the test.
        std::filesystem::remove_all(dir, ec);
    }
    // Writes the level the way a compiler does: a new file renamed over the old.
    void put(const KitLevel &level) {
        std::vector<unsigned char> b = level.bytes();
        put_bytes(b);
    }
    void put_bytes(const std::vector<unsigned char> &b) {
        // The temporary file lies in the same folder, so rename replaces the level in one step and
        // a reader sees the old bytes or the new, not a part.
        std::string tmp = dir + "/new.tmp";
        FILE *f = std::fopen(tmp.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector still has to give a file of no bytes, which one of the broken cases
        // needs; fwrite is left out because data() may be null then.
        if (!b.empty()) {
            ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
        }
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
    }
    // Loads the level and puts the eye at (200, 300, 250), pitched 0.25 and
    // turned 1.5, as a player who has walked about in it.
    void load_and_stand(const KitLevel &level) {
        put(level);
        std::string why;
        // ASSERT in a helper leaves just the helper, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(level_load(path.c_str(), &why)) << why;
        view = Tvector{200, 300, 250};
        // Both angles are exact in binary floating point, so the tests can compare them for
        // equality.
        ang[0] = 0.25f;
        ang[2] = 1.5f;
    }
};

// One room from (x0, y0) to (x1, y1), its start in the middle, one texture of
// a given colour.
KitLevel room(double x0, double y0, double x1, double y1, unsigned char colour) {
    KitLevel l;
    l.add_sector(0, kit_box(x0, y0, x1, y1));
    l.startx = (x0 + x1) / 2;
    l.starty = (y0 + y1) / 2;
    l.startz = 250;
    KitTexture t;
    // One colour in all pixels lets a test tell which level is loaded by looking at a single
    // texel, index 100 in the tests below.
    t.pixels.assign(64 * 64, colour);
    l.textures.push_back(t);
    return l;
}

TEST_F(Reload, KeepsTheEyeWhereTheNewLevelHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(load_and_stand(room(0, 0, 1000, 1000, 7)));
    std::string why;
    // The new room spans -500 to 800 both ways and so still holds the eye at 200, 300, though its
    // start would be 150, 150.
    put(room(-500, -500, 800, 800, 9));
    ASSERT_TRUE(level_reload(path.c_str(), &why)) << why;
    EXPECT_EQ(view.x, 200);
    EXPECT_EQ(view.y, 300);
    EXPECT_EQ(ang[0], 0.25f);
    EXPECT_EQ(ang[2], 1.5f);
    ASSERT_NE(cur_cluster, nullptr);
    EXPECT_EQ(cur_cluster, &map->clusters[0]);
    EXPECT_EQ(textures[0].pixels[100], 9);
}

TEST_F(Reload, AnEyeOutsideTheNewLevelGoesToItsStart) {
    ASSERT_NO_FATAL_FAILURE(load_and_stand(room(0, 0, 1000, 1000, 7)));
    std::string why;
    put(room(5000, 5000, 6000, 7000, 9));
    ASSERT_TRUE(level_reload(path.c_str(), &why)) << why;
    // The middle of 5000 to 6000 and of 5000 to 7000, the start that room() sets; the old eye lies
    // far outside.
    EXPECT_EQ(view.x, 5500);
    EXPECT_EQ(view.y, 6000);
    EXPECT_EQ(ang[0], 0);
    EXPECT_EQ(ang[2], 0);
    EXPECT_EQ(cur_cluster, nullptr) << "the next step places the player";
}

TEST_F(Reload, ABrokenFileKeepsTheOldLevel) {
    put(room(0, 0, 1000, 1000, 7));
    std::string why;
    ASSERT_TRUE(level_load(path.c_str(), &why)) << why;
    ASSERT_TRUE(locate_eye());
    // The pointers themselves are compared later: a refused file must not have replaced the map
    // with an equal copy or left the cluster pointing into a freed one.
    Tmap *old_map = map;
    Tcluster *old_cluster = cur_cluster;
    unsigned char old_palette[sizeof palette];
    std::memcpy(old_palette, palette, sizeof palette);

    std::vector<unsigned char> b = room(0, 0, 2000, 2000, 9).bytes();
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"truncated", std::vector<unsigned char>(b.begin(), b.begin() + long(b.size()) / 2), ""},
        {"empty", {}, ""},
        {"garbage", std::vector<unsigned char>(300, 0x5a), ""},
    };
    for (const Case &c : cases) {
        put_bytes(c.bytes);
        why.clear();
        EXPECT_FALSE(level_reload(path.c_str(), &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(map, old_map) << c.what;
        EXPECT_EQ(cur_cluster, old_cluster) << c.what;
        EXPECT_EQ(textures[0].pixels[100], 7) << c.what;
        EXPECT_EQ(0, std::memcmp(palette, old_palette, sizeof palette)) << c.what;
    }
    std::remove(path.c_str());
    EXPECT_FALSE(level_reload(path.c_str(), &why));
    EXPECT_EQ(why, "no such file");
    // Opening a pipe for reading would block until some writer came along, so the file's type has
    // to be checked before it is opened.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(level_reload(path.c_str(), &why)) << "a pipe is never opened";
    EXPECT_EQ(why, "not a regular file");
    EXPECT_EQ(map, old_map);
    // The old level still works: the player moves in it.
    player_keys = KEY_FORWARD;
    player_reset_clock();
    double y = view.y;
    // Stepping the clock by hand through ticks 1 to 96, five at a time, moves the player without
    // waiting in real time.
    for (long t = 1; t < 100; t += 5)
        player_idle(t);
    player_keys = 0;
    EXPECT_GT(view.y, y);
}

TEST_F(Reload, AnOpenedLevelStartsThePlayerAtItsStart) {
    ASSERT_NO_FATAL_FAILURE(load_and_stand(room(0, 0, 1000, 1000, 7)));
    std::string why;
    // The new level holds the eye, yet another level starts at its start.
    put(room(-500, -500, 800, 800, 9));
    // level_reload would have kept the eye at 200, 300 here; level_open is for another level and
    // takes the start, (-500 + 800) / 2 = 150.
    ASSERT_TRUE(level_open(path.c_str(), &why)) << why;
    EXPECT_EQ(view.x, 150);
    EXPECT_EQ(view.y, 150);
    EXPECT_EQ(ang[0], 0);
    EXPECT_EQ(ang[2], 0);
    EXPECT_EQ(cur_cluster, nullptr) << "the next step places the player";
    EXPECT_EQ(textures[0].pixels[100], 9);

    // A file that does not load leaves the level and the player as they were.
    ASSERT_TRUE(locate_eye());
    view = Tvector{100, 120, 250};
    ang[2] = 0.5f;
    Tmap *old_map = map;
    std::vector<unsigned char> b = room(0, 0, 2000, 2000, 3).bytes();
    put_bytes(std::vector<unsigned char>(b.begin(), b.begin() + long(b.size()) / 2));
    why.clear();
    EXPECT_FALSE(level_open(path.c_str(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(map, old_map);
    EXPECT_EQ(view.x, 100);
    EXPECT_EQ(view.y, 120);
    EXPECT_EQ(ang[2], 0.5f);
    EXPECT_EQ(textures[0].pixels[100], 9);
}

TEST(Messages, FilesByName) {
    BMessage m(B_SIMPLE_DATA);
    entry_ref ref{"/levels/a.boo"}, found{"unchanged"};
    EXPECT_EQ(m.FindRef("refs", &found), B_NAME_NOT_FOUND);
    EXPECT_EQ(found.name, "unchanged");
    ASSERT_EQ(m.AddRef("refs", &ref), B_OK);
    entry_ref second{"/levels/b.boo"};
    ASSERT_EQ(m.AddRef("refs", &second), B_OK);
    EXPECT_EQ(m.AddRef(nullptr, &ref), B_BAD_VALUE);
    EXPECT_EQ(m.AddRef("refs", nullptr), B_BAD_VALUE);
    BMessage copy = m;  // messages are queued as copies
    ASSERT_EQ(copy.FindRef("refs", &found), B_OK);
    EXPECT_EQ(found.name, "/levels/a.boo") << "the first of the name";
    EXPECT_EQ(copy.FindRef("other", &found), B_NAME_NOT_FOUND);
    int8 byte;
    EXPECT_EQ(copy.FindInt8("refs", &byte), B_NAME_NOT_FOUND) << "fields of another type";
}

TEST_F(Reload, TheWatchWaitsForAFileToStandStill) {
    put(room(0, 0, 1000, 1000, 7));
    level_watch w;
    // The watch is given the time by its caller, in microseconds, so the test can run it ahead
    // without sleeping. A new state is reported at the second look that sees it: after the change
    // the look at 1.35 s finds a difference, the one at 1.45 s finds it still, and the call at
    // 1.25 s comes too soon after the look at 1.2 s to count.
    bigtime_t t = 1000000;
    w.start(path.c_str(), t);
    EXPECT_FALSE(w.changed(t += 200000)) << "unchanged";
    put(room(0, 0, 1000, 1100, 7));
    EXPECT_FALSE(w.changed(t += 50000)) << "too soon to look";
    EXPECT_FALSE(w.changed(t += 100000)) << "changed since the last look";
    EXPECT_TRUE(w.changed(t += 100000)) << "changed, then still";
    EXPECT_FALSE(w.changed(t += 100000)) << "reported once";
    std::remove(path.c_str());
    EXPECT_FALSE(w.changed(t += 100000));
    EXPECT_TRUE(w.changed(t += 100000)) << "a file gone is a change too";
    put(room(0, 0, 1000, 1000, 7));
    EXPECT_FALSE(w.changed(t += 100000));
    EXPECT_TRUE(w.changed(t += 100000)) << "and so is one that comes back";
}

// ---------------------------------------------------------------------------
// The window itself, on SDL's display without a screen.

class Window : public ::testing::Test {
protected:
    BApplication *app = nullptr;
    quorlWin *win = nullptr;

    void SetUp() override {
        // SDL reads this when its video starts, so it has to be set before the application and
        // window are made.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        KitLevel level;
        level.add_sector(0, kit_box(-512, -512, 512, 512));
        level.startz = 0;
        std::string path = temp_file_of(level.bytes());
        ASSERT_FALSE(path.empty());
        app = new BApplication("application/x-vnd.beQuorl-test");
        win = new quorlWin(path.c_str());
        std::remove(path.c_str());
    }
    // Closes the window the way the close box does and runs the loop until the
    // application has quit; the window deletes itself on its thread.
    void TearDown() override {
        // A null win means that the test has already queued the quit and given the window up;
        // posting through the old pointer could reach a deleted window.
        if (win != nullptr)
            win->PostMessage(B_QUIT_REQUESTED);
        app->Run();
        delete app;
    }
    bool connected() {
        // The locker guards what the drawing thread shares with the window, so connected is copied
        // out under it and not read bare.
        win->locker->Lock();
        bool c = win->connected;
        win->locker->Unlock();
        return c;
    }
};

// The key table: each key's byte and the bit it holds in player_keys.
const struct {
    // Several bytes may share a mask, such as the two cases of a letter, or space and D; the 23
    // rows cover 14 bits, 0x3FFF in all.
    int byte;
    int32 mask;
} key_table[] = {
    {0x1e, 0x0001}, {0x1f, 0x0002}, {0x1c, 0x0004}, {0x1d, 0x0008}, {',', 0x0010},  {'<', 0x0010},
    {'.', 0x0020},  {'>', 0x0020},  {'C', 0x0040},  {'c', 0x0040},  {' ', 0x0080},  {'D', 0x0080},
    {'d', 0x0080},  {'A', 0x0100},  {'a', 0x0100},  {'Z', 0x0200},  {'z', 0x0200},  {'[', 0x0400},
    {'{', 0x0400},  {']', 0x0800},  {'}', 0x0800},  {0x0a, 0x1000}, {0x09, 0x2000},
};
// 256 is outside the range of an int8, so it cannot collide with a byte the table or a test sends.
const int NO_BYTE = 256;  // a key message without a "byte" field

// Holding the window's lock keeps its thread from taking messages, so what a
// key posts stays in the queue to be counted.
class WindowKeys : public Window {
protected:
    void SetUp() override {
        // The base comes first here because it makes win; in TearDown the unlock comes first,
        // since the window's thread needs the lock to take the quit message that the base posts.
        Window::SetUp();
        win->Lock();
        player_keys = 0;
    }
    void TearDown() override {
        if (win != nullptr)
            win->Unlock();
        player_keys = 0;
        Window::TearDown();
    }
    void key(uint32 what, int byte) {
        BMessage m(what);
        if (byte != NO_BYTE)
            m.AddInt8("byte", int8(byte));
        // The handler runs on the test's own thread and has finished when key returns, so
        // player_keys can be checked at once; what the handler posts goes to the queue.
        win->MessageReceived(&m);
    }
};

TEST_F(WindowKeys, KeyDownSetsItsBitAndKeyUpClearsIt) {
    for (const auto &t : key_table) {
        // 0x4000 is the first bit above the table's 0x3FFF. It must survive both messages, which
        // rules out plain assignment of the mask or of 0.
        player_keys = 0x4000;  // a foreign bit, left alone
        key(B_KEY_DOWN, t.byte);
        EXPECT_EQ(player_keys, 0x4000 | t.mask) << "down " << t.byte;
        key(B_KEY_UP, t.byte);
        EXPECT_EQ(player_keys, 0x4000) << "up " << t.byte;
    }
}

TEST_F(WindowKeys, AKeyHeldDownAndRepeatedKeepsItsBit) {
    for (const auto &t : key_table) {
        player_keys = 0;
        key(B_KEY_DOWN, t.byte);
        // A second press must set the bit again and not toggle it, and one release must be enough
        // to clear it.
        key(B_KEY_DOWN, t.byte);
        EXPECT_EQ(player_keys, t.mask) << "down again " << t.byte;
        key(B_KEY_UP, t.byte);
        EXPECT_EQ(player_keys, 0) << "up " << t.byte;
    }
}

TEST_F(WindowKeys, ALetterReleasedWithShiftChangedStillReleasesItsKey) {
    key(B_KEY_DOWN, 'a');
    key(B_KEY_UP, 'A');  // shift pressed while held
    EXPECT_EQ(player_keys, 0);
}

TEST_F(WindowKeys, OtherKeysAndOtherMessagesLeaveTheKeysAlone) {
    BMessageQueue *queue = win->MessageQueue();
    key(B_KEY_DOWN, 0x1e);
    key(B_KEY_DOWN, 0x09);
    EXPECT_EQ(player_keys, 0x2001);
    for (int b : {int('B'), int('x'), int('0'), int('5'), -5, -128, 127, 0x1b}) {
        key(B_KEY_UP, b);
        // Escape is sent as a release only; its press would post a quit and spoil the queue count
        // below, so a message without a byte takes its place.
        key(B_KEY_DOWN, b == 0x1b ? NO_BYTE : b);
    }
    key(B_KEY_UP, NO_BYTE);
    key(B_KEY_DOWN, NO_BYTE);
    BMessage other(0x58595a57);  // some other command
    // The byte is one the table knows, so the message's what alone must keep it from counting as a
    // key.
    other.AddInt8("byte", 0x1e);
    win->MessageReceived(&other);
    EXPECT_EQ(player_keys, 0x2001);
    EXPECT_EQ(queue->CountMessages(), 0);
}

TEST_F(WindowKeys, EscapeAsksToQuitOnEveryPressAndLeavesTheKeysAlone) {
    BMessageQueue *queue = win->MessageQueue();
    key(B_KEY_DOWN, 0x1e);
    key(B_KEY_DOWN, 0x09);
    key(B_KEY_DOWN, 0x1b);
    EXPECT_EQ(queue->CountMessages(), 1);
    EXPECT_TRUE(queue->FindMessage(B_QUIT_REQUESTED));
    key(B_KEY_UP, 0x1b);
    EXPECT_EQ(queue->CountMessages(), 1);
    key(B_KEY_DOWN, 0x1b);
    EXPECT_EQ(queue->CountMessages(), 2);
    EXPECT_EQ(player_keys, 0x2001);
    // The lock is given back here because both TearDowns skip a null win. From this point the
    // window may delete itself at any moment, so win is cleared and not used again.
    win->Unlock();
    // The Escape queued above closes the window and ends the application.
    win = nullptr;
}

TEST_F(Window, ADroppedFileGoesToTheDrawingThread) {
    // While the test holds the lock the drawing thread cannot take the file.
    win->locker->Lock();
    BMessage drop(B_SIMPLE_DATA);
    entry_ref ref{"/nowhere/dropped.boo"};
    drop.AddRef("refs", &ref);
    win->MessageReceived(&drop);
    EXPECT_EQ(win->dropped_level, "/nowhere/dropped.boo");
    BMessage empty(B_SIMPLE_DATA);  // a drop without files
    // A drop that brings no file must not wipe out one that is still waiting.
    win->MessageReceived(&empty);
    EXPECT_EQ(win->dropped_level, "/nowhere/dropped.boo");
    win->locker->Unlock();
    // The drawing thread takes it; the file is not there, so the level stays.
    bool taken = false;
    // Polling for up to 500 x 10 ms ends as soon as the file is taken, and a drawing thread that
    // is stuck costs five seconds instead of hanging the test. The lock is dropped between looks
    // so that the thread can get in.
    for (int i = 0; i < 500 && !taken; i++) {
        snooze(10000);
        win->locker->Lock();
        taken = win->dropped_level.empty();
        win->locker->Unlock();
    }
    EXPECT_TRUE(taken);
}

TEST_F(Window, KeysBeyondTheTable) {
    win->Lock();
    auto key = [&](int8 byte, int32 fkey, int32 modifiers, int32 repeat = 0) {
        BMessage m(B_KEY_DOWN);
        m.AddInt8("byte", byte);
        // The key field goes with function keys alone; passing 0 leaves it out to try the
        // incomplete message.
        if (byte == B_FUNCTION_KEY && fkey != 0)
            m.AddInt32("key", fkey);
        m.AddInt32("modifiers", modifiers);
        m.AddInt32("be:key_repeat", repeat);
        win->MessageReceived(&m);
    };
    player_keys = 0;
    key(B_FUNCTION_KEY, B_F10_KEY, 0);
    EXPECT_TRUE(win->show_rate);
    // A repeat must not toggle: a key held down would otherwise flicker the setting on and off.
    key(B_FUNCTION_KEY, B_F10_KEY, 0, 1);  // the keyboard repeating a held key
    EXPECT_TRUE(win->show_rate);
    key(B_FUNCTION_KEY, B_F10_KEY, 0);
    EXPECT_FALSE(win->show_rate);
    key(B_FUNCTION_KEY, B_F12_KEY, 0);
    // exchange reads the flag and clears it in one step, so the check after the next two keys
    // starts from false.
    EXPECT_TRUE(win->shot_wanted.exchange(false));
    key(B_FUNCTION_KEY, 0, 0);  // no "key" field
    key(B_FUNCTION_KEY, B_F1_KEY, 0);
    EXPECT_FALSE(win->shot_wanted);
    EXPECT_FALSE(win->full_screen);

    key(B_FUNCTION_KEY, B_F11_KEY, 0);
    EXPECT_TRUE(win->full_screen);
    EXPECT_TRUE(connected()) << "direct access goes on in full screen";
    // The command modifier turns Enter into the full-screen switch, and the press must not reach
    // player_keys, where Enter alone sets KEY_LEVEL.
    key(B_ENTER, 0, B_COMMAND_KEY);
    EXPECT_FALSE(win->full_screen);
    EXPECT_EQ(player_keys, 0) << "Alt+Enter does not level the view";
    key(B_ENTER, 0, B_COMMAND_KEY, 1);
    EXPECT_FALSE(win->full_screen) << "nor does its repeat switch again";
    key(B_ENTER, 0, B_SHIFT_KEY);
    EXPECT_EQ(player_keys, KEY_LEVEL) << "Enter with another modifier is Enter";
    player_keys = 0;
    key(B_ENTER, 0, 0, 3);
    EXPECT_EQ(player_keys, 0) << "a repeat presses no key that is up";

    // Without the focus (no desktop here) the mouse cannot be captured, and
    // motion does nothing.
    key('m', 0, 0);
    EXPECT_FALSE(win->mouse_look);
    BMessage motion(B_MOUSE_MOVED);
    motion.AddInt32("dx", 40);
    motion.AddInt32("dy", -8);
    win->MessageReceived(&motion);
    EXPECT_EQ(win->mouse_dx, 0);
    EXPECT_EQ(win->mouse_dy, 0);
    EXPECT_EQ(win->MessageQueue()->CountMessages(), 0);
    win->Unlock();
}

TEST_F(Window, ConnectionRules) {
    EXPECT_TRUE(connected()) << "Show starts direct access";
    win->Hide();
    EXPECT_FALSE(connected()) << "the stop is handled before Hide returns";

    clipping_rect rects[2] = {{100, 100, 200, 150}, {300, 10, 420, 340}};
    static uint8 fake_screen[64];
    direct_buffer_info info{};
    info.buffer_state = B_DIRECT_MODIFY;
    info.bits = fake_screen;
    info.bytes_per_row = 1280;
    info.bits_per_pixel = 16;
    info.window_bounds = {100, 100, 420, 340};
    info.clip_list_count = 2;
    info.clip_list = rects;
    // A change stores the new buffer, row size and rectangles but does not open the connection;
    // that takes a start.
    win->DirectConnected(&info);
    EXPECT_FALSE(connected()) << "a change without a start leaves the window unconnected";
    EXPECT_EQ(win->screen_bits, fake_screen);
    EXPECT_EQ(win->row_bytes, 1280);
    EXPECT_EQ(win->pixel_bytes, 2u);
    ASSERT_EQ(win->clip_count, 2);
    EXPECT_EQ(win->clip_list[1].left, 300);
    EXPECT_EQ(win->clip_list[1].bottom, 340);
    rects[1].left = 0;  // the window keeps its own copy
    EXPECT_EQ(win->clip_list[1].left, 300);

    info.buffer_state = B_DIRECT_START | 0x10;  // bits above the mode are not the mode
    // With no rectangle nothing can be drawn while the window counts as connected, which matters
    // because fake_screen has 64 bytes and not a whole screen's rows.
    info.clip_list_count = 0;
    info.clip_list = nullptr;
    win->DirectConnected(&info);
    EXPECT_TRUE(connected());
    EXPECT_EQ(win->clip_count, 0);
    info.buffer_state = 7;  // no such state
    win->DirectConnected(&info);
    EXPECT_TRUE(connected());
    info.buffer_state = B_DIRECT_STOP;
    win->DirectConnected(&info);
    EXPECT_FALSE(connected());

    // Once the destructor has begun and the stop has come, nothing is served.
    win->quitting = true;
    info.buffer_state = B_DIRECT_START;
    info.clip_list_count = 2;
    info.clip_list = rects;
    win->DirectConnected(&info);
    EXPECT_FALSE(connected());
    EXPECT_EQ(win->clip_count, 0);
}

}  // namespace
