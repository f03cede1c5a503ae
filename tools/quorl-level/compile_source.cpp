// The level compiler, reading the source: the JSON text becomes the compiler's
// model of textures, points, clusters, sectors and their contours or lines,
// each element checked with a message that names it and says what would be
// right. The topology of the outlines follows in compile_topology.cpp.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "compile.h"

namespace qlevel {

// The ceiling that read_textures holds the sum of width times height to, over the textures of a
// level. It is a plain variable with external linkage, so another limit can be set before compile
// runs; the error text mentions the 4096 x 4096 equivalent only while the value still equals
// MAX_TEXELS.
long long texel_budget = MAX_TEXELS;

// Nine significant digits are enough to tell any two different floats apart, so two points that
// print alike in a message are the same point once stored. The buffer has ample room for the
// longest result, a sign, nine digits, a point and an exponent.
std::string fmtnum(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}
std::string fmtpt(double x, double y) { return "(" + fmtnum(x) + ", " + fmtnum(y) + ")"; }

// With idx below, builds the path that names an element in messages, such as
// clusters[0].sectors[2].floor. An empty parent gives the key alone, so a key of the root object
// gets no leading dot.
std::string sub(const std::string &p, const std::string &k) { return p.empty() ? k : p + "." + k; }
std::string idx(const std::string &p, size_t i) { return p + "[" + std::to_string(i) + "]"; }

namespace {

// ---- small readers ----

double number(const Ctx &c, const json &j, const std::string &path) {
    // The readers in this group share one pattern: test the JSON type, call fail on a mismatch,
    // then convert. The conversion has no guard of its own, so they rely on fail not returning.
    if (!j.is_number())
        c.fail(path, "expected a number, found " + std::string(j.type_name()), "write a number");
    // Values go to the file as floats.
    double v = j.get<double>();
    // The bound is that of a float although the value is held as a double: 1e39 is a valid double
    // but would have no finite float to be stored in.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX)
        c.fail(path, "the number " + j.dump() + " is out of range", "use a value that fits a float");
    return v;
}

// Reads a whole number and holds it to lo..hi, both ends included. Callers pass the range that the
// target field or table allows, so the narrowing casts they make afterwards lose nothing.
long integer(const Ctx &c, const json &j, const std::string &path, long lo, long hi) {
    // The JSON library keeps integers and floating numbers apart by how they are written, so 3
    // passes here while 3.0 is refused.
    if (!j.is_number_integer())
        c.fail(path, "expected a whole number, found " + j.dump(), "write a whole number");
    // The value is compared as long long before the cast, because long is only 32 bits wide on
    // some platforms.
    long long v = j.get<long long>();
    if (v < lo || v > hi)
        c.fail(path, "the value " + std::to_string(v) + " is out of range",
               "use a value from " + std::to_string(lo) + " to " + std::to_string(hi));
    return (long)v;
}

std::string text(const Ctx &c, const json &j, const std::string &path) {
    if (!j.is_string())
        c.fail(path, "expected a string, found " + std::string(j.type_name()), "write a quoted string");
    return j.get<std::string>();
}

// Refuses an object that has a key outside the given list, so a misspelt optional key is reported
// instead of being silently left at its default. It also settles that j is an object, which lets
// callers go on to contains and operator[] without testing the type again. A new key has to be
// added to the caller's list before it can be read.
void known_keys(const Ctx &c, const json &j, const std::string &path, std::initializer_list<const char *> keys) {
    if (!j.is_object())
        c.fail(path, "expected an object, found " + std::string(j.type_name()), "write { ... }");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char *k : keys)
            ok = ok || it.key() == k;
        if (!ok) {
            std::string list;
            for (const char *k : keys)
                list += std::string(list.empty() ? "" : ", ") + k;
            c.fail(sub(path, it.key()), "unknown key \"" + it.key() + "\"", "known keys here: " + list);
        }
    }
}

// A power of two has a single bit set, and v - 1 flips that bit and those below it: 64 & 63 is 0,
// while 96 & 95 is 64. Zero would pass the bit test, hence the v > 0.
bool pow2(long v) { return v > 0 && (v & (v - 1)) == 0; }

// Suggests the powers of two on either side of v. For 100, lo doubles up to 64 and hi becomes 128.
// For 5000, lo stops at 4096 and hi is capped to the same value, so the general wording is used,
// as it is for values below 1.
std::string pow2_hint(long v) {
    long lo = 1;
    while (lo * 2 <= v && lo < 4096)
        lo *= 2;
    long hi = std::min(4096L, lo * 2);
    return lo == hi || v < 1 ? "use a power of two from 1 to 4096"
                             : "use a power of two such as " + std::to_string(lo) + " or " + std::to_string(hi);
}

// ---- textures and palette ----

