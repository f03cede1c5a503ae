// The level compiler, writing: the compiler's model becomes the viewer's own
// map records, which write themselves with the map's save operations; the
// level file is written whole through common/output.h.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "common/output.h"
#include "compile.h"
#include "map/write.h"

namespace qlevel {

// ---- writing through the map's own records ----

namespace {

// The map's save code reads the vertex table from the map's globals; it is
// lent for the write and given back afterwards.
struct LentVertices {
    // The members save the globals when the object is made, so it has to be created before
    // anything changes them. The destructor puts them back on every way out, exceptions included.
    Tvertex *v = verts;
    long vn = vertsnum;
    ~LentVertices() {
        verts = v;
        vertsnum = vn;
    }
};

}  // namespace

std::vector<unsigned char> write_level(Source &s) {
    // This stands before the map because the map's constructor clears the globals; the other way
    // round, the emptied table would be saved and restored. Being first, it is also destroyed
    // last.
    LentVertices lent;
    Tmap m;  // (its constructor empties the vertex table globals)
    std::vector<Tvertex> vt;
    for (const auto &v : s.verts)
        vt.push_back({v.first, v.second});
    // The globals point straight into vt, so vt must not grow or go away until saving is done.
    verts = vt.empty() ? nullptr : vt.data();
    vertsnum = (long)vt.size();
    m.startx = s.start[0];
    m.starty = s.start[1];
    m.startz = s.start[2];

    // The smart pointers here own the records, while the map's structures hold plain pointers into
    // them. All of these containers must therefore live until the save is over.
    std::unique_ptr<Tcluster[]> clusters(new Tcluster[std::max<size_t>(1, s.clusters.size())]);
    std::vector<std::unique_ptr<Tsector[]>> sectors;
    std::vector<std::unique_ptr<Tline[]>> lines;
    std::vector<std::unique_ptr<Twall *[]>> itemarrays;
    std::vector<std::unique_ptr<Twall>> items;
    m.clusters = s.clusters.empty() ? nullptr : clusters.get();
    m.clustersnum = (long)s.clusters.size();
    // All sector arrays are allocated before any line is built, because a portal may point into a
    // cluster that comes later in the list.
    for (size_t ci = 0; ci < s.clusters.size(); ci++) {
        const Cluster &sc = s.clusters[ci];
        Tcluster &c = clusters[ci];
        c.flags = (unsigned char)sc.flags;
        c.sectorsnum = (long)sc.sectors.size();
        sectors.emplace_back(new Tsector[std::max<size_t>(1, sc.sectors.size())]);
        c.sectors = sc.sectors.empty() ? nullptr : sectors.back().get();
    }
    for (size_t ci = 0; ci < s.clusters.size(); ci++)
        for (size_t si = 0; si < s.clusters[ci].sectors.size(); si++) {
            const Sector &ss = s.clusters[ci].sectors[si];
            Tsector &sec = clusters[ci].sectors[si];
            sec.flags = (unsigned char)ss.flags;
            sec.floor_a = ss.floor[0];
            sec.floor_b = ss.floor[1];
            sec.floor_c = ss.floor[2];
            sec.ceil_a = ss.ceil[0];
            sec.ceil_b = ss.ceil[1];
            sec.ceil_c = ss.ceil[2];
            sec.floor_tex = ss.floor_tex;
            sec.ceil_tex = ss.ceil_tex;
        }
    // Every plane is in place before any line's bands are computed from them.
    for (size_t ci = 0; ci < s.clusters.size(); ci++)
        for (size_t si = 0; si < s.clusters[ci].sectors.size(); si++) {
            const Sector &ss = s.clusters[ci].sectors[si];
            Tsector &sec = clusters[ci].sectors[si];
            sec.linesnum = (long)ss.lines.size();
            lines.emplace_back(new Tline[ss.lines.size()]);
            sec.lines = lines.back().get();
            for (size_t li = 0; li < ss.lines.size(); li++) {
                const Line &sl = ss.lines[li];
                Tline &l = sec.lines[li];
                l.flags = (unsigned char)sl.flags;
                l.vert1 = sl.v1;
                l.vert2 = sl.v2;
                l.itemsnum = (long)sl.items.size();
                itemarrays.emplace_back(new Twall *[sl.items.size()]);
                l.items = itemarrays.back().get();
                for (size_t ii = 0; ii < sl.items.size(); ii++) {
                    const Item &it = sl.items[ii];
                    Twall *w;
                    if (it.type == ITEM_PORTAL) {
                        auto *p = new Tportal;
                        p->cluster = &clusters[it.cluster];
                        p->cluster_index = it.cluster;
                        p->sector = &clusters[it.cluster].sectors[it.sector];
                        p->sector_index = it.sector;
                        w = p;
                    } else if (it.type == ITEM_HOLE) {
                        auto *h = new Thole;
                        // A hole stays within its own cluster, so the sector index is looked up in
                        // cluster ci. make_lines keeps to this by using a portal whenever the
                        // clusters differ.
                        h->sector = &clusters[ci].sectors[it.sector];
                        h->sector_index = it.sector;
                        w = h;
                    } else {
                        w = new Twall;
                    }
                    // The list takes ownership at once, and the line's item array keeps only a
                    // borrowed pointer.
                    items.emplace_back(w);
                    w->flags = (unsigned char)it.flags;
                    w->tex = it.tex;
                    w->z1 = it.z1;
                    w->z2 = it.z2;
                    l.items[ii] = w;
                }
            }
        }
    // This is a separate pass, so every line and neighbouring sector is complete before heights
    // are worked out. Lines without the heights mark keep the z values copied from the source
    // model.
    for (size_t ci = 0; ci < s.clusters.size(); ci++)
        for (size_t si = 0; si < s.clusters[ci].sectors.size(); si++) {
            const Sector &ss = s.clusters[ci].sectors[si];
            for (size_t li = 0; li < ss.lines.size(); li++)
                if (ss.lines[li].heights)
                    clusters[ci].sectors[si].lines[li].changeheight(&clusters[ci].sectors[si], false);
        }

    std::vector<Ttexture> tex(s.textures.size());
    for (size_t i = 0; i < s.textures.size(); i++) {
        Texture &t = s.textures[i];
        tex[i].xsize = t.w;
        tex[i].ysize = t.h;
        std::memcpy(tex[i].reserved, t.reserved, 32);
        // The pixels are borrowed, not copied, so the source's textures must stay unchanged until
        // the save is done.
        tex[i].pixels = t.pixels.data();
    }
    // The palette is flattened to three bytes per colour, 256 * 3 = 768 in all; colour 2 lands in
    // bytes 6, 7 and 8.
    unsigned char pal[768];
    for (int i = 0; i < 256; i++) {
        pal[3 * i] = s.palette[i].r;
        pal[3 * i + 1] = s.palette[i].g;
        pal[3 * i + 2] = s.palette[i].b;
    }

    std::vector<unsigned char> bytes;
    // Output is directed into the byte vector first, then the map and the textures are saved in
    // that order. Success is read once, from write_end, rather than after each save.
    write_start_memory(&bytes);
    m.save();
    savetextures(pal, tex.data(), (long)tex.size());
    bool ok = write_end();
    // The cluster array is declared after the map and so is destroyed before it; clearing these
    // fields keeps the map from holding a dangling pointer in its destructor. It is done before
    // the throw so that the failure path is covered too.
    m.clusters = nullptr;
    m.clustersnum = 0;
    if (!ok)
        throw Error(s.ctx.file + ": writing the level failed");
    return bytes;
}

std::string read_file(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(
            path +
            (errno == ENOENT ? std::string(": no such file") : ": cannot open: " + std::string(std::strerror(errno))));
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal has delivered nothing and is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may overwrite errno, so the cause is saved first.
            int err = errno;
            ::close(fd);
            throw Error(path + ": cannot read: " + std::strerror(err));
        }
        if (n == 0)
            break;
        // Exactly n bytes are added, so short reads and zero bytes in the file are kept as they
        // are.
        text.append(buf, (size_t)n);
    }
    ::close(fd);
    return text;
}

