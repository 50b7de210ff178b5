/*
 * Checks how JudgeFields turns counts gathered over sampled pictures, together with the stream's
 * frame rate, into a field kind and a field order. Each case pairs ten counts and a rate with the
 * expected verdict. The loop judges every case in turn and labels any mismatch with the case's
 * text. The cases cover plain progressive, still pictures, marked and unmarked interlacing in both
 * orders, hard and soft telecine, rates where repeats mean nothing, and empty counts.
 */
#include <gtest/gtest.h>

#include "source/field_verdict.h"

using source::FieldCounts;
using source::FieldKind;
using source::FieldParity;
using source::JudgeFields;

TEST(FieldVerdict, FromTheCounts) {
    // Pictures looked at, marked interlaced (bottom first), marked to repeat,
    // the detector's top first / bottom first / progressive / undetermined,
    // repeated top / bottom fields.
    const auto counts = [](int32_t pictures, int32_t marked, int32_t markedBottom, int32_t repeatMarked,
                           int32_t tff, int32_t bff, int32_t prog, int32_t undet, int32_t repTop,
                           int32_t repBottom) {
        return FieldCounts{pictures, marked, markedBottom, repeatMarked, tff, bff, prog, undet, repTop, repBottom};
    };
    struct Case {
        const char* what;
        FieldCounts counts;
        // The stream's frame rate as a fraction, and the cases show it can decide the verdict: 16
        // repeated top and bottom fields count as telecine at 30/1, but the same counts at 25/1
        // give Progressive. Likewise 40 repeat marks mean soft telecine at 30000/1001 but
        // Progressive at 24000/1001.
        int32_t rateNum, rateDen;
        FieldKind kind;
        FieldParity parity;
    } cases[] = {
        {"progressive", counts(80, 0, 0, 0, 2, 0, 60, 18, 0, 0), 25, 1, FieldKind::Progressive, FieldParity::Auto},
        {"still pictures tell nothing", counts(80, 0, 0, 0, 3, 2, 0, 75, 0, 0), 25, 1, FieldKind::Progressive,
         FieldParity::Auto},
        {"marked", counts(80, 80, 0, 0, 70, 0, 2, 8, 0, 0), 25, 1, FieldKind::Marked, FieldParity::Auto},
        {"unmarked, top first", counts(80, 0, 0, 0, 70, 0, 2, 8, 0, 0), 25, 1, FieldKind::Interlaced,
         FieldParity::TopFirst},
        {"unmarked, bottom first", counts(80, 0, 0, 0, 1, 60, 2, 17, 0, 0), 30000, 1001, FieldKind::Interlaced,
         FieldParity::BottomFirst},
        {"more progressive than interlaced", counts(80, 0, 0, 0, 20, 0, 30, 30, 0, 0), 25, 1,
         FieldKind::Progressive, FieldParity::Auto},
        {"hard telecine, marked", counts(80, 80, 0, 0, 40, 0, 30, 10, 16, 16), 30000, 1001, FieldKind::Telecined,
         FieldParity::TopFirst},
        {"hard telecine, marked bottom first", counts(80, 80, 80, 0, 0, 40, 30, 10, 16, 16), 30000, 1001,
         FieldKind::Telecined, FieldParity::BottomFirst},
        {"hard telecine, unmarked, little motion", counts(80, 0, 0, 0, 10, 0, 50, 20, 9, 8), 30, 1,
         FieldKind::Telecined, FieldParity::TopFirst},
        {"repeated fields at 25 a second are no telecine", counts(80, 0, 0, 0, 10, 0, 50, 20, 16, 16), 25, 1,
         FieldKind::Progressive, FieldParity::Auto},
        {"a few repeated fields are no telecine", counts(80, 80, 0, 0, 70, 0, 0, 10, 2, 1), 30000, 1001,
         FieldKind::Marked, FieldParity::Auto},
        {"soft telecine", counts(80, 0, 0, 40, 0, 0, 60, 20, 0, 0), 30000, 1001, FieldKind::SoftTelecined,
         FieldParity::Auto},
        {"repeat marks at 23.976 need nothing", counts(80, 0, 0, 40, 0, 0, 60, 20, 0, 0), 24000, 1001,
         FieldKind::Progressive, FieldParity::Auto},
        {"nothing looked at", counts(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0, 0, FieldKind::Progressive,
         FieldParity::Auto},
    };
    for (const Case& c : cases) {
        // A failing case is reported with its text, so one broken rule shows which case tripped
        // it.
        const source::FieldVerdict verdict = JudgeFields(c.counts, c.rateNum, c.rateDen);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_EQ(verdict.parity, c.parity) << c.what;
    }
}
