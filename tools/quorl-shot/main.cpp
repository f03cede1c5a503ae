// quorl-shot: renders a level headless, from an exact pose or after a scripted
// walk, and writes the frames as PGM (palette indices) or PNG (the colours the
// window shows).
//
//   quorl-shot LEVEL [--eye X,Y,Z --angles PITCH,ROLL,HEADING]
//              [--play SCRIPT [--every N] [--out-dir DIR] [--timedemo]] [--out FILE]
//              [--size WxH]
//   quorl-shot --help | --version
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "common/frame_size.h"
#include "common/output.h"
#include "image.h"
#include "keyscript.h"
#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "quorl_version.h"
#include "render/draw.h"
#include "render/geom.h"
#include "render/pixel16.h"

namespace {

// The frame, 320 x 240 unless --size says otherwise.
int frame_w = qtools::FRAME_DEFAULT_W, frame_h = qtools::FRAME_DEFAULT_H;
// The viewer's cycle takes about 20 ms; the tool steps the player every 5
// ticks of 4 ms, a steady stand-in for it.
const long FRAME_TICKS = 5;
// Without a script the player stands for one second (250 ticks) after the
// start, so the eye is where the viewer shows it a moment after start-up.
const long REST_TICKS = 250;

// Ends with the heading for the key names: run prints keyscript_names() straight after it, then
// status_text.
const char *usage_text = "Usage: quorl-shot LEVEL [--eye X,Y,Z --angles PITCH,ROLL,HEADING] --out FILE\n"
                         "  or:  quorl-shot LEVEL --play SCRIPT [OPTION]...\n"
                         "  or:  quorl-shot --help | --version\n"
                         "\n"
                         "Options:\n"
                         "  --eye, --angles  place the eye exactly (world units; radians: pitch, roll, heading)\n"
                         "  --play SCRIPT    run the player step through a key script, then print the final pose\n"
                         "  --every N        with --out-dir: write every Nth frame (default 1);\n"
                         "                   with --timedemo: render and time every Nth frame\n"
                         "  --out-dir DIR    write frames as DIR/frame_00000.png, ... named by frame index\n"
                         "                   (frame N is tick 5N); DIR is made with its parents\n"
                         "  --out FILE       write the (last) frame: .pgm palette indices, .png colours\n"
                         "  --timedemo       with --play: render every frame and report the time it takes\n"
                         "  --size WxH       the frame's width and height in pixels (default 320x240,\n"
                         "                   from 64x48 to 3840x2160)\n"
                         "  --help           print this help and exit\n"
                         "  --version        print the version and exit\n"
                         "\n"
                         "Options take their value as --opt VALUE or --opt=VALUE, and each is given once.\n"
                         "\n"
                         "Key script lines: TICK KEYS   (KEYS a hex mask like 0x2001, 'none', or names\n"
                         "joined by '+', e.g. forward+run); '#' starts a comment. Names:\n";
// After the key names.
const char *status_text = "\n"
                          "Exit status:\n"
                          "  0  done\n"
                          "  1  failed (a message on standard error)\n"
                          "  2  bad usage\n";

// What parse_args hands to run. An empty string means the option was not given, which works
// because parse_args refuses empty values for --play, --out-dir and --out.
struct Options {
    std::string level;
    bool has_eye = false, has_angles = false;
    double eye[3] = {0, 0, 0};
    double angles[3] = {0, 0, 0};
    std::string play;
    long every = 0;  // 0: not given
    std::string out_dir;
    std::string out;
    bool timedemo = false;
    int width = qtools::FRAME_DEFAULT_W, height = qtools::FRAME_DEFAULT_H;
};

// A failure the user can meet: one line on stderr, a non-zero exit.
struct Failure {
    std::string msg;
    // Becomes the exit status; with 2, main also points the user to --help.
    int status;
};

// Throws instead of exiting, so that destructors, CoreGuard's among them, run before main prints
// the message.
[[noreturn]] void fail(const std::string &msg, int status = 1) { throw Failure{msg, status}; }

double parse_number(const std::string &s, const char *opt) {
    const char *p = s.c_str();
    char *end = nullptr;
    errno = 0;
    double d = std::strtod(p, &end);
    // An empty string needs its own test, because strtod then leaves end on the terminating zero
    // as if all had been read. strtod also accepts "inf" and "nan", which isfinite turns away.
    if (s.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(d))
        fail(std::string(opt) + ": malformed number '" + s + "'", 2);
    return d;
}

// Empty fields are kept as parts: "1,2," splits into three, and the last one is then refused by
// parse_number as malformed. out is written one number at a time, so it may be partly filled when
// a later number fails.
void parse_triple(const std::string &s, const char *opt, double out[3]) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        parts.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() != 3)
        fail(std::string(opt) + ": expected three numbers separated by commas, got '" + s + "'", 2);
    for (int i = 0; i < 3; i++)
        out[i] = parse_number(parts[i], opt);
}