void read_textures(Source &s) {
    // Fills the palette and the texture table in a fixed order: the explicit palette first, since
    // indexed pixels depend on it, then the textures, then the generated images, then a palette
    // built from the images if none was given, and last the reduction of the images to palette
    // indices. Each step reads what the one before it stored in s.
    const Ctx &c = s.ctx;
    const json &r = s.root;
    if (r.contains("palette")) {
        const json &p = r["palette"];
        if (!p.is_array() || p.empty())
            c.fail("palette", "expected a list of colours \"#rrggbb\"", "give 1 to 256 colours");
        if (p.size() > 256)
            c.fail("palette", "the palette has " + std::to_string(p.size()) + " colours, more than 256",
                   "a level has one palette of at most 256 colours");
        for (size_t i = 0; i < p.size(); i++) {
            Rgb col;
            if (!p[i].is_string() || !parse_color(p[i].get<std::string>(), col))
                c.fail(idx("palette", i), "expected a colour \"#rrggbb\", found " + p[i].dump(),
                       "write six hex digits after #");
            s.palette.push_back(col);
        }
        // Remembered separately because the palette is filled in later in either case, and its
        // size alone would no longer tell where it came from.
        s.explicit_palette = true;
    }
    if (r.contains("textures")) {
        const json &t = r["textures"];
        if (!t.is_array())
            c.fail("textures", "expected a list of textures", "write [ {...}, ... ]");
        if (t.size() > MAX_TEXTURES)
            c.fail("textures", "the level has " + std::to_string(t.size()) + " textures, more than 256",
                   "a level holds at most 256 textures");
        // The texels of all textures, held to what the loader takes: the
        // check comes before a texture is made, so that a source asking for
        // hundreds of huge textures fails at once, not after minutes and
        // gigabytes.
        long long texels = 0;
        std::vector<std::pair<size_t, GenParams>> generated;  // texture index, how it is made
        // Adds one texture to the running total and fails as soon as the total passes the budget,
        // so the message names the texture that went over. Each of the three kinds of texture
        // below must call it once, or its texels go uncounted.
        auto pay = [&](const std::string &path, long long w, long long h) {
            texels += w * h;
            if (texels > texel_budget)
                c.fail(path,
                       "the textures up to this one hold " + std::to_string(texels) + " texels, more than a level's " +
                           std::to_string(texel_budget) + (texel_budget == MAX_TEXELS ? " (four of 4096 x 4096)" : ""),
                       "make the textures smaller or fewer");
        };
        for (size_t i = 0; i < t.size(); i++) {
            std::string path = idx("textures", i);
            const json &e = t[i];
            known_keys(c, e, path,
                       {"name", "generator", "png", "pixels", "size", "color", "color2", "count", "seed", "reserved"});
            Texture tx;
            if (e.contains("name")) {
                std::string n = text(c, e["name"], sub(path, "name"));
                if (s.texnames.count(n))
                    c.fail(sub(path, "name"), "a second texture is named \"" + n + "\"",
                           "give each texture its own name");
                // The index i is also the texture's place in s.textures, because each round of the
                // loop either fails or appends exactly one texture. texref relies on this when it
                // turns a name into an index.
                s.texnames[n] = (long)i;
            }
            // Each contains gives 0 or 1, so the sum counts the ways of making the texture that
            // are present; both none and several are refused.
            int kinds = e.contains("generator") + e.contains("png") + e.contains("pixels");
            if (kinds != 1)
                c.fail(path, "a texture needs exactly one of \"generator\", \"png\" or \"pixels\"",
                       "say how the texture is made");
            // The size used for a generated texture that gives none. Indexed pixels have to state
            // theirs, and a PNG brings its own.
            long w = 64, h = 64;
            if (e.contains("size")) {
                const json &z = e["size"];
                std::string zp = sub(path, "size");
                if (z.is_array() && z.size() == 2) {
                    // The upper bound is far above the 4096 that is allowed, so that a wrong size
                    // such as 5000 reaches the power-of-two checks below and gets their more
                    // helpful hint instead of a bare range error.
                    w = integer(c, z[0], idx(zp, 0), 1, 1L << 30);
                    h = integer(c, z[1], idx(zp, 1), 1, 1L << 30);
                } else {
                    w = h = integer(c, z, zp, 1, 1L << 30);
                }
                if (!pow2(w) || w > 4096)
                    c.fail(zp, "the width " + std::to_string(w) + " is not a power of two up to 4096", pow2_hint(w));
                if (!pow2(h) || h > 4096)
                    c.fail(zp, "the height " + std::to_string(h) + " is not a power of two up to 4096", pow2_hint(h));
            }
            if (e.contains("reserved")) {
                std::vector<unsigned char> b;
                // The order of the tests matters: the string is read only if it is one, and b is
                // measured only once decoding has succeeded. The length must be exactly 32, since
                // the memcpy below copies that many bytes. In base64 that is ten full groups and
                // one padded group, 44 characters.
                if (!e["reserved"].is_string() || !base64_decode(e["reserved"].get<std::string>(), b) || b.size() != 32)
                    c.fail(sub(path, "reserved"), "expected 32 bytes in base64", "write 44 base64 characters");
                std::memcpy(tx.reserved, b.data(), 32);
            }
            if (e.contains("generator")) {
                GenParams g;
                g.kind = text(c, e["generator"], sub(path, "generator"));
                g.w = w;
                g.h = h;
                if (e.contains("color") &&
                    !(e["color"].is_string() && parse_color(e["color"].get<std::string>(), g.color)))
                    c.fail(sub(path, "color"), "expected a colour \"#rrggbb\"", "write six hex digits after #");
                if (e.contains("color2") &&
                    !(e["color2"].is_string() && parse_color(e["color2"].get<std::string>(), g.color2)))
                    c.fail(sub(path, "color2"), "expected a colour \"#rrggbb\"", "write six hex digits after #");
                if (e.contains("count"))
                    g.count = (int)integer(c, e["count"], sub(path, "count"), 1, 256);
                if (e.contains("seed"))
                    g.seed = (uint32_t)integer(c, e["seed"], sub(path, "seed"), 0, 0x7FFFFFFF);
                std::string names;
                for (const auto &n : generator_names())
                    names += (names.empty() ? "" : ", ") + n;
                if (std::find(generator_names().begin(), generator_names().end(), g.kind) == generator_names().end())
                    c.fail(sub(path, "generator"), "unknown generator \"" + g.kind + "\"", "use one of " + names);
                pay(path, w, h);
                // Only the recipe is kept for now. s.textures.size() is the place this texture
                // takes when it is pushed at the end of the round, and the image is put there
                // after the loop.
                generated.push_back({s.textures.size(), g});
            } else if (e.contains("png")) {
                std::string f = text(c, e["png"], sub(path, "png"));
                // A relative name is taken from the directory of the source, not from the working
                // directory of the process. An absolute name, or an empty directory, leaves the
                // name as written.
                if (!f.empty() && f[0] != '/' && !s.ctx.dir.empty())
                    f = s.ctx.dir + "/" + f;
                // Recorded before the file is opened, so a caller that collects the inputs also
                // learns of a PNG that then fails to load. The list is optional and may be null.
                if (s.ctx.inputs)
                    s.ctx.inputs->push_back(f);
                try {
                    tx.img = read_png(f);
                } catch (const std::invalid_argument &ex) {
                    c.fail(sub(path, "png"), ex.what(), "give a readable PNG file, relative to the source");
                }
                // The size of a PNG is known only after reading it, so here the budget is charged
                // after the image has been decoded, unlike the generated textures.
                pay(path, tx.img.w, tx.img.h);
                if (!pow2(tx.img.w) || !pow2(tx.img.h))
                    c.fail(sub(path, "png"),
                           "the image is " + std::to_string(tx.img.w) + " x " + std::to_string(tx.img.h) +
                               ", not a power of two on each side",
                           "resize it: " + pow2_hint(!pow2(tx.img.w) ? tx.img.w : tx.img.h));
            } else {
                if (!e.contains("size"))
                    c.fail(path, "indexed pixels need a \"size\": [width, height]", "add the size");
                // The bytes of such a texture are palette indices already. Without a stated
                // palette they would refer to colours that build_palette picks from other images.
                if (!s.explicit_palette)
                    c.fail(sub(path, "pixels"), "indexed pixels need the level's \"palette\"",
                           "give the palette they index");
                std::vector<unsigned char> b;
                if (!e["pixels"].is_string() || !base64_decode(e["pixels"].get<std::string>(), b))
                    c.fail(sub(path, "pixels"), "expected base64 text",
                           "write the palette indices row after row in base64");
                // One byte per texel, with no padding between rows: a 64 x 32 texture needs
                // exactly 2048 bytes after decoding.
                if ((long)b.size() != w * h)
                    c.fail(sub(path, "pixels"), "holds " + std::to_string(b.size()) + " bytes",
                           "a " + std::to_string(w) + " x " + std::to_string(h) + " texture needs " +
                               std::to_string(w * h));
                pay(path, w, h);
                // Marks the pixels as final, so the pass at the end of this function does not
                // quantize the texture's image, which was never filled in.
                tx.indexed = true;
                tx.pixels = std::move(b);
            }
            // The image decides the size of a PNG texture. A "size" given next to "png" is still
            // checked above but has no effect on the result.
            if (e.contains("png")) {
                w = tx.img.w;
                h = tx.img.h;
            }
            tx.w = w;
            tx.h = h;
            s.textures.push_back(std::move(tx));
        }
        // Generated only once every texture is known to fit.
        for (const auto &gen : generated)
            s.textures[gen.first].img = generate(gen.second);
    }
    if (s.textures.empty()) {
        // A level always has a texture for its surfaces to name.
        GenParams g;
        g.kind = "checker";
        g.color = {150, 150, 150};
        g.color2 = {90, 90, 90};
        Texture tx;
        tx.img = generate(g);
        tx.w = tx.img.w;
        tx.h = tx.img.h;
        s.textures.push_back(std::move(tx));
    }
    // Without an explicit palette no indexed texture can have got this far, so each texture has an
    // image to offer its colours. The pointers into s.textures hold because nothing is added to it
    // before build_palette returns.
    if (!s.explicit_palette) {
        std::vector<const Image *> imgs;
        for (const auto &t : s.textures)
            imgs.push_back(&t.img);
        s.palette = build_palette(imgs);
    }
    for (auto &t : s.textures)
        if (!t.indexed)
            t.pixels = quantize(t.img, s.palette);
    // Padded to the full 256 entries only after quantizing, so that the black filler is not among
    // the colours offered to quantize. An indexed pixel that points past the listed colours meets
    // this black.
    s.palette.resize(256, Rgb{0, 0, 0});
}

