// Scenery and roadside objects of each console race, captured inside the race runs: the sky and
// background panoramas from the two scroll planes of the race's first drawn frame, and the pictures
// of the course's object kinds, each taken from the console's sprite data once the object has been
// seen close up and whole enough on screen.
#include <cstdlib>
#include <cstring>

#include "novadeck/nd_capture_internal.h"
#include "novadeck/nd_debug.h"
#include "novadeck/nd_machine.h"

namespace {

// Console ROM tables.
constexpr uint32_t kRaceTable = 0x8E58;        // 7 races of 6 bytes: u16 area, u16 stage
constexpr uint32_t kCourseIds = 0xFBC2;        // u16 per area x 9 + stage
constexpr uint32_t kCourseHeaders = 0xFB62;    // u32 per course id
constexpr uint32_t kGroupTable = 0x5771C;      // u32 per group number
constexpr uint32_t kKindPictures = 0x204;      // per kind ten u16 piece lists, one per size step
constexpr uint32_t kReferenceStep = 0x6F20;    // byte offset into a kind's table, bit 0 cleared
constexpr int kCourses = 24;
constexpr int kListEntries = 600;
constexpr int kGroupEntries = 16;
constexpr int kMaxPieces = 80;
constexpr int kSteps = 10;

// Console RAM.
constexpr uint32_t kSlotTable = 0xCE00;        // nine object slots of 64 bytes
constexpr int kSlots = 9;
constexpr unsigned kRoadsideObject = 0x34;     // byte 1 of a slot that holds one
constexpr uint32_t kPlayerPosition = 0x0616;

// The search.
constexpr int kSearchFrames = 7200;
constexpr int kCheckEvery = 64;
constexpr int kMoveEvery = 300;
constexpr int kSettleFrames = 60;              // slots are examined this long after a move
constexpr int kWantedBeyond = 2046;            // kinds first met later are never searched
constexpr int kMoveLimit = 2040;
constexpr int kFarthestStart = 1776;
constexpr int kRunUp = 96;
constexpr int kDone = 8;                       // a kind captured at this step or larger is finished
constexpr int kNotWanted = 99;
constexpr int kSmallestStep = 4;
constexpr int kNear = 12;                      // a live sprite this close shows a piece

bool rd(const NdRom& rom, uint64_t at, int bytes, uint32_t* v) { return nd_rom_read(rom.image, rom.size, at, bytes, v) != 0; }

// The address of the object list of race r's course; false for an invalid course or a table outside
// the image.
bool object_list(const NdRom& rom, int race, uint32_t* list)
{
    uint32_t area, stage, id, header;
    if (race < 0 || race >= kNdRaces) return false;
    const uint32_t at = kRaceTable + 6u * static_cast<uint32_t>(race);
    if (!rd(rom, at, 2, &area) || !rd(rom, at + 2, 2, &stage)) return false;
    if (!rd(rom, kCourseIds + 2ull * (9ull * area + stage), 2, &id) || id >= kCourses) return false;
    return rd(rom, kCourseHeaders + 4ull * id, 4, &header) && rd(rom, header + 16ull, 4, list);
}

// Calls visit(position, group) for each entry of the course's object list; false when the list or a
// table it leads to lies outside the image, or visit asked to stop (it returns false).
template <typename Visit>
bool each_object(const NdRom& rom, int race, Visit visit)
{
    uint32_t list;
    if (!object_list(rom, race, &list)) return false;
    for (int i = 0; i < kListEntries; ++i) {
        const uint64_t at = list + 6ull * static_cast<uint64_t>(i);
        uint32_t position, group;
        if (!rd(rom, at, 2, &position)) return false;
        if (position & 0x8000) return true;
        if (!rd(rom, at + 4, 2, &group)) return false;
        if (!visit(static_cast<int>(position), group)) return false;
    }
    return true;
}

// Calls visit(kind, value) for each entry of an object group; false when it lies outside the image.
template <typename Visit>
bool each_group_entry(const NdRom& rom, uint32_t group, Visit visit)
{
    uint32_t g;
    if (!rd(rom, kGroupTable + 4ull * group, 4, &g)) return false;
    for (int e = 0; e < kGroupEntries; ++e) {
        const uint64_t at = g + 2ull + 6ull * static_cast<uint64_t>(e);
        uint32_t flags, kind, value;
        if (!rd(rom, at, 1, &flags)) return false;
        if (flags & 0x80) return true;
        if (!rd(rom, at + 1, 1, &kind) || !rd(rom, at + 4, 2, &value)) return false;
        visit(kind, value);
    }
    return true;
}

// The piece list of a kind at a size step (a byte offset into the kind's table); false outside.
bool step_list(const NdRom& rom, uint32_t kind, uint32_t offset, uint32_t* list)
{
    return rd(rom, kKindPictures + 20ull * kind + offset, 2, list);
}

struct Piece {
    int x, y;          // from the object's reference point, in pixels
    int w, h;          // in cells
    unsigned tile;     // tile word: tile, flips, palette
};

// The pieces of a list; false for a list of more than 80 pieces or one outside the image.
bool read_pieces(const NdRom& rom, uint32_t list, unsigned base, Piece out[kMaxPieces], int* count)
{
    uint32_t n;
    if (!rd(rom, list, 2, &n) || n + 1 > kMaxPieces) return false;
    *count = static_cast<int>(n + 1);
    for (int i = 0; i < *count; ++i) {
        const uint64_t at = list + 2ull + 6ull * static_cast<uint64_t>(i);
        uint32_t y, size, tile, x;
        if (!rd(rom, at, 1, &y) || !rd(rom, at + 1, 1, &size) || !rd(rom, at + 2, 2, &tile) || !rd(rom, at + 4, 2, &x))
            return false;
        out[i] = {static_cast<int16_t>(x), static_cast<int>(y) - 256, static_cast<int>(size >> 2 & 3) + 1,
                  static_cast<int>(size & 3) + 1, (tile + base) & 0xFFFF};
    }
    return true;
}

struct Box {
    int x0, y0, x1, y1;
};

Box box_of(const Piece* p, int n)
{
    Box b = {p[0].x, p[0].y, p[0].x + 8 * p[0].w, p[0].y + 8 * p[0].h};
    for (int i = 1; i < n; ++i) {
        if (p[i].x < b.x0) b.x0 = p[i].x;
        if (p[i].y < b.y0) b.y0 = p[i].y;
        if (p[i].x + 8 * p[i].w > b.x1) b.x1 = p[i].x + 8 * p[i].w;
        if (p[i].y + 8 * p[i].h > b.y1) b.y1 = p[i].y + 8 * p[i].h;
    }
    return b;
}

unsigned ram8(uint32_t a) { return nd_machine.ram[a & 0xFFFF]; }
unsigned ram16(uint32_t a) { return ram8(a) << 8 | ram8(a + 1); }

int distance(int a, int b) { return a > b ? a - b : b - a; }

// Draws the pieces in list order from the current VRAM and CRAM; a pixel is set only once.
void draw_pieces(const Piece* p, int n, const Box& b, uint32_t* out)
{
    const int width = b.x1 - b.x0;
    for (int i = 0; i < n; ++i) {
        const Piece& q = p[i];
        const bool hflip = q.tile & 0x800, vflip = q.tile & 0x1000;
        const unsigned line = q.tile >> 13 & 3;
        for (int v = 0; v < 8 * q.h; ++v) {
            for (int u = 0; u < 8 * q.w; ++u) {
                const int su = hflip ? 8 * q.w - 1 - u : u;
                const int sv = vflip ? 8 * q.h - 1 - v : v;
                const unsigned tile = (q.tile & 0x7FF) + static_cast<unsigned>((su >> 3) * q.h + (sv >> 3));
                const int value = nd_tile_pixel(tile, su & 7, sv & 7);
                uint32_t& px = out[(q.y - b.y0 + v) * width + (q.x - b.x0 + u)];
                if (value && !px) px = 0xFF000000u | nd_col(nd_machine.cram[line * 16 + static_cast<unsigned>(value)]);
            }
        }
    }
}

// The height of a kind's picture at the reference size step; `own` when that list cannot be used.
int reference_height(const NdRom& rom, uint32_t kind, int own)
{
    uint32_t ref, list;
    Piece p[kMaxPieces];
    int n;
    if (!rd(rom, kReferenceStep, 1, &ref) || !step_list(rom, kind, ref & 0xFE, &list) || !read_pieces(rom, list, 0, p, &n))
        return own;
    const Box b = box_of(p, n);
    return b.y1 - b.y0;
}

// Whether at least half of the pieces show as live sprites near where the slot puts them.
bool seen_whole(const Piece* p, int n, int slot_x, int slot_y, const NdSprite* live, int nlive)
{
    int seen = 0;
    for (int i = 0; i < n; ++i) {
        const int want_x = (slot_x + p[i].x) & 0x1FF, want_y = (slot_y + p[i].y) & 0x3FF;
        for (int k = 0; k < nlive; ++k) {
            if (live[k].tile == p[i].tile && distance(live[k].x + 128, want_x) <= kNear &&
                distance(live[k].y + 128, want_y) <= kNear) {
                ++seen;
                break;
            }
        }
    }
    return 2 * seen >= n;
}

void free_objects(NdScene* s)
{
    for (NdSceneObject& o : s->objects) {
        std::free(o.pixels);
        o = NdSceneObject{};
    }
    s->nobj = 0;
}

// The last object of the scene with this kind and with pixels.
const NdSceneObject* last_object(const NdScene* s, uint32_t kind)
{
    for (int i = s->nobj - 1; i >= 0; --i)
        if (s->objects[i].kind == kind && s->objects[i].pixels) return &s->objects[i];
    return nullptr;
}

}  // namespace