// Options are written --opt VALUE or --opt=VALUE; each may be given once.
Options parse_args(int argc, char **argv) {
    Options o;
    std::set<std::string> seen;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // A lone "-" is too short to be an option and is taken as the level, as is anything after
        // "--".
        if (options_end || a.size() < 2 || a[0] != '-') {
            if (!o.level.empty())
                fail("more than one level given ('" + o.level + "' and '" + a + "')", 2);
            o.level = a;
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        // Splits at the first '=' only, so --out=a=b.png names the file a=b.png. Without one,
        // substr up to npos gives the whole argument.
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        bool inline_value = eq != std::string::npos;
        // Takes the next argument by moving the loop's i, so it must be called just once for an
        // option. The argument may begin with a dash, which lets --eye -1,2,3 work.
        auto value = [&]() -> std::string {
            if (inline_value)
                return a.substr(eq + 1);
            if (i + 1 >= argc)
                fail(name + " needs a value", 2);
            return argv[++i];
        };
        auto flag = [&]() {
            if (inline_value)
                fail(name + " takes no value", 2);
        };
        static const char *const known[] = {"--eye",     "--angles", "--play",     "--every",
                                            "--out-dir", "--out",    "--timedemo", "--size"};
        if (std::find_if(std::begin(known), std::end(known), [&](const char *k) { return name == k; }) ==
            std::end(known))
            fail("unknown option '" + a + "'", 2);
        // The set holds names without their values, so --out=a.png and --out b.png count as the
        // same option given twice.
        if (!seen.insert(name).second)
            fail(name + " given more than once", 2);

        if (name == "--eye") {
            parse_triple(value(), "--eye", o.eye);
            o.has_eye = true;
        } else if (name == "--angles") {
            parse_triple(value(), "--angles", o.angles);
            o.has_angles = true;
        } else if (name == "--play") {
            o.play = value();
            if (o.play.empty())
                fail("--play needs a script file", 2);
        } else if (name == "--every") {
            std::string v = value();
            char *end = nullptr;
            errno = 0;
            long n = std::strtol(v.c_str(), &end, 10);
            // *end catches trailing text such as "5x", errno a number too large for long, and n <
            // 1 zero and negatives; run_play divides by this value, so it must not be 0.
            if (v.empty() || *end != '\0' || errno || n < 1)
                fail("--every: expected a positive whole number, got '" + v + "'", 2);
            o.every = n;
        } else if (name == "--out-dir") {
            o.out_dir = value();
            if (o.out_dir.empty())
                fail("--out-dir needs a directory", 2);
        } else if (name == "--out") {
            o.out = value();
            if (o.out.empty())
                fail("--out needs a file", 2);
        } else if (name == "--timedemo") {
            flag();
            o.timedemo = true;
        } else if (name == "--size") {
            std::string error;
            if (!qtools::parse_frame_size(value(), &o.width, &o.height, &error))
                fail(error, 2);
        }
    }

    if (o.level.empty())
        fail("no level given", 2);
    if (o.has_eye != o.has_angles)
        fail("--eye and --angles go together", 2);
    bool play = !o.play.empty();
    if (o.has_eye && play)
        fail("--eye places the eye exactly and cannot be combined with --play", 2);
    // A non-zero every means the option was given, since values below 1 were refused above.
    if ((o.every || !o.out_dir.empty()) && !play)
        fail("--every and --out-dir need --play", 2);
    if (o.every && o.out_dir.empty() && !o.timedemo)
        fail("--every needs --out-dir or --timedemo", 2);
    if (o.timedemo && !play)
        fail("--timedemo needs --play", 2);
    if (!play && o.out.empty())
        fail("nothing to do: give --out FILE (or --play SCRIPT)", 2);
    // Refused here, before a level is loaded or a walk played, since write_image treats every kind
    // other than pgm as PNG.
    if (!o.out.empty() && image_kind(o.out) == ImageKind::none)
        fail("--out: '" + o.out + "' is neither .pgm nor .png", 2);
    // The default is filled in last, because the checks above need 0 to tell an absent --every
    // from --every 1.
    if (o.every == 0)
        o.every = 1;
    return o;
}