// Turns a texture name or index into an index into s.textures. It has to run after read_textures,
// which fills the names and leaves at least one texture in the table, so the range checked at the
// end is never empty.
long texref(const Source &s, const json &j, const std::string &path) {
    if (j.is_string()) {
        auto it = s.texnames.find(j.get<std::string>());
        if (it == s.texnames.end())
            s.ctx.fail(path, "no texture is named " + j.dump(), "name one of the level's textures");
        return it->second;
    }
    if (!j.is_number_integer())
        s.ctx.fail(path, "expected a texture name or index, found " + j.dump(), "name one of the level's textures");
    return integer(s.ctx, j, path, 0, (long)s.textures.size() - 1);
}

// ---- points ----

long add_vertex(Source &s, double x, double y) {
    // The file holds floats: points that narrow to the same floats are one point.
    double fx = stored_float(x), fy = stored_float(y);
    // The lookup uses the narrowed values, so 0.1 and 0.1000000001 find the same vertex. Contours
    // that write the same corner separately thereby share one index. The table can grow here, so a
    // reference into s.verts must not be held across a call.
    auto it = s.vlookup.find({fx, fy});
    if (it != s.vlookup.end())
        return it->second;
    s.verts.push_back({fx, fy});
    long i = (long)s.verts.size() - 1;
    s.vlookup[{fx, fy}] = i;
    return i;
}

// Resolves the three ways of writing a point to an index into s.verts: a name from the vertex
// list, a position in that list, or a pair of coordinates, which may add a vertex.
long point(Source &s, const json &j, const std::string &path) {
    const Ctx &c = s.ctx;
    if (j.is_string()) {
        auto it = s.vnames.find(j.get<std::string>());
        if (it == s.vnames.end())
            c.fail(path, "no point is named " + j.dump(), "name a point of \"vertices\" or write [x, y]");
        return it->second;
    }
    if (j.is_number_integer()) {
        if (s.explicit_verts == 0)
            c.fail(path, "a point index needs the \"vertices\" list", "write [x, y] or list the vertices");
        // The limit is the count of listed vertices, not the size of the table. Points that
        // add_vertex appends while contours are read stay out of reach, so what an index means
        // does not depend on how much has been read.
        return integer(c, j, path, 0, s.explicit_verts - 1);
    }
    if (j.is_array() && j.size() == 2)
        return add_vertex(s, number(c, j[0], idx(path, 0)), number(c, j[1], idx(path, 1)));
    // The function ends without a return here, which is sound only because fail does not come
    // back.
    c.fail(path, "expected a point [x, y], a point name or a vertex index, found " + j.dump(), "write [x, y]");
}

// Loads the listed vertices, which must happen before any contour is read: an index in the source
// is a position in s.verts, so the list has to fill the table from its start.
void read_vertices(Source &s) {
    if (!s.root.contains("vertices"))
        return;
    const Ctx &c = s.ctx;
    const json &v = s.root["vertices"];
    auto add_named = [&](const std::string &name, const json &at, const std::string &path) {
        if (!at.is_array() || at.size() != 2)
            c.fail(path, "expected [x, y], found " + at.dump(), "write the point as [x, y]");
        // Narrowed just as add_vertex does it, so that a contour writing the same coordinates
        // finds this vertex.
        double x = stored_float(number(c, at[0], idx(path, 0))), y = stored_float(number(c, at[1], idx(path, 1)));
        // Listed vertices keep their places in the table, duplicates included.
        s.verts.push_back({x, y});
        long i = (long)s.verts.size() - 1;
        // emplace leaves an existing entry alone, so when two listed vertices coincide, a point
        // given by coordinates resolves to the first of them. Names and indices still reach each
        // one separately.
        s.vlookup.emplace(std::make_pair(x, y), i);
        if (!name.empty()) {
            if (s.vnames.count(name))
                c.fail(path, "a second point is named \"" + name + "\"", "give each point its own name");
            s.vnames[name] = i;
        }
    };
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            add_named(it.key(), it.value(), sub("vertices", it.key()));
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); i++) {
            std::string path = idx("vertices", i);
            if (v[i].is_object()) {
                known_keys(c, v[i], path, {"name", "at"});
                if (!v[i].contains("at"))
                    c.fail(path, "the vertex has no \"at\"", "write \"at\": [x, y]");
                add_named(v[i].contains("name") ? text(c, v[i]["name"], sub(path, "name")) : "", v[i]["at"], path);
            } else {
                add_named("", v[i], path);
            }
        }
    } else {
        c.fail("vertices", "expected a list or an object of points", "write [[x, y], ...] or {\"name\": [x, y], ...}");
    }
    // Set once the list is complete. Until then it holds no count, and point refuses indices while
    // it is zero.
    s.explicit_verts = (long)s.verts.size();
}