int course_kinds(const NdRom& rom, int race, uint32_t kinds[kNdCourseKinds], uint32_t values[kNdCourseKinds])
{
    int n = 0;
    const bool whole = each_object(rom, race, [&](int, uint32_t group) {
        return each_group_entry(rom, group, [&](uint32_t kind, uint32_t value) {
            for (int i = 0; i < n; ++i)
                if (kinds[i] == kind) return;
            if (n == kNdCourseKinds) return;
            kinds[n] = kind;
            values[n++] = value;
        });
    });
    return whole ? n : 0;
}

int kind_next_pos(const NdRom& rom, int race, uint32_t kind, int from)
{
    int found = -1;
    each_object(rom, race, [&](int position, uint32_t group) {
        if (position < from) return true;
        bool holds = false;
        if (!each_group_entry(rom, group, [&](uint32_t k, uint32_t) { holds = holds || k == kind; })) return false;
        if (holds) found = position;
        return !holds;
    });
    return found;
}

NdScene* nd_scene_panoramas(int race)
{
    NdScene*& slot = ndscene[race];
    if (!slot) slot = static_cast<NdScene*>(std::calloc(1, sizeof(NdScene)));
    NdScene* s = slot;
    if (!s) return nullptr;
    s->ok = 0;
    free_objects(s);
    const uint16_t* cram = nd_machine.cram;
    for (int i = 0; i < 5; ++i) {
        s->colours[i] = nd_col(cram[43 + i]);
        s->colours[5 + i] = nd_col(cram[59 + i]);
    }
    s->colour48 = nd_col(cram[48]);

    // The horizon is where plane B first shows ground: colours 11-15 of palette lines 2 and 3.
    int h = -1;
    for (int y = 40; y < 200 && h < 0; ++y) {
        const unsigned v = nd_lb_pix[y][160];
        if ((v >> 4 == 2 || v >> 4 == 3) && (v & 15) >= 11) h = y;
    }
    if (h < 0 || h > kNdSceneRows) return nullptr;

    const uint32_t backdrop = nd_col(cram[nd_machine.reg[7] & 0x3F]);
    s->horizon = h;
    s->planeB_w = nd_lb[h - 1].pw * 8 < kNdSceneCols ? nd_lb[h - 1].pw * 8 : kNdSceneCols;
    s->planeA_w = nd_la[h - 1].pw * 8 < kNdSceneCols ? nd_la[h - 1].pw * 8 : kNdSceneCols;
    for (int y = 0; y < h; ++y) {
        const NdPlaneLine& b = nd_lb[y];
        const NdPlaneLine& a = nd_la[y];
        s->planeB_x[y] = -b.hs & (8 * b.pw - 1);
        s->planeA_x[y] = -a.hs & (8 * a.pw - 1);
        for (int x = 0; x < s->planeB_w; ++x) {
            const int v = nd_plane_pixel(static_cast<uint32_t>(b.nt), b.pw, b.ph, x, y + b.vs);
            s->planeB[y][x] = v ? nd_col(cram[v]) : backdrop;
        }
        for (int x = 0; x < s->planeA_w; ++x) {
            const int v = y < 40 ? 0 : nd_plane_pixel(static_cast<uint32_t>(a.nt), a.pw, a.ph, x, y + a.vs);
            s->planeA[y][x] = v ? 0xFF000000u | nd_col(cram[v]) : 0;
        }
    }
    s->ok = 1;
    return s;
}