// Releases the level and the rasterizer's tables however main ends.
struct CoreGuard {
    ~CoreGuard() {
        draw_done();
        map_done();
    }
};

void load_level(const std::string &path) {
    if (!map_init(path.c_str()))
        fail("cannot load level '" + path + "': " + map_error());
}

// Finds the index by address, so c must point into map->clusters itself, not at a copy. Gives -1
// for null, for no loaded map or for no match, and print_pose prints that as it is.
long cluster_index(const Tcluster *c) {
    if (c && map)
        for (long i = 0; i < map->clustersnum; i++)
            if (&map->clusters[i] == c)
                return i;
    return -1;
}

// The index of cur_sector within the cluster that holds it.
long sector_index(const Tsector *s) {
    if (s && map)
        for (long c = 0; c < map->clustersnum; c++)
            for (long i = 0; i < map->clusters[c].sectorsnum; i++)
                if (&map->clusters[c].sectors[i] == s)
                    return i;
    return -1;
}

// Draws the current view into frame, which must hold frame_row(frame_w) * frame_h bytes as run
// allocates it. The buffer is cleared first, so pixels that map_draw leaves alone are 0 and not
// remains of the frame before.
void render(std::vector<unsigned char> &frame) {
    std::fill(frame.begin(), frame.end(), 0);
    draw_init(frame.data(), frame_w, frame_h);
    map_draw();
}

// The frame's pixels row after row, without the rows' padding.
const unsigned char *packed(const std::vector<unsigned char> &frame) {
    // One scratch buffer serves all calls, so use the result before calling again or changing
    // frame.
    static std::vector<unsigned char> scratch;
    return qtools::frame_packed(frame.data(), frame_w, frame_h, &scratch);
}

// The level and the key script: never an output.
std::vector<std::string> inputs;

// Compares the files and not the spelling of their paths, so that writing a frame cannot replace
// the level or the script being read.
void refuse_input(const std::string &path) {
    for (const std::string &in : inputs)
        if (qtools::same_file(in, path))
            fail(path + ": the output is the input " + in + " itself; give another file");
}

void write_frame(const std::string &path, const std::vector<unsigned char> &frame) {
    refuse_input(path);
    std::string error;
    if (!write_image(path, image_kind(path), packed(frame), frame_w, frame_h, palette, &error))
        fail(error);
}

void print_pose() {
    std::printf("eye=%.6f,%.6f,%.6f angles=%.6f,%.6f,%.6f height=%.6f cluster=%ld sector=%ld\n", view.x, view.y, view.z,
                (double)viewa.x, (double)viewa.y, (double)viewa.z, height, cluster_index(cur_cluster),
                sector_index(cur_sector));
}

// Makes dir and any of its parents that are missing, as mkdir -p does.
void ensure_dir(const std::string &dir) {
    // Goes through the prefixes that end at each slash, then the whole path: for out/a/b these are
    // out, out/a and out/a/b. The search starts at 1 so that the leading slash of an absolute path
    // does not give an empty prefix.
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        std::string part = dir.substr(0, end);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) {
            // EEXIST is let through below because another process may make the directory between
            // the stat and the mkdir.
            if (!S_ISDIR(st.st_mode))
                fail("--out-dir: '" + part + "' is not a directory");
        } else if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            fail("--out-dir: cannot create '" + part + "': " + std::strerror(errno));
        }
        if (end == std::string::npos)
            return;
    }
}

// A flip-book frame is named by its index in the walk, so frame n shows tick 5n.
std::string frame_path(const std::string &dir, long frame) {
    char name[32];
    // Five digits is a minimum width, not a limit: frame 7 gives frame_00007.png and frame 123456
    // gives frame_123456.png.
    std::snprintf(name, sizeof name, "frame_%05ld.png", frame);
    return dir + "/" + name;
}