// ---- planes ----

void plane(const Source &s, const json &j, const std::string &path, float out[3]) {
    const Ctx &c = s.ctx;
    // The coefficients of z = a*x + b*y + cc. A bare number sets cc alone and leaves the plane
    // level; each object form below is reduced to the same three values.
    double a = 0, b = 0, cc = 0;
    if (j.is_number()) {
        cc = number(c, j, path);
    } else if (j.is_object()) {
        known_keys(c, j, path, {"plane", "z", "at", "dx", "dy", "through"});
        if (j.contains("plane")) {
            const json &p = j["plane"];
            // The size test makes sure that "plane" is the sole key, since a "z" or "dx" beside it
            // would contradict it or be ignored. "through" is held to the same rule.
            if (!p.is_array() || p.size() != 3 || j.size() != 1)
                c.fail(sub(path, "plane"), "expected [a, b, c] alone",
                       "write z = a*x + b*y + c as \"plane\": [a, b, c]");
            a = number(c, p[0], idx(sub(path, "plane"), 0));
            b = number(c, p[1], idx(sub(path, "plane"), 1));
            cc = number(c, p[2], idx(sub(path, "plane"), 2));
        } else if (j.contains("through")) {
            const json &p = j["through"];
            if (!p.is_array() || p.size() != 3 || j.size() != 1)
                c.fail(sub(path, "through"), "expected three points [x, y, z]", "give three points of the plane");
            double P[3][3];
            for (int i = 0; i < 3; i++) {
                std::string pp = idx(sub(path, "through"), i);
                if (!p[i].is_array() || p[i].size() != 3)
                    c.fail(pp, "expected [x, y, z], found " + p[i].dump(), "write the point with its height");
                for (int k = 0; k < 3; k++)
                    P[i][k] = number(c, p[i][k], idx(pp, k));
            }
            // Two edges of the triangle, u and v, starting at the first point. Their cross product
            // n is normal to the plane, and nz, computed first, is twice the signed area of the
            // triangle seen from above. When it vanishes the plane is vertical or undefined, and
            // the divisions below would fail.
            double ux = P[1][0] - P[0][0], uy = P[1][1] - P[0][1], uz = P[1][2] - P[0][2];
            double vx = P[2][0] - P[0][0], vy = P[2][1] - P[0][1], vz = P[2][2] - P[0][2];
            double nz = ux * vy - uy * vx;
            if (std::fabs(nz) < 1e-9)
                c.fail(sub(path, "through"), "the three points lie on one line seen from above",
                       "give three points that span a triangle");
            double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz;
            // Solving n . (p - P0) = 0 for z gives the slopes -nx/nz and -ny/nz. For (0, 0, 0),
            // (100, 0, 20) and (0, 100, 0), nz is 10000 and nx is -2000, so a is 0.2, and b and cc
            // are 0. The order of the points does not matter, as swapping two flips the sign of
            // both numerator and divisor.
            a = -nx / nz;
            b = -ny / nz;
            cc = P[0][2] - a * P[0][0] - b * P[0][1];
        } else {
            if (!j.contains("z"))
                c.fail(path, "a plane needs \"z\" (with \"at\", \"dx\", \"dy\"), \"plane\" or \"through\"",
                       "write e.g. {\"z\": 0, \"at\": [0, 0], \"dx\": 0.2}");
            double z = number(c, j["z"], sub(path, "z")), x0 = 0, y0 = 0;
            if (j.contains("at")) {
                const json &at = j["at"];
                if (!at.is_array() || at.size() != 2)
                    c.fail(sub(path, "at"), "expected [x, y]", "write the point where the height is z");
                x0 = number(c, at[0], idx(sub(path, "at"), 0));
                y0 = number(c, at[1], idx(sub(path, "at"), 1));
            }
            if (j.contains("dx"))
                a = number(c, j["dx"], sub(path, "dx"));
            if (j.contains("dy"))
                b = number(c, j["dy"], sub(path, "dy"));
            // Moves the height from the point "at" to the origin. With z 10 at (100, 0) and dx
            // 0.2, cc is 10 - 20 = -10, and the plane is back at 10 where x is 100.
            cc = z - a * x0 - b * y0;
        }
    } else {
        c.fail(path, "expected a height or a plane, found " + j.dump(), "write a number or {\"z\": ..., \"dx\": ...}");
    }
    // Written as a negated "within range" so that a NaN, for which each comparison is false, is
    // refused too. The inputs were checked one by one, but the divisions and products above can
    // still leave the range of a float.
    if (!(std::fabs(a) <= FLT_MAX && std::fabs(b) <= FLT_MAX && std::fabs(cc) <= FLT_MAX))
        c.fail(path, "the plane's coefficients are out of range", "give a plane that is not nearly vertical");
    out[0] = (float)stored_float(a);
    out[1] = (float)stored_float(b);
    out[2] = (float)stored_float(cc);
}

// ---- sectors ----

// True when all the contour's points lie on one straight line.
bool on_one_line(const Source &s, const Contour &ct) {
    // Takes the point farthest from the first one as the other end of the line, which keeps the
    // direction steady even when the next point lies very close.
    auto o = s.verts[ct.v[0]], far = o;
    for (long v : ct.v)
        if (std::hypot(s.verts[v].first - o.first, s.verts[v].second - o.second) >
            std::hypot(far.first - o.first, far.second - o.second))
            far = s.verts[v];
    double len = std::hypot(far.first - o.first, far.second - o.second);
    for (long v : ct.v) {
        auto p = s.verts[v];
        // The cross product is len times the distance of p from the line, so comparing it with
        // 1e-9 * len * len allows a distance of 1e-9 * len. The tolerance thus grows with the
        // contour and does not depend on its units.
        if (std::fabs((far.first - o.first) * (p.second - o.second) - (far.second - o.second) * (p.first - o.first)) >
            1e-9 * len * len)
            return false;
    }
    return true;
}