void nd_search_begin(NdSearch* s, const NdRom& rom, int race)
{
    std::memset(s, 0, sizeof *s);
    s->nk = course_kinds(rom, race, s->kind, s->value);
    int first[kNdCourseKinds];
    for (int i = 0; i < s->nk; ++i) {
        s->step[i] = -1;
        s->entry[i] = -1;
        first[i] = kind_next_pos(rom, race, s->kind[i], 0);
    }
    // Kinds met late on the course are never searched; of kinds that look alike, only the first met.
    for (int i = 0; i < s->nk; ++i) {
        if (first[i] > kWantedBeyond) s->step[i] = kNotWanted;
        for (int j = 0; j < s->nk && s->value[i]; ++j)
            if (j != i && s->value[j] == s->value[i] && first[j] >= 0 && first[j] < first[i]) s->step[i] = kNotWanted;
    }
}

void nd_examine_slots(NdSearch* s, const NdRom& rom, int race, NdScene* scene)
{
    NdSprite live[kNdSpriteEntries];
    int nlive = -1;
    for (int n = 0; n < kSlots; ++n) {
        const uint32_t slot = kSlotTable + 64u * static_cast<uint32_t>(n);
        if (ram8(slot + 1) != kRoadsideObject) {
            s->seen[n] = 0;
            continue;
        }
        const uint32_t list = ram16(slot + 0x24);
        if (list != s->last_list[n]) {
            s->seen[n] = 0;
            s->last_list[n] = list;
            continue;
        }
        // The same piece list must show on two examined frames in a row.
        if (++s->seen[n] == 1) continue;

        const uint32_t kind = ram8(slot + 0x2D);
        int e = -1;
        for (int i = 0; i < s->nk; ++i)
            if (s->kind[i] == kind) e = i;
        if (e < 0) continue;
        int d = kSteps - 1;
        for (; d >= 0; --d) {
            uint32_t at;
            if (step_list(rom, kind, 2u * static_cast<uint32_t>(d), &at) && at == list) break;
        }
        if (d < kSmallestStep || d <= s->step[e]) continue;

        const unsigned base = ram16(slot + 2);
        Piece pieces[kMaxPieces];
        int np;
        if (!read_pieces(rom, list, base, pieces, &np)) continue;
        if (nlive < 0) nlive = nd_sprites(live);
        if (!seen_whole(pieces, np, static_cast<int>(ram16(slot + 0x10)), static_cast<int>(ram16(slot + 0x14)), live, nlive))
            continue;

        const int index = s->entry[e] >= 0 ? s->entry[e] : scene->nobj;
        if (index >= kNdSceneMaxObjects) continue;
        const Box b = box_of(pieces, np);
        const int w = b.x1 - b.x0, h = b.y1 - b.y0;
        if (w < 3 || w > 512 || h < 3 || h > 400) continue;
        uint32_t* pixels = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(uint32_t)));
        if (!pixels) continue;
        draw_pieces(pieces, np, b, pixels);

        NdSceneObject& o = scene->objects[index];
        std::free(o.pixels);
        o = {kind, w, h, -b.x0, -b.y0 - 1, pixels, reference_height(rom, kind, h)};
        if (index == scene->nobj) ++scene->nobj;
        s->entry[e] = index;
        s->step[e] = d;
        nd_object_note(race, &o, d, base, np);
    }
}