// Before a flip-book of frames 0, every, 2 every, ... up to last is written:
// no input is one of its frames.
void refuse_inputs_in_book(const std::string &dir, long every, long last) {
    // Parses each input's file name back into a frame number instead of trying every frame of the
    // book. With every 10 and last 100, frame_00020.png goes on to refuse_input, while
    // frame_00025.png is passed over because it will not be written.
    for (const std::string &in : inputs) {
        std::string name = in.substr(in.find_last_of('/') + 1);
        long n = -1;
        int end = 0;
        // %n does not count in sscanf's result, hence the 1. end stays 0 if ".png" is missing and
        // falls short of the size if text follows it. Comparing with frame_path drops other
        // spellings, such as frame_7.png.
        if (std::sscanf(name.c_str(), "frame_%ld.png%n", &n, &end) == 1 && size_t(end) == name.size() && n >= 0 &&
            n <= last && n % every == 0 && frame_path(dir, n) == dir + "/" + name)
            refuse_input(frame_path(dir, n));
    }
}

using Clock = std::chrono::steady_clock;

double ns_between(Clock::time_point a, Clock::time_point b) {
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
}

// Plays the script in steps of FRAME_TICKS, one frame index to a step, and draws only the frames
// that are kept or timed. Inputs are checked against the whole book before the directory is made
// or a step is run, so a clash leaves nothing half written.
void run_play(const Options &o, std::vector<unsigned char> &frame) {
    KeyScript script;
    std::string error;
    if (!load_keyscript(o.play, &script, &error))
        fail(error);
    if (!o.out_dir.empty()) {
        refuse_inputs_in_book(o.out_dir, o.every, script.last_tick() / FRAME_TICKS);
        ensure_dir(o.out_dir);
    }

    const uint32_t *pairs = pixel_pairs(palette);
    // Only the timed path converts to 16-bit pixels, so the buffer stays empty otherwise.
    std::vector<uint16_t> screen(o.timedemo ? (size_t)frame_w * frame_h : 0);
    double ns_player = 0, ns_draw = 0, ns_convert = 0;
    long frames = 0, timed = 0;

    player_reset_clock();
    long last = script.last_tick();
    // Keys are sampled at multiples of 5 only. With a last tick of 23 the loop runs t = 0 to 20,
    // which is frames 0 to 4, and an entry at tick 7 is first seen at t = 10.
    for (long t = 0; t <= last; t += FRAME_TICKS, frames++) {
        player_keys = script.keys_at(t);
        Clock::time_point t0 = Clock::now();
        player_idle(t);
        Clock::time_point t1 = Clock::now();
        ns_player += ns_between(t0, t1);

        bool keep = !o.out_dir.empty() && frames % o.every == 0;
        // A frame that is both timed and kept is drawn once, here, and written below from the same
        // buffer.
        if (o.timedemo && frames % o.every == 0) {
            timed++;
            render(frame);
            Clock::time_point t2 = Clock::now();
            // packed() runs between t2 and t3, so removing the row padding counts as conversion
            // time, while clearing the buffer in render counts as drawing time.
            convert16(screen.data(), packed(frame), frame_w * frame_h, pairs);
            Clock::time_point t3 = Clock::now();
            ns_draw += ns_between(t1, t2);
            ns_convert += ns_between(t2, t3);
        } else if (keep) {
            render(frame);
        }
        // Encoding and writing come after the last clock reading, so --out-dir does not slow the
        // reported figures.
        if (keep)
            write_frame(frame_path(o.out_dir, frames), frame);
    }
    player_keys = 0;

    if (!o.out.empty()) {
        // Drawn again because the last step may have been neither kept nor timed, in which case
        // the buffer holds an older frame or none.
        render(frame);
        write_frame(o.out, frame);
    }
    if (o.timedemo) {
        // Per frame timed; the player steps every frame, timed or not, so its
        // share of a frame is its time over all of them.
        double n = timed > 0 ? (double)timed : 1, px = n * frame_w * frame_h;
        // Scales the player's time to the timed frames. With 1000 steps taking 2,000,000 ns and
        // 100 frames timed, the mean is 2000 ns, player becomes 200,000, and dividing by n prints
        // 2000 again.
        double player = ns_player / (frames > 0 ? (double)frames : 1) * n;
        double total = player + ns_draw + ns_convert;
        // total is in nanoseconds for all timed frames together: 100 frames in 500,000,000 ns give
        // 200 fps.
        std::printf("frames=%ld fps=%.1f spans=%s\n", timed, total > 0 ? timed * 1e9 / total : 0.0, draw_spans());
        std::printf("ns/frame=%.0f player=%.0f map_draw=%.0f convert=%.0f\n", total / n, player / n, ns_draw / n,
                    ns_convert / n);
        std::printf("ns/pixel=%.3f player=%.3f map_draw=%.3f convert=%.3f\n", total / px, player / px, ns_draw / px,
                    ns_convert / px);
    }
    print_pose();
}