// Refuses a contour whose edges cross or overlap each other: a figure of
// eight encloses two areas of opposite turn, not one sector.
void crossing_check(const Source &s, const Contour &ct) {
    // Compares each pair of edges once, where edge k runs from point k to point k + 1 and the last
    // one wraps round to point 0. The cost is quadratic, which is why read_contour limits the
    // number of points first. It expects distinct points.
    size_t n = ct.v.size();
    auto at = [&](size_t k) { return s.verts[ct.v[k % n]]; };
    // Tells on which side of the line from a to b the point p lies: 1 for left with y up, -1 for
    // right, 0 for exactly on it.
    auto orient = [](std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> p) {
        double d = (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first);
        return d > 0 ? 1 : d < 0 ? -1 : 0;
    };
    // Tests only the box around a and b, so the answer means "on the segment" just for a p already
    // known to be on the line; the calls below check for orientation 0 first.
    auto on_segment = [](std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> p) {
        return std::min(a.first, b.first) <= p.first && p.first <= std::max(a.first, b.first) &&
            std::min(a.second, b.second) <= p.second && p.second <= std::max(a.second, b.second);
    };
    for (size_t i = 0; i < n; i++)
        for (size_t k = i + 1; k < n; k++) {
            auto a = at(i), b = at(i + 1), p = at(k), q = at(k + 1);
            // Edges that follow each other have one end in common, and so do the first and the
            // last edge, where the index wraps. The general test would report that common point as
            // a crossing.
            bool adjacent = k == i + 1 || (i == 0 && k == n - 1);
            int o1 = orient(a, b, p), o2 = orient(a, b, q), o3 = orient(p, q, a), o4 = orient(p, q, b);
            bool meet;
            if (adjacent) {
                // Neighbours share a point; they meet elsewhere only when they
                // run back along each other.
                std::pair<double, double> far = k == i + 1 ? q : p;  // the other edge's far end
                std::pair<double, double> mine = k == i + 1 ? a : b;
                std::pair<double, double> shared = k == i + 1 ? b : a;
                // The edges fold back when the three points are in line and both far ends lie on
                // the same side of the shared point, which makes the dot product positive. From
                // (0, 0) to (100, 0) and back to (50, 0) it is 5000 and refused; going on to (200,
                // 0) it is -10000 and allowed, so a point in the middle of a straight wall is
                // fine.
                meet = orient(mine, shared, far) == 0 &&
                    ((far.first - shared.first) * (mine.first - shared.first) +
                     (far.second - shared.second) * (mine.second - shared.second)) > 0;
            } else {
                // Two segments cross when each has its ends on different sides of the other. The
                // four further terms catch an end lying on the other edge, including overlap along
                // one line, so a mere touch is refused as well.
                meet = (o1 != o2 && o3 != o4) || (o1 == 0 && on_segment(a, b, p)) || (o2 == 0 && on_segment(a, b, q)) ||
                    (o3 == 0 && on_segment(p, q, a)) || (o4 == 0 && on_segment(p, q, b));
            }
            if (meet)
                s.ctx.fail(ct.path,
                           "the contour crosses itself: the edge " + fmtpt(a.first, a.second) + "-" +
                               fmtpt(b.first, b.second) + " meets the edge " + fmtpt(p.first, p.second) + "-" +
                               fmtpt(q.first, q.second),
                           "order the points along the outline, or split it into contours that do not touch");
        }
}

// Reads one outline into sec: resolves its points, drops a closing duplicate, checks the shape,
// and turns it to the direction its role requires. The caller passes pillar as true for the
// contours after the first.
void read_contour(Source &s, Sector &sec, const json &j, const std::string &path, bool pillar) {
    const Ctx &c = s.ctx;
    if (!j.is_array())
        c.fail(path, "expected a list of points", "write [[x, y], [x, y], [x, y], ...]");
    Contour ct;
    ct.path = path;
    for (size_t i = 0; i < j.size(); i++) {
        std::string pp = idx(path, i);
        const json &p = j[i];
        // Belongs to the edge that starts at this point and runs to the next one. ct.v and ct.attr
        // must stay the same length and in step, and the reversal below depends on it.
        EdgeAttr at;
        long v;
        if (p.is_object()) {
            known_keys(c, p, pp, {"at", "wall", "lower", "upper"});
            if (!p.contains("at"))
                c.fail(pp, "the point has no \"at\"", "write \"at\": [x, y] or a point name");
            v = point(s, p["at"], sub(pp, "at"));
            if (p.contains("wall"))
                at.wall = texref(s, p["wall"], sub(pp, "wall"));
            if (p.contains("lower"))
                at.lower = texref(s, p["lower"], sub(pp, "lower"));
            if (p.contains("upper"))
                at.upper = texref(s, p["upper"], sub(pp, "upper"));
        } else {
            v = point(s, p, pp);
        }
        // Compares coordinates, not indices, because listed vertices that coincide keep separate
        // indices and would otherwise pass as two points.
        if (!ct.v.empty() && s.verts[v] == s.verts[ct.v.back()])
            c.fail(pp, "the point " + fmtpt(s.verts[v].first, s.verts[v].second) + " repeats the one before it",
                   "remove the repeated point; a contour needs distinct points");
        ct.v.push_back(v);
        ct.attr.push_back(at);
    }
    // A closing point equal to the first is allowed and dropped.
    if (ct.v.size() > 1 && s.verts[ct.v.back()] == s.verts[ct.v.front()]) {
        // The attributes of the dropped point go with it: they would describe an edge of no length
        // from the last point to the first. The real closing edge is the one that starts at the
        // point before it.
        ct.v.pop_back();
        ct.attr.pop_back();
    }
    if (ct.v.size() < 3)
        c.fail(path, "the contour has " + std::to_string(ct.v.size()) + " distinct points",
               "a contour needs at least 3 points that enclose an area");
    // Before the pairwise checks below: they are quadratic in the points.
    if (ct.v.size() > MAX_CONTOUR)
        c.fail(path, "the contour has " + std::to_string(ct.v.size()) + " lines, more than 256", "split the sector");
    for (size_t i = 0; i < ct.v.size(); i++)
        for (size_t k = i + 1; k < ct.v.size(); k++)
            if (s.verts[ct.v[i]] == s.verts[ct.v[k]])
                c.fail(idx(path, k),
                       "the contour passes through " + fmtpt(s.verts[ct.v[k]].first, s.verts[ct.v[k]].second) +
                           " twice (also point " + std::to_string(i) + ")",
                       "split the outline into contours that do not touch themselves");
    double area = signed_area(s, ct.v);
    // Points on one line always run back over each other, so the crossing check would complain of
    // a crossing. Skipping it leaves such a contour to the area check below, whose message
    // describes the mistake better.
    if (!on_one_line(s, ct))
        crossing_check(s, ct);
    if (std::fabs(area) < 1.0)
        c.fail(path, "the contour encloses no area (its points lie on one line)",
               "give points that enclose the sector");
    // Lines face their right-hand side: the outer contour runs clockwise
    // (negative area with y up) so that it faces in, a pillar anticlockwise.
    if ((area > 0) != pillar) {
        // Reversing the points alone would hand each wall's textures to a neighbouring edge, so
        // the attributes are moved by edge. A, B, C with the edges AB, BC, CA becomes A, C, B, and
        // its edges take the attributes of CA, BC and AB in that order.
        size_t n = ct.v.size();
        std::vector<long> v(n);
        std::vector<EdgeAttr> a(n);
        for (size_t k = 0; k < n; k++) {
            size_t e = n - 1 - k;  // edge e (v[e] -> v[e+1]) becomes v[e+1] -> v[e]
            v[k] = ct.v[(e + 1) % n];
            a[k] = ct.attr[e];
        }
        ct.v = v;
        ct.attr = a;
    }
    sec.contours.push_back(std::move(ct));
}