void nd_object_search(const NdRom& rom, int race, NdScene* scene, int* frame)
{
    NdSearch s;
    nd_search_begin(&s, rom, race);
    int last_move = -1000;
    for (int m = 0; m < kSearchFrames; ++m) {
        if (m % kCheckEvery == 0) {
            bool all_done = true;
            for (int i = 0; i < s.nk; ++i) all_done = all_done && s.step[i] >= kDone;
            if (all_done) break;   // also when the course has no kinds
        } else if (m % kMoveEvery == kMoveEvery - 1) {
            // Carry the player to a little before the next object still wanted.
            const int p = static_cast<int>(ram16(kPlayerPosition));
            int next = -1;
            for (int i = 0; i < s.nk; ++i) {
                if (s.step[i] > 6) continue;
                const int n = kind_next_pos(rom, race, s.kind[i], p + 16);
                if (n > p + 64 && n < kMoveLimit && (next < 0 || n < next)) next = n;
            }
            if (next >= 0) {
                const int r = (next < kFarthestStart ? next : kFarthestStart) - kRunUp;
                if (r > p) {
                    nd_machine.ram[kPlayerPosition] = static_cast<uint8_t>(r >> 8);
                    nd_machine.ram[kPlayerPosition + 1] = static_cast<uint8_t>(r);
                    last_move = m;
                }
            }
        }
        nd_capture_frame(2 + race, (*frame)++, ND_B, ND_RUN_ONLY);
        if (m - last_move >= kSettleFrames) nd_examine_slots(&s, rom, race, scene);
    }
}

void nd_complete_scenes(const NdRom& rom)
{
    for (int w = 0; w < kNdRaces; ++w) {
        NdScene* scene = ndscene[w];
        if (!scene || !scene->ok) continue;
        uint32_t kinds[kNdCourseKinds], values[kNdCourseKinds];
        const int n = course_kinds(rom, w, kinds, values);
        for (int i = 0; i < n && scene->nobj < kNdSceneMaxObjects; ++i) {
            if (ndscene_object(scene, static_cast<int>(kinds[i]))) continue;
            const int first = kind_next_pos(rom, w, kinds[i], 0);
            if (first < 0 || first > kWantedBeyond) continue;
            const NdSceneObject* from = nullptr;
            for (int d = 0; d < kNdRaces && !from; ++d)
                if (d != w && ndscene[d]) from = last_object(ndscene[d], kinds[i]);
            if (!from) continue;
            const size_t count = static_cast<size_t>(from->w) * static_cast<size_t>(from->h);
            uint32_t* pixels = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
            if (!pixels) continue;
            std::memcpy(pixels, from->pixels, count * sizeof(uint32_t));
            NdSceneObject& o = scene->objects[scene->nobj++];
            o = *from;
            o.pixels = pixels;
        }
    }
}
