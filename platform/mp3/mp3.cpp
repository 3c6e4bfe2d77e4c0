// Layer III decoding after ISO/IEC 11172-3 and 13818-3: frame sync, side information, bit reservoir,
// scale factors, Huffman decoding, requantisation, stereo processing, reordering, alias reduction,
// IMDCT with overlap and the polyphase synthesis filterbank.
#include "mp3.h"

#include "mp3_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bit readers load 64 bits at once: from any bit position at least kWindowBits of them are the
// stream's, and the load may reach kReadAhead bytes past the byte that holds the last bit.
constexpr int kWindowBits = 57;
constexpr size_t kReadAhead = 7;

// ---------------------------------------------------------------------------------------------
// Constant tables

constexpr int kBitratesMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kBitratesLsf[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// Indexed by version (0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5) * 3 + rate index.
constexpr int kSampleRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

struct BandTable {
    int16_t l[23];  // long-block band edges, 0..576
    int16_t s[14];  // short-block band edges within one window, 0..192
};

constexpr BandTable kBands[9] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

constexpr uint8_t kSlen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

constexpr uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Scale factor counts of MPEG-2 LSF: [partition table][long, short, mixed][group].
constexpr uint8_t kLsfBandCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

constexpr double kAliasCoefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

// Quarter-step exponents of requantisation: global gain 0..255 less 210, subblock gain up to 7 x 8,
// scale factors up to 15 + 3 (pre-emphasis) or 31 (MPEG-2) in steps of up to 4.
constexpr int kGainLowest = -210 - 56 - 4 * 31;
constexpr int kGainSteps = 255 - 210 - kGainLowest + 1;

// Huffman codes are decoded by lookup levels: a level is indexed by the stream's next bits, and each
// entry is either a leaf (the decoded value and how many of those bits its code takes) or a link to the
// level that goes on with a longer code. A level is as wide as the longest code below it, up to
// kHuffLevelBits.
struct HuffEntry {
    uint16_t link;  // first entry of the next level; 0 for a leaf
    uint8_t value;  // leaf: x * 16 + y, or the quadruple v w x y as four bits; link: the next level's width
    uint8_t bits;   // bits this entry takes: the rest of the code for a leaf, the level's width for a link
};

constexpr int kHuffLevelBits = 8;
constexpr int kHuffTreeNodes = 512;
constexpr int kHuffPool = 4806;  // what the levels of the standard tables take

// Tables computed once from their defining formulas.
struct DerivedTables {
    float pow43[8207];
    float gain[kGainSteps];  // 2^((q - kGainLowest) / 4) for every quarter step q that can occur
    float alias_cs[8];
    float alias_ca[8];
    float window_long[4][36]; // by block type (type 2 unused)
    float window_short[12];
    // The transforms' matrices, [k][m] (see dct_ii and imdct): the DCT-IV matrices
    // cos(pi (2m + 1)(2k + 1) / 4n) of the sizes the 32-point DCT-II halves into (16, 8, 4, 2 and 1, in
    // turn), and of sizes 18 and 6.
    float dct_iv16_to_1[16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1];
    float dct_iv18[18 * 18];
    float dct_iv6[6 * 6];
    float synth_window[512];  // D[i] scaled to 16-bit output
    float is_ratio[7][2];     // MPEG-1 intensity positions 0..6: left and right factors
    float lsf_is[2][32];      // MPEG-2 intensity factors io^k for both intensity scales
    // Huffman lookup levels of the 32 big-value tables and the two quadruple tables (32, 33).
    HuffEntry huff[kHuffPool];
    int huff_root[34];        // first entry of the table's first level; -1 for no table
    uint8_t huff_root_bits[34];
    uint8_t huff_max_bits[34];  // the table's longest code
};

// A code table as a binary tree of node pairs: a child with bit 15 set is a leaf holding the value, 0
// is a branch no code takes (the walk stops there, decoding 0). False when the codes are not a prefix code.
bool build_tree(uint16_t* tree, const uint16_t* codes, const uint8_t* lengths, int entries, int ysize) {
    int nodes = 1;
    tree[0] = tree[1] = 0;
    for (int e = 0; e < entries; ++e) {
        int len = lengths[e];
        int node = 0;
        for (int b = len - 1; b >= 0; --b) {
            int bit = (codes[e] >> b) & 1;
            uint16_t* slot = &tree[node * 2 + bit];
            if (b == 0) {
                if (*slot != 0) return false;
                *slot = static_cast<uint16_t>(0x8000 | ((e / ysize) << 4) | (e % ysize));
            } else {
                if (*slot == 0) {
                    if (nodes >= kHuffTreeNodes) return false;
                    tree[nodes * 2] = tree[nodes * 2 + 1] = 0;
                    *slot = static_cast<uint16_t>(nodes++);
                } else if (*slot & 0x8000) {
                    return false;
                }
                node = *slot;
            }
        }
    }
    return true;
}

bool is_branch(uint16_t child) { return child != 0 && !(child & 0x8000); }

// Bits from the node to its deepest leaf or dead end.
int tree_depth(const uint16_t* tree, int node) {
    int depth = 0;
    for (int bit = 0; bit < 2; ++bit) {
        uint16_t child = tree[node * 2 + bit];
        int d = is_branch(child) ? 1 + tree_depth(tree, child) : 1;
        if (d > depth) depth = d;
    }
    return depth;
}

int level_width(const uint16_t* tree, int node) {
    int depth = tree_depth(tree, node);
    return depth < kHuffLevelBits ? depth : kHuffLevelBits;
}

// Fills the lookup level of the subtree at `node`, and the levels below it, from *used on; returns the
// level's first entry, or -1 when the pool is too small.
int build_level(DerivedTables* t, int* used, const uint16_t* tree, int node) {
    int width = level_width(tree, node);
    int first = *used;
    if (first + (1 << width) > kHuffPool) return -1;
    *used += 1 << width;
    for (int pattern = 0; pattern < (1 << width); ++pattern) {
        int n = node;
        for (int d = 1; d <= width; ++d) {
            uint16_t child = tree[n * 2 + ((pattern >> (width - d)) & 1)];
            if (!is_branch(child)) {
                t->huff[first + pattern] = HuffEntry{0, static_cast<uint8_t>(child & 0xFF), static_cast<uint8_t>(d)};
                break;
            }
            n = child;
            if (d == width) {
                int next = build_level(t, used, tree, n);
                if (next < 0) return -1;
                t->huff[first + pattern] = HuffEntry{static_cast<uint16_t>(next),
                                                     static_cast<uint8_t>(level_width(tree, n)),
                                                     static_cast<uint8_t>(width)};
            }
        }
    }
    return first;
}

// Builds the lookup of code table `index`; a table whose codes do not form a prefix code decodes as none.
bool build_huffman(DerivedTables* t, int* used, int index, const uint16_t* codes, const uint8_t* lengths,
                   int entries, int ysize) {
    uint16_t tree[2 * kHuffTreeNodes];
    t->huff_root[index] = -1;
    if (!build_tree(tree, codes, lengths, entries, ysize)) return true;
    int root = build_level(t, used, tree, 0);
    if (root < 0) return false;
    t->huff_root[index] = root;
    t->huff_root_bits[index] = static_cast<uint8_t>(level_width(tree, 0));
    t->huff_max_bits[index] = static_cast<uint8_t>(tree_depth(tree, 0));
    return true;
}

// Writes the n x n DCT-IV matrix, [k][m] = cos(pi (2m + 1)(2k + 1) / 4n); returns the end.
float* fill_dct_iv(float* c, int n) {
    for (int k = 0; k < n; ++k)
        for (int m = 0; m < n; ++m) *c++ = static_cast<float>(std::cos(kPi * (2 * m + 1) * (2 * k + 1) / (4.0 * n)));
    return c;
}

DerivedTables* make_tables() {
    DerivedTables* t = static_cast<DerivedTables*>(std::calloc(1, sizeof(DerivedTables)));
    if (!t) return nullptr;
    for (int i = 0; i < 8207; ++i) t->pow43[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
    for (int i = 0; i < kGainSteps; ++i) t->gain[i] = static_cast<float>(std::pow(2.0, (i + kGainLowest) / 4.0));
    for (int i = 0; i < 8; ++i) {
        double c = kAliasCoefficients[i];
        double s = std::sqrt(1.0 + c * c);
        t->alias_cs[i] = static_cast<float>(1.0 / s);
        t->alias_ca[i] = static_cast<float>(c / s);
    }
    float* matrix = t->dct_iv16_to_1;
    for (int n = 16; n >= 1; n /= 2) matrix = fill_dct_iv(matrix, n);
    fill_dct_iv(t->dct_iv18, 18);
    fill_dct_iv(t->dct_iv6, 6);
    for (int i = 0; i < 36; ++i) {
        double normal = std::sin(kPi / 36.0 * (i + 0.5));
        t->window_long[0][i] = static_cast<float>(normal);
        double start = i < 18 ? normal : i < 24 ? 1.0 : i < 30 ? std::sin(kPi / 12.0 * (i - 18 + 0.5)) : 0.0;
        t->window_long[1][i] = static_cast<float>(start);
        double stop = i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : normal;
        t->window_long[3][i] = static_cast<float>(stop);
    }
    for (int i = 0; i < 12; ++i) t->window_short[i] = static_cast<float>(std::sin(kPi / 12.0 * (i + 0.5)));
    for (int i = 0; i < 512; ++i) t->synth_window[i] = static_cast<float>(mp3_synth_window[i] * (32768.0 / 65536.0));
    for (int p = 0; p < 7; ++p) {
        double ratio = std::tan(p * kPi / 12.0);
        t->is_ratio[p][0] = static_cast<float>(ratio / (1.0 + ratio));
        t->is_ratio[p][1] = static_cast<float>(1.0 / (1.0 + ratio));
    }
    for (int scale = 0; scale < 2; ++scale) {
        double io = scale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
        for (int k = 0; k < 32; ++k) t->lsf_is[scale][k] = static_cast<float>(std::pow(io, k));
    }
    int used = 0;
    bool built = true;
    for (int i = 0; i < 32; ++i) {
        const Mp3HuffTable& h = mp3_huff_tables[i];
        t->huff_root[i] = -1;
        if (i > 0 && h.size && h.codes == mp3_huff_tables[i - 1].codes) {
            // Tables 16..23 and 24..31 share their codes and differ in linbits only.
            t->huff_root[i] = t->huff_root[i - 1];
            t->huff_root_bits[i] = t->huff_root_bits[i - 1];
            t->huff_max_bits[i] = t->huff_max_bits[i - 1];
        } else if (h.size) {
            built = built && build_huffman(t, &used, i, h.codes, h.lengths, h.size * h.size, h.size);
        }
        // decode_huffman reads a whole pair, with its escapes and signs, from one window.
        built = built && t->huff_max_bits[i] + 2 * h.linbits + 2 <= kWindowBits;
    }
    built = built && build_huffman(t, &used, 32, mp3_quad_codes[0], mp3_quad_lengths[0], 16, 16);
    built = built && build_huffman(t, &used, 33, mp3_quad_codes[1], mp3_quad_lengths[1], 16, 16);
    if (!built) {
        std::free(t);
        return nullptr;
    }
    return t;
}

const DerivedTables* tables() {
    static const DerivedTables* instance = make_tables();
    return instance;
}

// ---------------------------------------------------------------------------------------------
// Frame headers

struct FrameHeader {
    int version;      // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int rate_index;   // 0..8 into kSampleRates and kBands
    int sample_rate;
    int mode;         // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int mode_ext;
    int channels;
    bool crc;
    int frame_bytes;
    int granules;     // 2 for MPEG-1, 1 otherwise
};

bool parse_header(const uint8_t* p, FrameHeader* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int version_bits = (p[1] >> 3) & 3;
    int layer_bits = (p[1] >> 1) & 3;
    int bitrate_index = p[2] >> 4;
    int rate_bits = (p[2] >> 2) & 3;
    if (version_bits == 1 || layer_bits != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_bits == 3)
        return false;
    h->version = version_bits == 3 ? 0 : version_bits == 2 ? 1 : 2;
    h->rate_index = h->version * 3 + rate_bits;
    h->sample_rate = kSampleRates[h->rate_index];
    h->crc = (p[1] & 1) == 0;
    int padding = (p[2] >> 1) & 1;
    h->mode = p[3] >> 6;
    h->mode_ext = (p[3] >> 4) & 3;
    h->channels = h->mode == 3 ? 1 : 2;
    h->granules = h->version == 0 ? 2 : 1;
    int kbps = h->version == 0 ? kBitratesMpeg1[bitrate_index] : kBitratesLsf[bitrate_index];
    int per_frame = h->version == 0 ? 144 : 72;
    h->frame_bytes = per_frame * kbps * 1000 / h->sample_rate + padding;
    return true;
}

// Headers of one stream agree on version, layer and sample rate.
bool same_stream(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && (a[1] & 0xFE) == (b[1] & 0xFE) && (a[2] & 0x0C) == (b[2] & 0x0C);
}

// ---------------------------------------------------------------------------------------------
// Bits

struct BitReader {
    const uint8_t* data;  // readable up to kReadAhead bytes past the byte that holds bit `limit - 1`
    uint64_t pos;         // bit position
    uint64_t limit;       // bits at or past this read as zero
};

// Reads the 8 bytes at p as one big-endian number.
inline uint64_t load_be64(const uint8_t* p) {
    // Written out, so that compilers see one byte-swapped load.
    return static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 | static_cast<uint64_t>(p[2]) << 40 |
           static_cast<uint64_t>(p[3]) << 32 | static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
           static_cast<uint64_t>(p[6]) << 8 | static_cast<uint64_t>(p[7]);
}

// The stream's next 64 bits, left-aligned: at least kWindowBits of them are read from the data, and
// bits at or past the limit are zero.
inline uint64_t peek_window(const BitReader* br) {
    if (br->pos >= br->limit) return 0;
    uint64_t window = load_be64(br->data + (br->pos >> 3)) << (br->pos & 7);
    uint64_t left = br->limit - br->pos;
    if (left < 64) window &= ~(~0ull >> left);
    return window;
}

// The next n bits (0..32) as a number, without moving on.
inline uint32_t peek_bits(const BitReader* br, int n) {
    return n == 0 ? 0 : static_cast<uint32_t>(peek_window(br) >> (64 - n));
}

inline uint32_t get_bits(BitReader* br, int n) {
    uint32_t v = peek_bits(br, n);
    br->pos += static_cast<uint64_t>(n);
    return v;
}

inline uint32_t get_bit(BitReader* br) { return get_bits(br, 1); }

// ---------------------------------------------------------------------------------------------
// Side information

struct Granule {
    int part2_3_length;
    int big_values;
    int global_gain;
    int scalefac_compress;
    int window_switching;
    int block_type;
    int mixed;
    int table_select[3];
    int subblock_gain[3];
    int region0_count;
    int region1_count;
    int preflag;
    int scalefac_scale;
    int count1_table;
};

struct SideInfo {
    int main_data_begin;
    int scfsi[2][4];
    Granule gr[2][2];
};

bool read_side_info(BitReader* br, const FrameHeader* h, SideInfo* si) {
    bool mpeg1 = h->version == 0;
    int nch = h->channels;
    si->main_data_begin = static_cast<int>(get_bits(br, mpeg1 ? 9 : 8));
    get_bits(br, mpeg1 ? (nch == 1 ? 5 : 3) : (nch == 1 ? 1 : 2));
    for (int ch = 0; ch < nch; ++ch)
        for (int band = 0; band < 4; ++band) si->scfsi[ch][band] = mpeg1 ? static_cast<int>(get_bit(br)) : 0;
    for (int gr = 0; gr < h->granules; ++gr) {
        for (int ch = 0; ch < nch; ++ch) {
            Granule* g = &si->gr[gr][ch];
            g->part2_3_length = static_cast<int>(get_bits(br, 12));
            g->big_values = static_cast<int>(get_bits(br, 9));
            g->global_gain = static_cast<int>(get_bits(br, 8));
            g->scalefac_compress = static_cast<int>(get_bits(br, mpeg1 ? 4 : 9));
            g->window_switching = static_cast<int>(get_bit(br));
            if (g->window_switching) {
                g->block_type = static_cast<int>(get_bits(br, 2));
                g->mixed = static_cast<int>(get_bit(br));
                for (int r = 0; r < 2; ++r) g->table_select[r] = static_cast<int>(get_bits(br, 5));
                g->table_select[2] = 0;
                for (int w = 0; w < 3; ++w) g->subblock_gain[w] = static_cast<int>(get_bits(br, 3));
                if (g->block_type == 0) return false;  // window switching always names a block type
                // The region counts are implied: decode_huffman derives the regions from the block type.
            } else {
                g->block_type = 0;
                g->mixed = 0;
                for (int r = 0; r < 3; ++r) g->table_select[r] = static_cast<int>(get_bits(br, 5));
                for (int w = 0; w < 3; ++w) g->subblock_gain[w] = 0;
                g->region0_count = static_cast<int>(get_bits(br, 4));
                g->region1_count = static_cast<int>(get_bits(br, 3));
            }
            g->preflag = mpeg1 ? static_cast<int>(get_bit(br)) : 0;
            g->scalefac_scale = static_cast<int>(get_bit(br));
            g->count1_table = static_cast<int>(get_bit(br));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scale factors

struct ScaleFactors {
    uint8_t l[22];
    uint8_t s[13][3];
};

// The intensity position that marks a band of a joint-stereo granule as not intensity-coded.
constexpr int kIllegalIntensityPosition = 7;

void read_scalefactors_mpeg1(BitReader* br, const Granule* g, const int* scfsi, int gr, ScaleFactors* sf) {
    int slen1 = kSlen[0][g->scalefac_compress];
    int slen2 = kSlen[1][g->scalefac_compress];
    if (g->block_type == 2) {
        int sfb = 0;
        if (g->mixed) {
            for (; sfb < 8; ++sfb) sf->l[sfb] = static_cast<uint8_t>(get_bits(br, slen1));
            sfb = 3;
        }
        for (; sfb < 12; ++sfb) {
            int slen = sfb < 6 ? slen1 : slen2;
            for (int w = 0; w < 3; ++w) sf->s[sfb][w] = static_cast<uint8_t>(get_bits(br, slen));
        }
        for (int w = 0; w < 3; ++w) sf->s[12][w] = 0;
    } else {
        static constexpr int kGroupEdges[5] = {0, 6, 11, 16, 21};
        for (int group = 0; group < 4; ++group) {
            if (gr == 1 && scfsi[group]) continue;  // shared with the first granule
            int slen = group < 2 ? slen1 : slen2;
            for (int sfb = kGroupEdges[group]; sfb < kGroupEdges[group + 1]; ++sfb)
                sf->l[sfb] = static_cast<uint8_t>(get_bits(br, slen));
        }
        sf->l[21] = 0;
    }
}

void read_scalefactors_lsf(BitReader* br, Granule* g, bool intensity_right, ScaleFactors* sf, int* intensity_scale) {
    int slen[4] = {0, 0, 0, 0};
    int table;
    int sfc = g->scalefac_compress;
    g->preflag = 0;
    if (intensity_right) {
        *intensity_scale = sfc & 1;
        int isfc = sfc >> 1;
        if (isfc < 180) {
            slen[0] = isfc / 36;
            slen[1] = (isfc % 36) / 6;
            slen[2] = (isfc % 36) % 6;
            table = 3;
        } else if (isfc < 244) {
            isfc -= 180;
            slen[0] = (isfc % 64) >> 4;
            slen[1] = (isfc % 16) >> 2;
            slen[2] = isfc % 4;
            table = 4;
        } else {
            isfc -= 244;
            slen[0] = isfc / 3;
            slen[1] = isfc % 3;
            table = 5;
        }
    } else if (sfc < 400) {
        slen[0] = (sfc >> 4) / 5;
        slen[1] = (sfc >> 4) % 5;
        slen[2] = (sfc & 15) >> 2;
        slen[3] = sfc & 3;
        table = 0;
    } else if (sfc < 500) {
        sfc -= 400;
        slen[0] = (sfc >> 2) / 5;
        slen[1] = (sfc >> 2) % 5;
        slen[2] = sfc & 3;
        table = 1;
    } else {
        sfc -= 500;
        slen[0] = sfc / 3;
        slen[1] = sfc % 3;
        g->preflag = 1;
        table = 2;
    }
    int kind = g->block_type == 2 ? (g->mixed ? 2 : 1) : 0;
    const uint8_t* counts = kLsfBandCounts[table][kind];
    std::memset(sf, 0, sizeof(*sf));
    // Walk the bands in bit-stream order: long bands first (mixed blocks), then short bands by window.
    int long_bands = kind == 0 ? 22 : kind == 2 ? counts[0] : 0;
    int index = 0;
    int short_slot = kind == 2 ? 9 : 0;  // mixed blocks start their short bands at band 3
    for (int group = 0; group < 4; ++group) {
        int len = slen[group];
        for (int n = 0; n < counts[group]; ++n, ++index) {
            uint8_t v = static_cast<uint8_t>(get_bits(br, len));
            if (index < long_bands) {
                if (index < 22) sf->l[index] = v;
            } else {
                int sfb = short_slot / 3;
                if (sfb < 13) sf->s[sfb][short_slot % 3] = v;
                ++short_slot;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Huffman decoding

// Bits of the stream held in a register and read from the front: kWindowBits of them can be taken.
struct BitWindow {
    uint64_t bits;
    int taken;
};

inline BitWindow open_window(const BitReader* br) { return BitWindow{peek_window(br), 0}; }

inline void close_window(BitReader* br, const BitWindow* w) { br->pos += static_cast<uint64_t>(w->taken); }

// The extra bits of an escaped value: linbits of them follow a value of 15 and add to it. Written
// without branches, as the values come in no order a predictor could learn.
inline int take_escape(BitWindow* w, int v, int linbits) {
    int n = v == 15 ? linbits : 0;
    // Two shifts, as one by 64 is undefined: n = 0 yields 0.
    int extra = static_cast<int>((w->bits >> 1) >> (63 - n));
    w->bits <<= n;
    w->taken += n;
    return v + extra;
}

// The sign bit that follows a nonzero value (a zero has none), applied to it; without branches too.
inline int take_sign(BitWindow* w, int v) {
    int n = v != 0;
    int negative = static_cast<int>(w->bits >> 63) & n;
    w->bits <<= n;
    w->taken += n;
    return (v ^ -negative) + negative;
}

// Decodes one code of table `index`, taking exactly its bits.
inline int decode_code(const DerivedTables* t, int index, BitWindow* w) {
    const HuffEntry* level = t->huff + t->huff_root[index];
    int width = t->huff_root_bits[index];
    for (;;) {
        const HuffEntry& e = level[w->bits >> (64 - width)];
        w->bits <<= e.bits;
        w->taken += e.bits;
        if (!e.link) return e.value;
        level = t->huff + e.link;
        width = e.value;
    }
}

// Decodes the pairs of lines [first, end) with one table; Escaped when the table has linbits.
template <bool Escaped>
void decode_pairs(const DerivedTables* t, BitReader* br, int table, int linbits, int first, int end, int* values) {
    // A window holds at least one more pair while this many bits are left in it.
    int pair_bits = t->huff_max_bits[table] + 2 * linbits + 2;
    int i = first;
    while (i < end) {
        BitWindow w = open_window(br);
        for (; i < end && w.taken <= kWindowBits - pair_bits; i += 2) {
            int xy = decode_code(t, table, &w);
            int x = xy >> 4;
            if (Escaped) x = take_escape(&w, x, linbits);
            values[i] = take_sign(&w, x);
            int y = xy & 15;
            if (Escaped) y = take_escape(&w, y, linbits);
            values[i + 1] = take_sign(&w, y);
        }
        close_window(br, &w);
    }
}

// Decodes the spectrum of one granule into values[576]; returns the count of lines up to the last
// nonzero one. end_bit is where the granule's bits end.
int decode_huffman(const DerivedTables* t, BitReader* br, const Granule* g, const BandTable* bands, uint64_t end_bit,
                   int* values) {
    std::memset(values, 0, 576 * sizeof(int));
    uint64_t saved_limit = br->limit;
    if (end_bit < br->limit) br->limit = end_bit;
    int big_end = g->big_values * 2;
    if (big_end > 576) big_end = 576;
    int region1, region2;
    if (g->window_switching) {
        region1 = g->block_type == 2 && !g->mixed ? bands->s[3] * 3 : bands->l[8];
        region2 = 576;
    } else {
        int r1 = g->region0_count + 1;
        int r2 = g->region0_count + g->region1_count + 2;
        region1 = bands->l[r1 > 22 ? 22 : r1];
        region2 = bands->l[r2 > 22 ? 22 : r2];
    }
    if (region1 > big_end) region1 = big_end;
    if (region2 > big_end) region2 = big_end;
    int i = 0;
    for (int region = 0; region < 3; ++region) {
        int region_end = region == 0 ? region1 : region == 1 ? region2 : big_end;
        int table = g->table_select[region];
        const Mp3HuffTable& h = mp3_huff_tables[table];
        if (table == 0 || !h.size || t->huff_root[table] < 0) {
            // Table 0 codes zeros; tables 4 and 14 do not exist, so their lines stay zero too.
            if (i < region_end) i = region_end;
            continue;
        }
        if (h.linbits) decode_pairs<true>(t, br, table, h.linbits, i, region_end, values);
        else decode_pairs<false>(t, br, table, 0, i, region_end, values);
        if (i < region_end) i = region_end;
    }
    i = big_end;
    int quad_table = 32 + g->count1_table;
    int quad_bits = t->huff_max_bits[quad_table] + 4;
    bool past_end = false;
    while (i + 4 <= 576 && br->pos < br->limit && !past_end) {
        BitWindow w = open_window(br);
        while (i + 4 <= 576 && br->pos + static_cast<uint64_t>(w.taken) < br->limit &&
               w.taken <= kWindowBits - quad_bits) {
            int vwxy = decode_code(t, quad_table, &w);
            int q[4] = {(vwxy >> 3) & 1, (vwxy >> 2) & 1, (vwxy >> 1) & 1, vwxy & 1};
            for (int k = 0; k < 4; ++k) q[k] = take_sign(&w, q[k]);
            if (br->pos + static_cast<uint64_t>(w.taken) > br->limit) {
                past_end = true;  // the last quadruple ran past the granule's bits
                break;
            }
            for (int k = 0; k < 4; ++k) values[i + k] = q[k];
            i += 4;
        }
        close_window(br, &w);
    }
    br->limit = saved_limit;
    int nonzero = i;
    while (nonzero > 0 && values[nonzero - 1] == 0) --nonzero;
    return nonzero;
}

// ---------------------------------------------------------------------------------------------
// Requantisation

inline float band_gain(const DerivedTables* t, int quarter_exponent) {
    int i = quarter_exponent - kGainLowest;
    return t->gain[i < 0 ? 0 : i >= kGainSteps ? kGainSteps - 1 : i];
}

// sign(v) |v|^(4/3) gain. The sign goes into the float's sign bit without a branch, as signs come in no
// order a predictor could learn.
inline float requantize_one(const DerivedTables* t, int v, float gain) {
    int magnitude = v < 0 ? -v : v;
    if (magnitude > 8206) magnitude = 8206;
    float r = t->pow43[magnitude] * gain;
    uint32_t bits;
    std::memcpy(&bits, &r, sizeof(bits));
    bits ^= static_cast<uint32_t>(v < 0) << 31;
    std::memcpy(&r, &bits, sizeof(r));
    return r;
}

// Long bands of a mixed block end where the short bands start.
inline int mixed_long_bands(const FrameHeader* h) { return h->version == 0 ? 8 : 6; }

void requantize(const DerivedTables* t, const FrameHeader* h, const Granule* g, const ScaleFactors* sf,
                const int* values, int nonzero, float* xr) {
    const BandTable* bands = &kBands[h->rate_index];
    int shift = g->scalefac_scale ? 4 : 2;  // quarter steps per scale factor unit
    int base = g->global_gain - 210;
    int i = 0;
    int long_end = g->block_type != 2 ? 22 : g->mixed ? mixed_long_bands(h) : 0;
    for (int sfb = 0; sfb < long_end && i < nonzero; ++sfb) {
        float gain = band_gain(t, base - shift * (sf->l[sfb] + (g->preflag ? kPretab[sfb] : 0)));
        int end = bands->l[sfb + 1];
        for (; i < end; ++i) xr[i] = requantize_one(t, values[i], gain);
    }
    if (g->block_type == 2) {
        for (int sfb = g->mixed ? 3 : 0; sfb < 13 && i < nonzero; ++sfb) {
            int width = bands->s[sfb + 1] - bands->s[sfb];
            for (int w = 0; w < 3; ++w) {
                float gain = band_gain(t, base - 8 * g->subblock_gain[w] - shift * sf->s[sfb][w]);
                for (int k = 0; k < width && i < 576; ++k, ++i) xr[i] = requantize_one(t, values[i], gain);
            }
        }
    }
    for (; i < 576; ++i) xr[i] = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Stereo

// Decoded lines of the right channel that carry intensity positions, per band kind.
struct IntensityBounds {
    int long_first;   // first long band coded as intensity
    int short_first[3];
};

void find_intensity_bounds(const FrameHeader* h, const Granule* g, const float* right, IntensityBounds* b) {
    const BandTable* bands = &kBands[h->rate_index];
    if (g->block_type != 2) {
        int last = -1;
        for (int i = 575; i >= 0; --i)
            if (right[i] != 0.0f) { last = i; break; }
        int sfb = 0;
        while (sfb < 22 && bands->l[sfb] <= last) ++sfb;
        b->long_first = sfb;
        return;
    }
    b->long_first = 22;  // the long part of a mixed block is not intensity-coded here
    int first_short = g->mixed ? 3 : 0;
    // The top short band has no scale factor of its own and never holds the bound.
    for (int w = 0; w < 3; ++w) {
        int first = first_short;
        for (int sfb = first_short; sfb < 12; ++sfb) {
            int width = bands->s[sfb + 1] - bands->s[sfb];
            const float* line = right + bands->s[sfb] * 3 + w;
            for (int k = 0; k < width; ++k)
                if (line[3 * k] != 0.0f) { first = sfb + 1; break; }
        }
        b->short_first[w] = first;
    }
}

// Lines are addressed as start + k * stride for k below count: stride 1 for long bands, 3 for one
// window of a short band (the spectrum is in frequency order by then).
void apply_ms(float* left, float* right, int start, int count, int stride) {
    const float s = static_cast<float>(std::sqrt(0.5));
    for (int k = 0; k < count; ++k) {
        int i = start + k * stride;
        float m = left[i];
        float d = right[i];
        left[i] = (m + d) * s;
        right[i] = (m - d) * s;
    }
}

// Applies intensity to the lines with position pos, or middle/side when it is not one.
void intensity_band(const DerivedTables* t, const FrameHeader* h, bool ms, int intensity_scale, int pos,
                    float* left, float* right, int start, int count, int stride) {
    if (pos == kIllegalIntensityPosition) {
        if (ms) apply_ms(left, right, start, count, stride);
        return;
    }
    float kl, kr;
    if (h->version == 0) {
        if (pos > 6) pos = 6;  // 8..15 are no positions at all; they play as the last one
        kl = t->is_ratio[pos][0];
        kr = t->is_ratio[pos][1];
    } else {
        kl = 1.0f;
        kr = 1.0f;
        if (pos & 1) {
            kl = t->lsf_is[intensity_scale][((pos + 1) >> 1) & 31];
        } else if (pos) {
            kr = t->lsf_is[intensity_scale][(pos >> 1) & 31];
        }
    }
    for (int k = 0; k < count; ++k) {
        int i = start + k * stride;
        // The right channel of an intensity band is normally zero. The top short band borrows its position
        // from the band below even when it is not; with middle/side on, its side values are kept in the sum.
        float v = ms ? left[i] + right[i] : left[i];
        left[i] = v * kl;
        right[i] = v * kr;
    }
}

void stereo_process(const DerivedTables* t, const FrameHeader* h, const Granule* g, const ScaleFactors* sf_right,
                    int intensity_scale, float* left, float* right) {
    if (h->mode != 1) return;
    bool ms = (h->mode_ext & 2) != 0;
    bool intensity = (h->mode_ext & 1) != 0;
    if (!intensity) {
        if (ms) apply_ms(left, right, 0, 576, 1);
        return;
    }
    const BandTable* bands = &kBands[h->rate_index];
    IntensityBounds b;
    find_intensity_bounds(h, g, right, &b);
    if (g->block_type != 2) {
        if (ms) apply_ms(left, right, 0, bands->l[b.long_first], 1);
        for (int sfb = b.long_first; sfb < 22; ++sfb) {
            int src = sfb < 21 ? sfb : 20;
            intensity_band(t, h, ms, intensity_scale, sf_right->l[src], left, right, bands->l[sfb],
                           bands->l[sfb + 1] - bands->l[sfb], 1);
        }
        return;
    }
    int short_start = g->mixed ? 3 : 0;
    if (g->mixed && ms) apply_ms(left, right, 0, bands->s[3] * 3, 1);
    for (int sfb = short_start; sfb < 13; ++sfb) {
        int width = bands->s[sfb + 1] - bands->s[sfb];
        for (int w = 0; w < 3; ++w) {
            int start = bands->s[sfb] * 3 + w;
            if (sfb < b.short_first[w]) {
                if (ms) apply_ms(left, right, start, width, 3);
            } else {
                int src = sfb < 12 ? sfb : 11;
                intensity_band(t, h, ms, intensity_scale, sf_right->s[src][w], left, right, start, width, 3);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reorder, alias reduction, IMDCT

void reorder_short(const FrameHeader* h, const Granule* g, float* xr) {
    const BandTable* bands = &kBands[h->rate_index];
    float tmp[576];
    int first = g->mixed ? 3 : 0;
    int start = bands->s[first] * 3;
    int i = start;
    for (int sfb = first; sfb < 13; ++sfb) {
        int edge = bands->s[sfb];
        int width = bands->s[sfb + 1] - edge;
        for (int w = 0; w < 3; ++w)
            for (int k = 0; k < width; ++k) tmp[3 * (edge + k) + w] = xr[i++];
    }
    std::memcpy(xr + start, tmp + start, static_cast<size_t>(576 - start) * sizeof(float));
}

// Short blocks have no aliasing to undo; mixed blocks only between their two long subbands.
void alias_reduce(const DerivedTables* t, const Granule* g, float* xr) {
    int limit = g->block_type == 2 ? (g->mixed ? 2 : 0) : 32;
    for (int sb = 1; sb < limit; ++sb) {
        float* lo = xr + 18 * sb - 1;
        float* hi = xr + 18 * sb;
        for (int i = 0; i < 8; ++i) {
            float bu = lo[-i];
            float bd = hi[i];
            lo[-i] = bu * t->alias_cs[i] - bd * t->alias_ca[i];
            hi[i] = bd * t->alias_cs[i] + bu * t->alias_ca[i];
        }
    }
}

// z = x times an N x N matrix c, stored [k][m]: z[m] = sum_k x[k] c[k][m].
template <int N> void matrix_product(const float* x, float* z, const float* c) {
    float sum[N] = {};
    // Unrolled in full: GCC then vectorises across the outputs m, not across k.
#pragma GCC unroll 32
    for (int k = 0; k < N; ++k)
        for (int m = 0; m < N; ++m) sum[m] += x[k] * c[k * N + m];
    std::memcpy(z, sum, sizeof(sum));
}

// The DCT-II, X[m] = sum_k x[k] cos(pi m (2k + 1) / 2N), in place, by its even-odd split: the even
// outputs X[2m] are the DCT-II of size N/2 of the sums x[k] + x[N-1-k], the odd ones X[2m+1] the
// DCT-IV of size N/2 of the differences x[k] - x[N-1-k]. `matrices` holds the DCT-IV matrix of size
// N/2, then those of the sizes below.
template <int N> void dct_ii(float* x, const float* matrices) {
    constexpr int H = N / 2;
    float sums[H], differences[H], odd[H];
    for (int k = 0; k < H; ++k) {
        sums[k] = x[k] + x[N - 1 - k];
        differences[k] = x[k] - x[N - 1 - k];
    }
    dct_ii<H>(sums, matrices + H * H);
    matrix_product<H>(differences, odd, matrices);
    for (int m = 0; m < H; ++m) {
        x[2 * m] = sums[m];
        x[2 * m + 1] = odd[m];
    }
}

template <> void dct_ii<1>(float*, const float*) {}

// The inverse MDCT of N inputs into 2N outputs, y[i] = sum_k x[k] cos(pi/4N (2i + 1 + N)(2k + 1)), is the
// N-point DCT-IV at n = i + N/2, continued by its symmetries z[2N - 1 - n] = -z[n] and z[4N - 1 - n] = z[n];
// y comes out multiplied by the window w. N is 18 for a long block, 6 for a short window.
template <int N> void imdct(const float* x, const float* dct_iv, const float* w, float* y) {
    constexpr int Q = N / 2;
    float z[N];
    matrix_product<N>(x, z, dct_iv);
    for (int i = 0; i < Q; ++i) {
        y[i] = z[Q + i] * w[i];
        y[Q + i] = -z[N - 1 - i] * w[Q + i];
        y[2 * Q + i] = -z[Q - 1 - i] * w[2 * Q + i];
        y[3 * Q + i] = -z[i] * w[3 * Q + i];
    }
}

// Runs the inverse transform of each subband and overlaps with the previous granule;
// out[t * 32 + sb] receives the 18 time samples of each subband.
__attribute__((noinline)) void imdct_granule(const DerivedTables* t, const Granule* g, const float* xr, float* overlap,
                                             float* out) {
    for (int sb = 0; sb < 32; ++sb) {
        const float* x = xr + sb * 18;
        float* ov = overlap + sb * 18;
        float y[36];
        bool zero = true;
        for (int k = 0; k < 18 && zero; ++k) zero = x[k] == 0.0f;
        int block_type = g->block_type;
        if (g->mixed && sb < 2) block_type = 0;
        if (zero) {
            for (int i = 0; i < 36; ++i) y[i] = 0.0f;
        } else if (block_type != 2) {
            imdct<18>(x, t->dct_iv18, t->window_long[block_type], y);
        } else {
            for (int i = 0; i < 36; ++i) y[i] = 0.0f;
            for (int w = 0; w < 3; ++w) {
                float lines[6], part[12];
                for (int k = 0; k < 6; ++k) lines[k] = x[3 * k + w];
                imdct<6>(lines, t->dct_iv6, t->window_short, part);
                for (int i = 0; i < 12; ++i) y[6 + 6 * w + i] += part[i];
            }
        }
        for (int i = 0; i < 18; ++i) {
            float v = y[i] + ov[i];
            ov[i] = y[18 + i];
            // Odd subbands are frequency-inverted on odd time samples.
            if ((sb & 1) && (i & 1)) v = -v;
            out[i * 32 + sb] = v;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Synthesis filterbank

struct Synth {
    float v[2048];  // the 1024-value history, stored twice so that every window read is contiguous
    int offset;
};

// Turns 32 subband samples into 32 output samples, in the scale of 16-bit PCM. Kept out of line, as is
// imdct_granule: inlined into the granule loop, GCC vectorises that loop instead of the matrix products
// within and the decoder takes 1.7 times the instructions.
__attribute__((noinline)) void synthesize(const DerivedTables* t, Synth* s, const float* samples, float* out) {
    s->offset = (s->offset - 64) & 1023;
    int off = s->offset;
    // The matrixing V[i] = sum_k cos((16 + i)(2k + 1) pi / 64) S[k] is the 32-point DCT-II X at 16 + i,
    // continued by its symmetries: X[32] = 0, X[64 - m] = -X[m] and X[64 + m] = -X[m].
    float x[32];
    std::memcpy(x, samples, sizeof(x));
    dct_ii<32>(x, t->dct_iv16_to_1);
    float* v = s->v + off;  // off is a multiple of 64: the 64 values never wrap
    for (int i = 0; i < 16; ++i) v[i] = x[16 + i];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i) v[i] = -x[48 - i];
    v[48] = -x[0];
    for (int i = 49; i < 64; ++i) v[i] = -x[i - 48];
    std::memcpy(v + 1024, v, 64 * sizeof(float));
    const float* d = t->synth_window;
    // Eight outputs at a time, so that their sums stay in registers.
    for (int first = 0; first < 32; first += 8) {
        float sum[8] = {};
        for (int i = 0; i < 8; ++i) {
            const float* a = v + 128 * i + first;
            const float* b = v + 128 * i + 96 + first;
            const float* da = d + 64 * i + first;
            const float* db = d + 64 * i + 32 + first;
            for (int j = 0; j < 8; ++j) sum[j] += a[j] * da[j] + b[j] * db[j];
        }
        std::memcpy(out + first, sum, sizeof(sum));
    }
}

// Adding and taking away 1.5 x 2^23 rounds a float below 2^22 in magnitude to a whole number, ties
// to even: what lrint does in the default rounding mode.
constexpr float kRoundToWhole = 12582912.0f;

inline int16_t to_pcm16(float x) {
    x = std::min(std::max(x, -32768.0f), 32767.0f);
    return static_cast<int16_t>((x + kRoundToWhole) - kRoundToWhole);
}

// Writes a granule's synthesised samples as 16-bit PCM, interleaved when there are two channels.
void granule_to_pcm(const float (*synthesized)[576], int nch, int16_t* pcm) {
    if (nch == 1) {
        for (int i = 0; i < 576; ++i) pcm[i] = to_pcm16(synthesized[0][i]);
        return;
    }
    for (int i = 0; i < 576; ++i) {
        pcm[2 * i] = to_pcm16(synthesized[0][i]);
        pcm[2 * i + 1] = to_pcm16(synthesized[1][i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Stream input

constexpr size_t kInputSize = 16384;
constexpr size_t kReservoirSize = 4096;
constexpr int kMaxReservoirKeep = 511;
constexpr int kMaxFrameBytes = 1441;  // 320 kbit/s at 32 kHz, or 160 kbit/s at 8 kHz, with padding
static_assert(kReservoirSize >= kMaxReservoirKeep + kMaxFrameBytes + kReadAhead,
              "reservoir holds the kept bytes, a frame and the reader's look-ahead");
static_assert(kInputSize >= kMaxFrameBytes + 4, "input holds a frame and the next header");

} // namespace

struct drmp3_state {
    const DerivedTables* tables;
    FILE* file;
    const uint8_t* memory;
    uint64_t memory_size;
    uint64_t memory_pos;
    bool source_done;

    uint8_t input[kInputSize + kReadAhead];  // the side information's reader may look past the data
    size_t input_len;
    size_t input_pos;
    uint64_t input_offset;  // stream offset of input[0]

    bool have_stream_header;
    uint8_t stream_header[4];
    bool first_frame_seen;
    bool in_sync;  // the previous frame ended where the next starts

    uint8_t reservoir[kReservoirSize];
    size_t reservoir_len;

    ScaleFactors scalefactors[2];
    float overlap[2][576];
    Synth synth[2];

    int16_t pcm[1152 * 2];
    size_t pcm_frames;
    size_t pcm_pos;
};

namespace {

size_t source_read(drmp3_state* st, uint8_t* dst, size_t n) {
    if (st->source_done) return 0;
    size_t got = 0;
    if (st->file) {
        got = std::fread(dst, 1, n, st->file);
    } else {
        uint64_t left = st->memory_size - st->memory_pos;
        got = left < n ? static_cast<size_t>(left) : n;
        if (got) std::memcpy(dst, st->memory + st->memory_pos, got);
        st->memory_pos += got;
    }
    if (got < n) st->source_done = true;
    return got;
}

// Makes at least n bytes available from input_pos; returns the count available (less only at the end).
size_t input_need(drmp3_state* st, size_t n) {
    size_t avail = st->input_len - st->input_pos;
    if (avail >= n) return avail;
    if (st->input_pos) {
        std::memmove(st->input, st->input + st->input_pos, avail);
        st->input_offset += st->input_pos;
        st->input_len = avail;
        st->input_pos = 0;
    }
    st->input_len += source_read(st, st->input + st->input_len, kInputSize - st->input_len);
    return st->input_len - st->input_pos;
}

// Skips n bytes, which may lie beyond the buffered input. Bytes past the buffer are read and dropped,
// so the count of consumed bytes stays exact even when a tag claims more than the stream holds.
void input_skip(drmp3_state* st, uint64_t n) {
    uint64_t avail = st->input_len - st->input_pos;
    if (n <= avail) {
        st->input_pos += static_cast<size_t>(n);
        return;
    }
    n -= avail;
    st->input_offset += st->input_len;
    st->input_len = st->input_pos = 0;
    while (n > 0) {
        size_t want = n < kInputSize ? static_cast<size_t>(n) : kInputSize;
        size_t got = source_read(st, st->input, want);
        st->input_offset += got;
        n -= got;
        if (got < want) break;
    }
}

uint64_t input_offset(const drmp3_state* st) { return st->input_offset + st->input_pos; }

// Skips ID3v2 tags at the current position; true when one was skipped.
bool skip_id3v2(drmp3_state* st) {
    if (input_need(st, 10) < 10) return false;
    const uint8_t* p = st->input + st->input_pos;
    if (p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] == 0xFF || p[4] == 0xFF) return false;
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return false;
    uint64_t size = (static_cast<uint64_t>(p[6]) << 21) | (static_cast<uint64_t>(p[7]) << 14) |
                    (static_cast<uint64_t>(p[8]) << 7) | p[9];
    size += 10;
    if (p[5] & 0x10) size += 10;  // footer
    input_skip(st, size);
    return true;
}

bool is_tag_frame(const FrameHeader* h, const uint8_t* frame) {
    int side = h->version == 0 ? (h->channels == 1 ? 17 : 32) : (h->channels == 1 ? 9 : 17);
    // lame writes the tag right after the side information, counting no CRC even when there is one.
    for (int crc = 0; crc <= (h->crc ? 1 : 0); ++crc) {
        int off = 4 + 2 * crc + side;
        if (off + 4 > h->frame_bytes) continue;
        const uint8_t* tag = frame + off;
        if (!std::memcmp(tag, "Xing", 4) || !std::memcmp(tag, "Info", 4)) return true;
    }
    return h->frame_bytes >= 40 && !std::memcmp(frame + 36, "VBRI", 4);
}

// Finds the next frame; on success the frame's bytes start at input_pos and are all buffered.
bool next_frame(drmp3_state* st, FrameHeader* h) {
    for (;;) {
        size_t avail = input_need(st, 4);
        if (avail < 4) return false;
        const uint8_t* p = st->input + st->input_pos;
        if (!st->first_frame_seen && p[0] == 'I' && skip_id3v2(st)) continue;
        bool ok = parse_header(p, h);
        if (ok && st->have_stream_header && !same_stream(p, st->stream_header)) ok = false;
        if (ok) {
            size_t want = static_cast<size_t>(h->frame_bytes) + 4;
            avail = input_need(st, want);
            p = st->input + st->input_pos;
            if (avail < static_cast<size_t>(h->frame_bytes)) return false;  // truncated last frame
            if (!st->in_sync && avail >= want) {
                // After a gap or at the start the next header must confirm this one.
                FrameHeader next;
                const uint8_t* q = p + h->frame_bytes;
                if (!parse_header(q, &next) || !same_stream(p, q)) ok = false;
            }
        }
        if (ok) {
            if (!st->have_stream_header) {
                std::memcpy(st->stream_header, p, 4);
                st->have_stream_header = true;
            }
            return true;
        }
        st->in_sync = false;
        ++st->input_pos;
    }
}

// Decodes one granule of every channel into PCM (576 samples per channel).
void decode_granule(drmp3_state* st, const FrameHeader* h, SideInfo* si, int gr, BitReader* br, uint64_t* bit,
                    bool usable, int16_t* pcm, int nch) {
    const DerivedTables* t = st->tables;
    const BandTable* bands = &kBands[h->rate_index];
    float xr[2][576];
    int values[576];
    int intensity_scale = 0;
    for (int ch = 0; ch < nch; ++ch) {
        Granule* g = &si->gr[gr][ch];
        uint64_t start = *bit;
        uint64_t end = start + static_cast<uint64_t>(g->part2_3_length);
        *bit = end;
        if (!usable) {
            std::memset(xr[ch], 0, sizeof(xr[ch]));
            continue;
        }
        br->pos = start;
        ScaleFactors* sf = &st->scalefactors[ch];
        if (h->version == 0) {
            read_scalefactors_mpeg1(br, g, si->scfsi[ch], gr, sf);
        } else {
            bool intensity_right = ch == 1 && h->mode == 1 && (h->mode_ext & 1);
            read_scalefactors_lsf(br, g, intensity_right, sf, &intensity_scale);
        }
        int nonzero = 0;
        if (br->pos <= end) nonzero = decode_huffman(t, br, g, bands, end, values);
        else std::memset(values, 0, sizeof(values));
        requantize(t, h, g, sf, values, nonzero, xr[ch]);
        // Stereo processing pairs lines of equal frequency, whatever block types the two channels use.
        if (g->block_type == 2) reorder_short(h, g, xr[ch]);
    }
    if (nch == 2) stereo_process(t, h, &si->gr[gr][1], &st->scalefactors[1], intensity_scale, xr[0], xr[1]);
    const Granule silent{};
    float synthesized[2][576];
    for (int ch = 0; ch < nch; ++ch) {
        // An unusable granule still runs through the filterbank so that earlier output fades out in time.
        const Granule* g = usable ? &si->gr[gr][ch] : &silent;
        alias_reduce(t, g, xr[ch]);
        float out[576];
        imdct_granule(t, g, xr[ch], st->overlap[ch], out);
        for (int ts = 0; ts < 18; ++ts) synthesize(t, &st->synth[ch], out + ts * 32, synthesized[ch] + ts * 32);
    }
    granule_to_pcm(synthesized, nch, pcm);
}

// Decodes the next audio frame into st->pcm; false at the end of the stream.
bool decode_next_frame(drmp3* mp3) {
    drmp3_state* st = mp3->state;
    FrameHeader h;
    for (;;) {
        if (!next_frame(st, &h)) {
            mp3->bytes_consumed = input_offset(st);
            return false;
        }
        const uint8_t* frame = st->input + st->input_pos;
        bool first = !st->first_frame_seen;
        st->first_frame_seen = true;
        int side_bytes = h.version == 0 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
        int side_start = 4 + (h.crc ? 2 : 0);
        int data_start = side_start + side_bytes;
        if ((first && is_tag_frame(&h, frame)) || data_start > h.frame_bytes) {
            input_skip(st, static_cast<uint64_t>(h.frame_bytes));
            st->in_sync = true;
            mp3->bytes_consumed = input_offset(st);
            continue;
        }
        SideInfo si{};
        BitReader side{frame + side_start, 0, static_cast<uint64_t>(side_bytes) * 8};
        bool usable = read_side_info(&side, &h, &si);

        // Bit reservoir: this frame's main data may begin in earlier frames' main data.
        size_t main_len = static_cast<size_t>(h.frame_bytes - data_start);
        if (si.main_data_begin > static_cast<int>(st->reservoir_len)) usable = false;
        size_t begin = usable ? st->reservoir_len - static_cast<size_t>(si.main_data_begin) : 0;
        std::memcpy(st->reservoir + st->reservoir_len, frame + data_start, main_len);
        st->reservoir_len += main_len;

        int nch = h.channels;
        // The stream keeps the channel count of its first audio frame; a frame with another count
        // is decoded aside and converted.
        int out_ch = mp3->channels ? static_cast<int>(mp3->channels) : nch;
        int16_t converted[1152 * 2];
        int16_t* decoded = out_ch == nch ? st->pcm : converted;
        BitReader br{st->reservoir, 0, static_cast<uint64_t>(st->reservoir_len) * 8};
        uint64_t bit = static_cast<uint64_t>(begin) * 8;
        for (int gr = 0; gr < h.granules; ++gr)
            decode_granule(st, &h, &si, gr, &br, &bit, usable, decoded + gr * 576 * nch, nch);

        if (st->reservoir_len > static_cast<size_t>(kMaxReservoirKeep)) {
            size_t drop = st->reservoir_len - kMaxReservoirKeep;
            std::memmove(st->reservoir, st->reservoir + drop, kMaxReservoirKeep);
            st->reservoir_len = kMaxReservoirKeep;
        }
        input_skip(st, static_cast<uint64_t>(h.frame_bytes));
        st->in_sync = true;
        mp3->bytes_consumed = input_offset(st);

        if (mp3->channels == 0) {
            mp3->channels = static_cast<uint32_t>(nch);
            mp3->sample_rate = static_cast<uint32_t>(h.sample_rate);
        }
        size_t frames = static_cast<size_t>(h.granules) * 576;
        for (size_t f = 0; f < frames && out_ch != nch; ++f) {
            if (out_ch == 2) st->pcm[f * 2] = st->pcm[f * 2 + 1] = converted[f];
            else st->pcm[f] = static_cast<int16_t>((converted[f * 2] + converted[f * 2 + 1]) / 2);
        }
        st->pcm_frames = frames;
        st->pcm_pos = 0;
        return true;
    }
}

bool init_common(drmp3* mp3) {
    drmp3_state* st = mp3->state;
    st->tables = tables();
    if (!st->tables) return false;
    // The stream's channels and rate come from its first audio frame, decoded here.
    if (!decode_next_frame(mp3)) {
        // A stream with only a tag frame still names its format.
        if (!st->have_stream_header) return false;
        FrameHeader h;
        parse_header(st->stream_header, &h);
        mp3->channels = static_cast<uint32_t>(h.channels);
        mp3->sample_rate = static_cast<uint32_t>(h.sample_rate);
    }
    return true;
}

bool alloc_state(drmp3* mp3) {
    std::memset(mp3, 0, sizeof(*mp3));
    mp3->state = static_cast<drmp3_state*>(std::calloc(1, sizeof(drmp3_state)));
    return mp3->state != nullptr;
}

} // namespace

bool drmp3_init_file(drmp3* mp3, const char* path) {
    if (!mp3) return false;
    if (!alloc_state(mp3)) return false;
    mp3->state->file = path ? std::fopen(path, "rb") : nullptr;
    if (!mp3->state->file || !init_common(mp3)) {
        drmp3_uninit(mp3);
        return false;
    }
    return true;
}

bool drmp3_init_memory(drmp3* mp3, const void* data, size_t size) {
    if (!mp3) return false;
    if (!alloc_state(mp3)) return false;
    mp3->state->memory = static_cast<const uint8_t*>(data);
    mp3->state->memory_size = data ? size : 0;
    if (!init_common(mp3)) {
        drmp3_uninit(mp3);
        return false;
    }
    return true;
}

uint64_t drmp3_read_pcm_frames_raw(drmp3* mp3, uint64_t frame_count, int16_t* out) {
    if (!mp3 || !mp3->state) return 0;
    drmp3_state* st = mp3->state;
    uint64_t done = 0;
    while (done < frame_count) {
        if (st->pcm_pos == st->pcm_frames && !decode_next_frame(mp3)) break;
        uint64_t left = st->pcm_frames - st->pcm_pos;
        uint64_t take = frame_count - done < left ? frame_count - done : left;
        if (out)
            std::memcpy(out + done * mp3->channels, st->pcm + st->pcm_pos * mp3->channels,
                        static_cast<size_t>(take) * mp3->channels * sizeof(int16_t));
        st->pcm_pos += static_cast<size_t>(take);
        done += take;
    }
    return done;
}

bool drmp3_rewind(drmp3* mp3) {
    if (!mp3 || !mp3->state) return false;
    drmp3_state* st = mp3->state;
    if (st->file) {
        if (std::fseek(st->file, 0, SEEK_SET) != 0) return false;
        std::clearerr(st->file);
    }
    // All but the source and the tables starts afresh, as in a decoder just opened; the stream keeps
    // the channels and rate of its first audio frame.
    const DerivedTables* tables = st->tables;
    FILE* file = st->file;
    const uint8_t* memory = st->memory;
    uint64_t memory_size = st->memory_size;
    std::memset(st, 0, sizeof(*st));
    st->tables = tables;
    st->file = file;
    st->memory = memory;
    st->memory_size = memory_size;
    mp3->bytes_consumed = 0;
    return true;
}

void drmp3_uninit(drmp3* mp3) {
    if (!mp3 || !mp3->state) return;
    if (mp3->state->file) std::fclose(mp3->state->file);
    std::free(mp3->state);
    mp3->state = nullptr;
}