// Copies the attributes that are present into sec and leaves the others at the defaults it was
// made with. Outlines given as contours are read at once, while explicit lines are only noted, for
// read_raw_lines to read later. "comment" is accepted and otherwise ignored.
void read_sector(Source &s, Sector &sec, const json &j, const std::string &path) {
    const Ctx &c = s.ctx;
    known_keys(c, j, path,
               {"name", "comment", "flags", "floor", "ceiling", "floor_tex", "ceil_tex", "wall_tex", "lower_tex",
                "upper_tex", "contours", "lines"});
    sec.path = path;
    if (j.contains("name"))
        sec.name = text(c, j["name"], sub(path, "name"));
    if (j.contains("flags"))
        sec.flags = (int)integer(c, j["flags"], sub(path, "flags"), 0, 255);
    if (j.contains("floor"))
        plane(s, j["floor"], sub(path, "floor"), sec.floor);
    if (j.contains("ceiling"))
        plane(s, j["ceiling"], sub(path, "ceiling"), sec.ceil);
    if (j.contains("floor_tex"))
        sec.floor_tex = texref(s, j["floor_tex"], sub(path, "floor_tex"));
    if (j.contains("ceil_tex"))
        sec.ceil_tex = texref(s, j["ceil_tex"], sub(path, "ceil_tex"));
    if (j.contains("wall_tex"))
        sec.wall_tex = texref(s, j["wall_tex"], sub(path, "wall_tex"));
    if (j.contains("lower_tex"))
        sec.lower_tex = texref(s, j["lower_tex"], sub(path, "lower_tex"));
    if (j.contains("upper_tex"))
        sec.upper_tex = texref(s, j["upper_tex"], sub(path, "upper_tex"));
    // The two flags are equal both when neither key is present and when both are, so one test
    // refuses either case.
    if (j.contains("contours") == j.contains("lines"))
        c.fail(path, "a sector needs either \"contours\" or \"lines\"",
               "outline it with \"contours\": [[[x, y], ...]] (outer contour first, then pillars)");
    if (j.contains("contours")) {
        const json &cs = j["contours"];
        if (!cs.is_array() || cs.empty())
            c.fail(sub(path, "contours"), "expected a list of contours", "give at least the outer contour");
        // The first contour is the outer one and the rest are pillars. Position decides this, not
        // geometry: read_contour turns each one to suit its role, however the points were listed.
        for (size_t i = 0; i < cs.size(); i++)
            read_contour(s, sec, cs[i], idx(sub(path, "contours"), i), i > 0);
    } else {
        sec.raw = true;
        // A pointer into the parsed document, not a copy, so s.root must not be changed until
        // read_raw_lines has used it. Reading waits because a hole or portal may name a sector or
        // cluster that comes later in the source.
        sec.rawlines = &j["lines"];
    }
}

// Sector references of explicit items: by name or index.
long sector_ref(const Source &s, long cl, const json &j, const std::string &path) {
    // Resolves a sector within cluster cl to its index there. The search can stop at the first
    // match, because read_source refuses two sectors of one name in a cluster. It must not run
    // before the cluster is complete.
    const Cluster &c = s.clusters[cl];
    if (j.is_string()) {
        for (size_t i = 0; i < c.sectors.size(); i++)
            if (c.sectors[i].name == j.get<std::string>())
                return (long)i;
        s.ctx.fail(path, "cluster " + std::to_string(cl) + " has no sector named " + j.dump(),
                   "name a sector of that cluster");
    }
    // Caught on its own, as the range 0 to -1 would make a meaningless message.
    if (c.sectors.empty())
        s.ctx.fail(path, "cluster " + std::to_string(cl) + " has no sectors",
                   "point the opening at a cluster with sectors");
    return integer(s.ctx, j, path, 0, (long)c.sectors.size() - 1);
}

long cluster_ref(const Source &s, const json &j, const std::string &path) {
    if (j.is_string()) {
        for (size_t i = 0; i < s.clusters.size(); i++)
            if (s.clusters[i].name == j.get<std::string>())
                return (long)i;
        s.ctx.fail(path, "no cluster is named " + j.dump(), "name one of the level's clusters");
    }
    // The list cannot be empty here: the only caller is reading a line of a sector, which itself
    // belongs to a cluster.
    return integer(s.ctx, j, path, 0, (long)s.clusters.size() - 1);
}

// Checks the band rule for a stack whose heights the compiler is to compute:
// solid, opening, solid, ..., solid, with at most 5 openings.
void band_rule(const Ctx &c, const std::vector<Item> &items, const std::string &path) {
    size_t n = items.size();
    // In an alternating stack of odd length the openings are the odd positions, hence half the
    // count rounded down: 3 items hold 1 opening, 11 hold 5. An even count is not of this form and
    // is left to the check of the order below.
    size_t openings = n / 2;
    if (n % 2 == 1 && openings > OPENINGS_MAX)
        c.fail(path, "the line has " + std::to_string(openings) + " openings, more than the band rule allows",
               "a line whose band heights are computed holds at most 5 openings; give \"z\" for every item or split "
               "the line");
    std::vector<unsigned char> kind;
    // Bit 0 of the flags decides before the type does, so a hole or portal marked solid counts as
    // a solid band, and a wall whose flags lack the bit counts as neither solid nor an opening.
    for (const Item &it : items)
        kind.push_back((it.flags & 1) ? BAND_SOLID : it.type == ITEM_WALL ? BAND_NO_PASSAGE : BAND_OPENING);
    // A result of zero or more is the index of the first item to blame; a negative one means that
    // the order is right.
    long i = band_misplaced(kind.data(), (long)n);
    if (i >= 0)
        c.fail(idx(path, (size_t)i), "the bands do not alternate solid band, opening, ..., solid band",
               "give \"z\" for every item, or stack a solid wall, then a hole or portal, then a solid wall, ...");
}