// Checks all that it can from the arguments alone before the level is loaded, then draws either a
// scripted walk, an exact pose or the player at rest. Failures leave through fail, so a normal
// return means success, apart from the 2 for an empty command line.
int run(int argc, char **argv) {
    if (argc < 2) {
        std::fputs(usage_text, stderr);
        std::fputs(keyscript_names().c_str(), stderr);
        std::fputs(status_text, stderr);
        return 2;
    }
    // Looks for these ahead of parse_args, so help and version work even when the other arguments
    // are wrong. The scan stops at "--", after which --help would be a level's name.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage_text, stdout);
            std::fputs(keyscript_names().c_str(), stdout);
            std::fputs(status_text, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("quorl-shot " QUORL_VERSION);
            return 0;
        }
    }
    Options o = parse_args(argc, argv);
    inputs = {o.level};
    if (!o.play.empty())
        inputs.push_back(o.play);
    // Needs inputs filled in first. write_frame checks again, but this one spares the user a whole
    // walk before the refusal.
    if (!o.out.empty())
        refuse_input(o.out);

    // Declared before the level is loaded, so a failure in load_level or later still releases what
    // was set up.
    CoreGuard guard;
    // render, packed and write_frame read these globals, so they must be set before the buffer is
    // sized and must not change afterwards.
    frame_w = o.width;
    frame_h = o.height;
    setscreensize(frame_w, frame_h);
    load_level(o.level);
    // A row in memory may be longer than frame_w, so the size comes from frame_row; packed() takes
    // the padding out again.
    std::vector<unsigned char> frame(qtools::frame_row(frame_w) * frame_h, 0);

    if (!o.play.empty()) {
        run_play(o, frame);
        return 0;
    }

    if (o.has_eye) {
        // Must come before the two checks that follow: neither is passed a pose, so they work from
        // the view set here.
        setviewpoint(o.eye[0], o.eye[1], o.eye[2], (float)o.angles[0], (float)o.angles[1], (float)o.angles[2]);
        if (!screen_in_front()) {
            char buf[200];
            std::snprintf(buf, sizeof buf,
                          "--angles: pitch %g with roll %g turns a corner of the screen behind the eye; "
                          "a pitch from -%.3f to %.3f works at any roll",
                          o.angles[0], o.angles[1], screen_pitch_limit(), screen_pitch_limit());
            // Status 2, because these angles are wrong for any level; an eye outside all sectors
            // depends on the level loaded and fails with 1.
            fail(buf, 2);
        }
        locate_eye();
        if (!cur_cluster) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "--eye %g,%g,%g lies in no sector of the level", o.eye[0], o.eye[1],
                          o.eye[2]);
            fail(buf);
        }
    } else {
        player_reset_clock();
        player_keys = 0;
        // Both ends are included, so this makes 51 steps, at ticks 0, 5 and so on up to 250.
        for (long t = 0; t <= REST_TICKS; t += FRAME_TICKS)
            player_idle(t);
    }
    render(frame);
    write_frame(o.out, frame);
    return 0;
}

}  // namespace

// Turns the exceptions thrown below it into a message and an exit status. By the time a handler
// runs, unwinding has already destroyed run's CoreGuard. A normal status goes through
// finish_stdout, whose result is what the process returns.
int main(int argc, char **argv) {
    try {
        return qtools::finish_stdout("quorl-shot", run(argc, argv));
    } catch (const Failure &f) {
        std::fprintf(stderr, "quorl-shot: %s%s\n", f.msg.c_str(), f.status == 2 ? " (see quorl-shot --help)" : "");
        return f.status;
    } catch (const std::bad_alloc &) {
        std::fputs("quorl-shot: out of memory\n", stderr);
        return 1;
    }
}
