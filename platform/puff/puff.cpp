// puff-shaped inflate over zlib's raw inflater, and the table-driven CRC-32.
#include "puff.h"

#include <climits>
#include <cstring>

#include <zlib.h>

namespace {

// zlib reports an invalid stream through its message text; the classic negative codes keep the
// callers' view of which part of the stream was wrong.
int data_error_code(const char* msg) {
    // Each row pairs a text zlib's inflate may leave in its message with the negative code puff.h
    // documents for it; two texts share -10.
    struct Row {
        const char* text;
        int code;
    };
    static constexpr Row rows[] = {
        {"invalid block type", -1},
        {"invalid stored block lengths", -2},
        {"too many length or distance symbols", -3},
        {"invalid code lengths set", -4},
        {"invalid bit length repeat", -6},
        {"invalid literal/lengths set", -7},
        {"invalid distances set", -8},
        {"invalid code -- missing end-of-block", -9},
        {"invalid literal/length code", -10},
        {"invalid distance code", -10},
        {"invalid distance too far back", -11},
    };
    // A null message, or a text not in the table, falls through to -10.
    if (msg) {
        for (const Row& r : rows) {
            if (std::strcmp(msg, r.text) == 0) return r.code;
        }
    }
    return -10;
}

}  // namespace

int puff(unsigned char* dest, unsigned long* destlen, const unsigned char* source, unsigned long* sourcelen) {
    // Both sizes are saved before the outputs are zeroed, so the early return after a failed
    // inflateInit2 reports nothing written and nothing consumed.
    const unsigned long out_room = *destlen;
    const unsigned long in_size = *sourcelen;
    *destlen = 0;
    *sourcelen = 0;

    z_stream s;
    std::memset(&s, 0, sizeof s);
    // Negative window bits make zlib read a raw DEFLATE stream with no zlib header or trailer,
    // using a 32 KB window.
    if (inflateInit2(&s, -15) != Z_OK) return -10;

    // zlib counts in uInt; feed both sides in pieces so any unsigned long length is safe.
    unsigned char scratch[32768];
    unsigned long in_left = in_size;
    unsigned long out_left = out_room;
    unsigned long written = 0;
    unsigned long consumed = 0;
    const unsigned char* in_ptr = source;
    int result = 1;
    for (;;) {
        if (s.avail_in == 0 && in_left > 0) {
            uInt chunk = in_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(in_left);
            s.next_in = const_cast<unsigned char*>(in_ptr);
            s.avail_in = chunk;
            in_ptr += chunk;
            in_left -= chunk;
        }
        uInt out_chunk;
        if (dest) {
            out_chunk = out_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(out_left);
            s.next_out = dest + written;
        } else {
            // With no destination, each pass decodes into scratch and discards the bytes, but
            // written still counts them, so *destlen reports the full size.
            out_chunk = sizeof scratch;
            s.next_out = scratch;
        }
        s.avail_out = out_chunk;
        const uInt in_before = s.avail_in;
        const int rc = inflate(&s, Z_NO_FLUSH);
        const uInt produced = out_chunk - s.avail_out;
        written += produced;
        if (dest) out_left -= produced;
        // in_before - avail_in is what this pass took. Summed over passes it gives *sourcelen,
        // even when the input is handed over in pieces.
        consumed += in_before - s.avail_in;
        if (rc == Z_STREAM_END) {
            result = 0;
            break;
        }
        if (rc == Z_DATA_ERROR) {
            result = data_error_code(s.msg);
            break;
        }
        // Z_BUF_ERROR means only that this pass made no progress; the checks below decide whether
        // to stop.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            result = -10;
            break;
        }
        if (dest && out_left == 0 && s.avail_out == 0) {
            // zlib may still finish on an end-of-block code without more room; ask once more.
            unsigned char probe;
            s.next_out = &probe;
            s.avail_out = 1;
            const uInt before = s.avail_in;
            const int end = inflate(&s, Z_NO_FLUSH);
            consumed += before - s.avail_in;
            // The result is 0 only if zlib ends the stream without storing into the probe byte. If
            // it needs that byte, the output really ran out, giving 2, and the byte is not counted
            // in *destlen.
            result = (end == Z_STREAM_END && s.avail_out == 1) ? 0 : 2;
            break;
        }
        // All input has been handed over and this pass produced nothing, so the stream ended
        // early.
        if (s.avail_in == 0 && in_left == 0 && produced == 0) {
            result = 1;
            break;
        }
    }
    inflateEnd(&s);
    *destlen = written;
    *sourcelen = consumed;
    return result;
}

namespace {
uint32_t crc_table[256];
bool crc_table_built = false;

void build_crc_table() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight shift rounds per byte: whenever the low bit is set, it shifts out and the
        // reflected polynomial is folded in.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
    crc_table_built = true;
}
}  // namespace

uint32_t crc32_buf(const uint8_t* data, size_t n) {
    // The table is filled on the first call.
    if (!crc_table_built) build_crc_table();
    // For n = 0 the loop does not run, c stays 0xFFFFFFFF, and the final inversion gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