// Turns the explicit lines of one sector into Line entries. Lines follow one another contour by
// contour, and bit 0 of a line's flags marks the end of a contour. It runs after read_source has
// stored all clusters, so references can point forwards, and the reference to the sector stays
// valid because no cluster or sector is added meanwhile.
void read_raw_lines(Source &s, long ci, long si) {
    const Ctx &c = s.ctx;
    Sector &sec = s.clusters[ci].sectors[si];
    const json &ls = *sec.rawlines;
    std::string path = sub(sec.path, "lines");
    if (!ls.is_array() || ls.empty())
        c.fail(path, "expected a list of lines", "give at least one closed contour of lines");
    // Index of the line that opens the current contour. Each round appends one line, so positions
    // in ls and in sec.lines agree, and first serves for both.
    size_t first = 0;
    for (size_t i = 0; i < ls.size(); i++) {
        std::string lp = idx(path, i);
        const json &j = ls[i];
        known_keys(c, j, lp, {"v", "flags", "items"});
        Line l;
        l.path = lp;
        if (!j.contains("v") || !j["v"].is_array() || j["v"].size() != 2)
            c.fail(lp, "a line needs \"v\": [from, to]", "give its two points");
        l.v1 = point(s, j["v"][0], idx(sub(lp, "v"), 0));
        l.v2 = point(s, j["v"][1], idx(sub(lp, "v"), 1));
        if (s.verts[l.v1] == s.verts[l.v2])
            c.fail(sub(lp, "v"), "the line has no length", "give two different points");
        // Flags given in the source are taken as they are, so such a line has to set bit 0 itself
        // if it ends a contour. Otherwise the bit is derived: the line closes when it arrives at
        // the start of the contour's first line. While no line of this contour is stored yet, the
        // line is measured against its own start, which it cannot equal.
        if (j.contains("flags"))
            l.flags = (int)integer(c, j["flags"], sub(lp, "flags"), 0, 255);
        else if (s.verts[l.v2] == s.verts[sec.lines.size() > first ? sec.lines[first].v1 : l.v1])
            l.flags = 1;  // closes its contour
        if (!j.contains("items")) {
            // A line without "items" gets one default item that carries the sector's wall texture.
            Item w;
            w.tex = sec.wall_tex;
            l.items.push_back(w);
        } else {
            const json &is = j["items"];
            std::string ip = sub(lp, "items");
            if (!is.is_array() || is.empty())
                c.fail(ip, "expected a list of at least one item", "stack the line's bands bottom up");
            int withz = 0;
            for (size_t k = 0; k < is.size(); k++) {
                std::string kp = idx(ip, k);
                const json &e = is[k];
                known_keys(c, e, kp, {"type", "flags", "tex", "z", "sector", "cluster"});
                Item it;
                std::string t = e.contains("type") ? text(c, e["type"], sub(kp, "type")) : "wall";
                // Zero stands for an unknown type, which requires the ITEM_ constants to be
                // nonzero.
                it.type = t == "wall" ? ITEM_WALL : t == "hole" ? ITEM_HOLE : t == "portal" ? ITEM_PORTAL : 0;
                if (!it.type)
                    c.fail(sub(kp, "type"), "unknown item type \"" + t + "\"", "use \"wall\", \"hole\" or \"portal\"");
                // The flags that go with each type when none are given: 1 for a wall, which
                // band_rule reads as solid, 0 for a hole and 2 for a portal. Explicit flags
                // replace the whole value and are not merged with it.
                it.flags = it.type == ITEM_WALL ? 1 : it.type == ITEM_HOLE ? 0 : 2;
                if (e.contains("flags"))
                    it.flags = (int)integer(c, e["flags"], sub(kp, "flags"), 0, 255);
                it.tex = e.contains("tex") ? texref(s, e["tex"], sub(kp, "tex")) : sec.wall_tex;
                if (e.contains("z")) {
                    const json &z = e["z"];
                    if (!z.is_array() || z.size() != 2)
                        c.fail(sub(kp, "z"), "expected [z1, z2]", "give the band's top above the line's two points");
                    it.z1 = number(c, z[0], idx(sub(kp, "z"), 0));
                    it.z2 = number(c, z[1], idx(sub(kp, "z"), 1));
                    it.hasz = true;
                    withz++;
                }
                if (it.type == ITEM_PORTAL) {
                    if (!e.contains("cluster") || !e.contains("sector"))
                        c.fail(kp, "a portal needs \"cluster\" and \"sector\"",
                               "name the cluster and the sector behind it");
                    it.cluster = cluster_ref(s, e["cluster"], sub(kp, "cluster"));
                    // The sector is looked up in the cluster just resolved, so the cluster has to
                    // come first. A hole, by contrast, always looks in its own cluster ci.
                    it.sector = sector_ref(s, it.cluster, e["sector"], sub(kp, "sector"));
                } else if (it.type == ITEM_HOLE) {
                    if (!e.contains("sector") || e.contains("cluster"))
                        c.fail(kp, "a hole needs \"sector\" (a sector of its own cluster) and no \"cluster\"",
                               "name the sector behind it; use a portal into another cluster");
                    it.sector = sector_ref(s, ci, e["sector"], sub(kp, "sector"));
                } else if (e.contains("sector") || e.contains("cluster")) {
                    c.fail(kp, "a wall leads nowhere", "remove \"sector\"/\"cluster\" or make it a hole or portal");
                }
                l.items.push_back(it);
            }
            // Heights are either given for the whole stack or computed for the whole stack. A
            // mixture would leave the computed ones without a rule to follow, so it is refused.
            if (withz != 0 && withz != (int)is.size())
                c.fail(ip, "some items give \"z\" and some do not", "give \"z\" for every item, or for none");
            // True asks for the heights to be computed, and only then must the stack keep to the
            // band rule. With explicit heights the order of the items is free as far as this check
            // goes.
            l.heights = withz == 0;
            if (l.heights)
                band_rule(c, l.items, ip);
        }
        sec.lines.push_back(std::move(l));
        Line &cur = sec.lines.back();
        if (cur.flags & 1) {
            // The contour from `first` to here must be a closed chain.
            for (size_t k = first; k <= i; k++) {
                // The successor of the contour's last line is its first, so the closing joint is
                // checked like the others. The ends are compared by coordinates, since coinciding
                // listed vertices have different indices. This also catches bit 0 set by hand on a
                // line that does not return to the start.
                const Line &a = sec.lines[k], &b = sec.lines[k == i ? first : k + 1];
                if (s.verts[a.v2] != s.verts[b.v1])
                    c.fail(idx(path, k),
                           "the contour is not closed: this line ends at " +
                               fmtpt(s.verts[a.v2].first, s.verts[a.v2].second) +
                               " but the next line of the contour starts at " +
                               fmtpt(s.verts[b.v1].first, s.verts[b.v1].second),
                           "make each line start where the one before it ends, the last ending at the first's start");
            }
            if (i - first + 1 > MAX_CONTOUR)
                c.fail(idx(path, i), "the contour has " + std::to_string(i - first + 1) + " lines, more than 256",
                       "split the sector");
            first = i + 1;
        }
    }
    // Lines after the last closed contour were never checked as a chain, so the sector must end
    // exactly on a line that closes one. The list is known not to be empty from the check at the
    // top.
    if (!(sec.lines.back().flags & 1))
        c.fail(idx(path, ls.size() - 1), "the contour is not closed: the sector's last line does not end a contour",
               "close the contour back to its first point (set flags bit 0 on its last line)");
}

