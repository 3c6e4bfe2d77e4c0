/*
 * Holds the pacing arithmetic. host_pace_display smooths the time between presents into a refresh
 * duration, snaps the rate in use after a lasting disagreement, and converts refreshes into whole
 * game frames through an accumulator. host_pace_note decides what the log tells of rate changes,
 * and the clock functions step a fixed-period deadline. PaceState and PaceNotes belong to the
 * caller and are zeroed by their init functions.
 */
#include "pacing.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kCommonRates[] = {24, 25, 30, 36, 48, 50, 59.94, 60, 72, 75, 85,
                                   90, 100, 120, 144, 165, 170, 180, 200, 240, 300, 360};

double rel_error(double m, double x) { return std::fabs(m - x) / x; }

int refreshes_spanned(double K, double o) {
    // K times o is rounded and clamped to 1..8. With K 0.0333 and o 60: 1.998 + 0.5 gives 2
    // refreshes.
    int S = static_cast<int>(K * o + 0.5);
    if (S < 2) S = 1;
    if (S >= 8) S = 8;
    return S;
}

}  // namespace

double host_reported_refresh(int hz) {
    if (hz < 2) return 60.0;
    // 59 gives 60000/1001 = 59.94, and 119 gives 119.88.
    if (hz % 60 == 59) return (hz + 1) * 1000.0 / 1001.0;
    return hz;
}

void host_pace_init(PaceState* s) { *s = PaceState{0, 0, 0, 0, 0, 0}; }

int host_pace_too_early(double K, double J) { return K < 0.2 / J; }

double vrc_pace_snap(double M, double N) {
    double best, b;
    // The reported rate wins only within 2.5%. Fractions must then be closer still, and common
    // rates must beat the best by 0.4 points. For M 72.2 and N 144, best becomes M, then N/2 = 72
    // (error 0.0028), and the common rate 72 cannot beat that.
    if (rel_error(M, N) < 0.025) {
        best = N;
        b = rel_error(M, N);
    } else {
        best = M;
        b = 0.025;
    }
    for (int div = 2; div <= 6; ++div) {
        double x = N / div;
        if (rel_error(M, x) < b) {
            best = x;
            b = rel_error(M, x);
        }
    }
    for (double x : kCommonRates) {
        if (rel_error(M, x) < b - 0.004) {
            best = x;
            b = rel_error(M, x);
        }
    }
    return best;
}

PacePass host_pace_display(PaceState* s, double J, double K) {
    PacePass pass{0, kArcadePeriod, 0};
    // A change in the reported rate, or a state that was never set (o below 1), starts over from
    // the reported rate.
    if (J != s->R || s->o < 1) {
        s->R = J > 1 ? J : 60;
        s->o = s->R;
        s->n = 0;
        s->l = 0;
        s->t = 1 / s->o;
    }
    int S = refreshes_spanned(K, s->o);
    // Only intervals between 0.2 ms and 250 ms feed the average. Each sample moves t 4% toward K
    // per refresh.
    if (K > 0.0002 && K < 0.25) {
        s->t += 0.04 * (K / S - s->t);
        double M = 1 / s->t;
        int earlier = s->l;
        ++s->l;
        if (std::fabs(M - s->o) <= 0.03 * s->o) {
            s->n = 0;
        } else if (s->n < 45 || earlier < 60) {
            ++s->n;
        } else {
            s->o = vrc_pace_snap(M, s->R);
            s->n = 0;
            S = refreshes_spanned(K, s->o);
            pass.snapped = 1;
        }
    }
    int U = static_cast<int>(s->o / 60 + 0.5);
    if (U < 1) U = 1;
    // Frames lock to U refreshes when o is within 0.72·U Hz of 60·U. At 119.88, U is 2 and d is
    // 2/119.88. At 75, U is 1 and |75-60| exceeds 0.72, so the arcade period is used.
    pass.d = std::fabs(s->o - 60.0 * U) <= 0.72 * U ? U / s->o : kArcadePeriod;

    s->acc += S / s->o;
    // The 1e-9 tolerance lets rounding error still release a frame that is due. Time owed beyond
    // four frames is dropped.
    while (s->acc >= pass.d - 0.000000001 && pass.frames < kMaxFramesPerPass) {
        s->acc -= pass.d;
        ++pass.frames;
    }
    if (s->acc > kMaxFramesPerPass * pass.d) s->acc = 0;
    return pass;
}

void host_pace_notes_init(PaceNotes* n) { *n = PaceNotes{0, 0, 0}; }

int host_pace_note(PaceNotes* n, double J, double o, double d, char* out, int size) {
    // A new reported rate resets the notes with told equal to it, so a rate equal to the reported
    // one is never told.
    if (n->reported != J) *n = PaceNotes{J, J, 0};
    if (std::fabs(o - n->told) < 0.005 || n->changes >= 2 || size <= 0) return 0;
    n->told = o;
    const size_t room = static_cast<size_t>(size);
    if (++n->changes == 2) {
        snprintf(out, room,
                 "pacing: the display's picture rate keeps changing (now %.2f a second; Windows reports %.2f Hz) "
                 "and the game follows it; further changes are not logged. If the game runs unevenly, vrr=1 "
                 "(on a variable-refresh display) or renderer=gdi in velocrest.ini paces it by the clock instead",
                 o, J);
        return 1;
    }
    const int len = snprintf(out, room, "pacing: the display gets %.2f pictures a second, not the %.2f Hz "
                                        "Windows reports: ", o, J);
    if (len < 0 || static_cast<size_t>(len) >= room) return 1;
    char* rest = out + len;
    const size_t left = room - static_cast<size_t>(len);
    // The number of pictures per game frame. At o 119.88 with d 2/119.88, it rounds to 2.
    const int every = static_cast<int>(std::lround(o * d));
    if (d == kArcadePeriod)
        snprintf(rest, left, "the game keeps the arcade's %.2f frames a second, so motion may judder; it is "
                             "smooth at 60 or 120 Hz when every refresh gets its picture", kArcadeRate);
    else if (every == 1)
        snprintf(rest, left, "the game follows it, one game frame a picture");
    else
        snprintf(rest, left, "the game follows it, one game frame every %d pictures", every);
    return 1;
}

double host_pace_clock_next(double deadline, double now) {
    deadline += kArcadePeriod;
    // When the pass is more than 0.1 s late, the deadline restarts from now instead of running
    // catch-up frames.
    if (now - deadline > 0.1) deadline = now;
    return deadline;
}

int host_wait_sleep_ms(double remaining) {
    if (remaining <= 0.002) return 0;
    // Sleep stops 1.5 ms early and truncates. With 10 ms left it sleeps 8 ms; at 2 ms or less the
    // caller polls.
    return static_cast<int>((remaining - 0.0015) * 1000.0);
}