void write_file_atomic(const std::string &path, const std::string &bytes) {
    std::string why;
    if (!qtools::write_output(path, bytes, &why))
        throw Error(path + ": cannot write: " + why);
}

void refuse_same_file(const std::string &in, const std::string &out) {
    if (qtools::same_file(in, out))
        throw Error(out + ": the output is the input " + in + " itself; give -o another file");
}

std::vector<std::string> build_file(const std::string &src, const std::string &out, std::vector<std::string> *inputs) {
    std::vector<std::string> read;
    if (!inputs)
        inputs = &read;
    // The source is recorded before anything can fail, so a caller that passed a list finds it
    // there even after an error.
    inputs->push_back(src);
    refuse_same_file(src, out);
    std::string text = read_file(src);
    // The directory is handed to compile together with the text: "maps/a.txt" gives "maps", and a
    // bare "a.txt" gives ".".
    size_t slash = src.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : src.substr(0, slash);
    // The caller's list may already hold entries, so this marks where the ones added by compile
    // begin. Only those are compared with the output.
    size_t first_png = inputs->size();
    Compiled c;
    try {
        c = compile(text, src, dir, inputs);
    } catch (const Error &) {
        // An output over a PNG the source names is the first thing to say.
        for (size_t i = first_png; i < inputs->size(); i++)
            refuse_same_file((*inputs)[i], out);
        throw;
    }
    // The same comparison is made after success, and it has to come before the write, which would
    // otherwise replace one of the inputs.
    for (size_t i = first_png; i < inputs->size(); i++)
        refuse_same_file((*inputs)[i], out);
    // Writing is the last step, so a failed compile or a refused path leaves an existing output as
    // it was.
    write_file_atomic(out, std::string(c.bytes.begin(), c.bytes.end()));
    return c.warnings;
}

}  // namespace qlevel