void read_start(Source &s) {
    const Ctx &c = s.ctx;
    if (!s.root.contains("start"))
        c.fail("start", "the level has no start position", "add \"start\": [x, y] inside a sector");
    const json &j = s.root["start"];
    if (!j.is_array() || (j.size() != 2 && j.size() != 3))
        c.fail("start", "expected [x, y] or [x, y, z]", "give the start position");
    for (size_t i = 0; i < j.size(); i++)
        s.start[i] = number(c, j[i], idx("start", i));
    // Records whether the source gave a height, as two numbers leave the third element of s.start
    // unset by this loop.
    s.startz = j.size() == 3;
}

// Turns a byte offset into line:column, both counted from 1. For an open brace, a newline, two
// spaces and an x, the offset 4 of the x gives 2:3. Columns count bytes, so a character of several
// bytes moves the column by more than one. The second loop condition covers an offset past the
// end, as when the text breaks off early.
std::string parse_error_position(const std::string &text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); i++) {
        if (text[i] == '\n') {
            line++;
            col = 1;
        } else {
            col++;
        }
    }
    return std::to_string(line) + ":" + std::to_string(col);
}

}  // namespace

// Runs the stages in the order of their needs: textures and vertices come before the clusters,
// because sectors refer to both by name and index. The start is only read here; place_start deals
// with it once the sectors are complete.
void read_source(Source &s) {
    const Ctx &c = s.ctx;
    if (!s.root.is_object())
        c.fail("", "the source is not a JSON object", "write { \"start\": ..., \"clusters\": [...] }");
    known_keys(c, s.root, "", {"start", "palette", "textures", "vertices", "clusters", "comment"});
    read_start(s);
    read_textures(s);
    read_vertices(s);
    if (!s.root.contains("clusters") || !s.root["clusters"].is_array())
        c.fail("clusters", "the level needs a list of clusters", "add \"clusters\": [{\"sectors\": [...]}]");
    const json &cs = s.root["clusters"];
    for (size_t i = 0; i < cs.size(); i++) {
        std::string path = idx("clusters", i);
        known_keys(c, cs[i], path, {"name", "flags", "sectors", "comment"});
        Cluster cl;
        cl.path = path;
        if (cs[i].contains("name"))
            cl.name = text(c, cs[i]["name"], sub(path, "name"));
        if (cs[i].contains("flags"))
            cl.flags = (int)integer(c, cs[i]["flags"], sub(path, "flags"), 0, 255);
        if (cs[i].contains("sectors")) {
            const json &ss = cs[i]["sectors"];
            if (!ss.is_array())
                c.fail(sub(path, "sectors"), "expected a list of sectors", "write [ {...}, ... ]");
            for (size_t k = 0; k < ss.size(); k++) {
                Sector sec;
                read_sector(s, sec, ss[k], idx(sub(path, "sectors"), k));
                // Unnamed sectors may repeat, so the empty name is left out of the comparison. The
                // sector is checked before it joins the list, or it would match itself. Clusters
                // are handled the same way below.
                for (const auto &o : cl.sectors)
                    if (!sec.name.empty() && o.name == sec.name)
                        c.fail(sub(sec.path, "name"), "a second sector of the cluster is named \"" + sec.name + "\"",
                               "give each sector of a cluster its own name");
                cl.sectors.push_back(std::move(sec));
            }
        }
        for (const auto &o : s.clusters)
            if (!cl.name.empty() && o.name == cl.name)
                c.fail(sub(path, "name"), "a second cluster is named \"" + cl.name + "\"",
                       "give each cluster its own name");
        s.clusters.push_back(std::move(cl));
    }
    // A second pass, made once all names and counts are known. It reads the sectors outlined by
    // explicit lines, whose holes and portals may lead to any cluster of the level.
    for (size_t i = 0; i < s.clusters.size(); i++)
        for (size_t k = 0; k < s.clusters[i].sectors.size(); k++)
            if (s.clusters[i].sectors[k].raw)
                read_raw_lines(s, (long)i, (long)k);
    // From here on the steps work on the whole level instead of single elements, with each sector
    // holding either contours or finished lines.
    split_edges(s);
    check_crossings(s);
    make_lines(s);
    check_pillars_and_overlaps(s);
    check_heights(s);
    place_start(s);
    limits(s);
}

// Compiles the source text to the bytes of a level, plus warnings. file serves as the name in
// messages, dir is where relative PNG names start, and inputs, which may be null, receives the
// names of the PNG files used. Problems are reported by throwing, so a returned result is
// complete.
Compiled compile(const std::string &text, const std::string &file, const std::string &dir,
                 std::vector<std::string> *inputs) {
    Source s;
    s.ctx.file = file;
    s.ctx.dir = dir;
    s.ctx.inputs = inputs;
    // Handled before parsing so that an empty file gets an example of a level instead of a syntax
    // error at its first character.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw Error(file +
                    ": the source is empty; a level is a JSON object such as {\"start\": [500, 500], "
                    "\"clusters\": [{\"sectors\": [{\"contours\": [[[0, 0], [1000, 0], [1000, 1000], [0, 1000]]]}]}]}");
    try {
        s.root = json::parse(text);
    } catch (const json::parse_error &e) {
        std::string msg = e.what();
        // The library puts its own error code and position in front of the message. The text is
        // cut to begin at "syntax error", since the position is given here as line and column; if
        // the phrase is not found, the whole message is kept.
        size_t p = msg.find("syntax error");
        // The library counts bytes from 1 and uses 0 when it has no position, so one is taken off
        // except in that case, where the subtraction would wrap round to a huge offset.
        throw Error(file + ":" + parse_error_position(text, e.byte ? e.byte - 1 : 0) +
                    ": not valid JSON: " + (p == std::string::npos ? msg : msg.substr(p)));
    } catch (const json::out_of_range &e) {
        // A number beyond the range of a double, such as 1e999.
        std::string msg = e.what();
        // Drops the bracketed error code in front of the message; the 2 skips the bracket and the
        // space after it.
        size_t p = msg.find("] ");
        throw Error(file + ": not valid JSON: " + (p == std::string::npos ? msg : msg.substr(p + 2)) +
                    "; numbers must lie within the float range");
    }
    read_source(s);
    Compiled out;
    out.bytes = write_level(s);
    // Copied after write_level, so a warning added to s while the level is written is included
    // too.
    out.warnings = s.warnings;
    return out;
}

}  // namespace qlevel
