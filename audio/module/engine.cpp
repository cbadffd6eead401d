// The module playback engine: the row, tick and order counters, the row trigger, the per-tick
// effects, envelopes, periods and frequencies, and the song timing.
#include "audio/module/engine.h"
#include "base/core/int_helpers.h"

namespace {

// Plays a module one tick at a time, turning the state of its channels into the position, step,
// volume and panning of its voices. Restart arms the counters so that the next AdvanceTick starts
// a row. AdvanceTick moves the row and order when due, has RowTrigger read the new notes and
// instruments, then runs TickEffects and VoiceUpdate channel by channel. Effects change either a
// channel's lasting period and volume or just the output values of a tick, which VoiceUpdate
// combines with the envelopes and the fade. ComputeSongTiming follows the speed and tempo codes
// alone and stores in each order the values that Restart resumes from.
constexpr uint8_t SINE[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                              255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// 16 x the periods of octave 0 in C-speed mode.
constexpr uint16_t OCTAVE_PERIODS[12] = {27392, 25856, 24384, 23040, 21696, 20480,
                                         19328, 18240, 17216, 16256, 15360, 14512};

// Entry note x 8 + k is (k - 8) / 8 of a semitone from the note. The last entry continues the table
// for the note B at the highest finetune (half of entry 8).
constexpr uint16_t FINETUNE_PERIODS[105] = {
    29024, 28800, 28608, 28384, 28192, 28000, 27776, 27584, 27392, 27200, 27008, 26816, 26624, 26432, 26240,
    26048, 25856, 25664, 25472, 25312, 25120, 24928, 24768, 24576, 24384, 24224, 24064, 23872, 23712, 23552,
    23360, 23200, 23040, 22880, 22688, 22528, 22368, 22208, 22048, 21888, 21696, 21600, 21440, 21280, 21120,
    20960, 20832, 20672, 20480, 20352, 20224, 20096, 19936, 19808, 19648, 19520, 19328, 19232, 19104, 18944,
    18816, 18688, 18560, 18400, 18240, 18144, 18016, 17888, 17760, 17632, 17504, 17376, 17216, 17120, 17024,
    16896, 16768, 16640, 16512, 16416, 16256, 16160, 16064, 15936, 15808, 15712, 15584, 15488, 15360, 15264,
    15168, 15040, 14944, 14816, 14720, 14624, 14496, 14400, 14304, 14176, 14080, 13984, 13888, 13792, 13696,
};

// floor(16726 x 2^(i / 768)), with entries 188 and 703 one above the formula.
constexpr uint16_t LINEAR_FREQUENCIES[768] = {
    16726, 16741, 16756, 16771, 16786, 16801, 16816, 16832, 16847, 16862, 16877, 16892, 16908, 16923, 16938,
    16953, 16969, 16984, 16999, 17015, 17030, 17046, 17061, 17076, 17092, 17107, 17123, 17138, 17154, 17169,
    17185, 17200, 17216, 17231, 17247, 17262, 17278, 17293, 17309, 17325, 17340, 17356, 17372, 17387, 17403,
    17419, 17435, 17450, 17466, 17482, 17498, 17513, 17529, 17545, 17561, 17577, 17593, 17608, 17624, 17640,
    17656, 17672, 17688, 17704, 17720, 17736, 17752, 17768, 17784, 17800, 17816, 17832, 17848, 17865, 17881,
    17897, 17913, 17929, 17945, 17962, 17978, 17994, 18010, 18027, 18043, 18059, 18075, 18092, 18108, 18124,
    18141, 18157, 18174, 18190, 18206, 18223, 18239, 18256, 18272, 18289, 18305, 18322, 18338, 18355, 18372,
    18388, 18405, 18421, 18438, 18455, 18471, 18488, 18505, 18521, 18538, 18555, 18572, 18588, 18605, 18622,
    18639, 18656, 18672, 18689, 18706, 18723, 18740, 18757, 18774, 18791, 18808, 18825, 18842, 18859, 18876,
    18893, 18910, 18927, 18944, 18961, 18978, 18995, 19013, 19030, 19047, 19064, 19081, 19099, 19116, 19133,
    19150, 19168, 19185, 19202, 19220, 19237, 19254, 19272, 19289, 19306, 19324, 19341, 19359, 19376, 19394,
    19411, 19429, 19446, 19464, 19482, 19499, 19517, 19534, 19552, 19570, 19587, 19605, 19623, 19640, 19658,
    19676, 19694, 19711, 19729, 19747, 19765, 19783, 19801, 19819, 19836, 19854, 19872, 19890, 19908, 19926,
    19944, 19962, 19980, 19998, 20016, 20034, 20052, 20071, 20089, 20107, 20125, 20143, 20161, 20179, 20198,
    20216, 20234, 20252, 20271, 20289, 20307, 20326, 20344, 20362, 20381, 20399, 20418, 20436, 20455, 20473,
    20492, 20510, 20529, 20547, 20566, 20584, 20603, 20621, 20640, 20659, 20677, 20696, 20715, 20733, 20752,
    20771, 20790, 20808, 20827, 20846, 20865, 20884, 20902, 20921, 20940, 20959, 20978, 20997, 21016, 21035,
    21054, 21073, 21092, 21111, 21130, 21149, 21168, 21187, 21206, 21226, 21245, 21264, 21283, 21302, 21322,
    21341, 21360, 21379, 21399, 21418, 21437, 21457, 21476, 21496, 21515, 21534, 21554, 21573, 21593, 21612,
    21632, 21651, 21671, 21690, 21710, 21730, 21749, 21769, 21789, 21808, 21828, 21848, 21867, 21887, 21907,
    21927, 21946, 21966, 21986, 22006, 22026, 22046, 22066, 22086, 22105, 22125, 22145, 22165, 22185, 22205,
    22226, 22246, 22266, 22286, 22306, 22326, 22346, 22366, 22387, 22407, 22427, 22447, 22468, 22488, 22508,
    22528, 22549, 22569, 22590, 22610, 22630, 22651, 22671, 22692, 22712, 22733, 22753, 22774, 22794, 22815,
    22836, 22856, 22877, 22897, 22918, 22939, 22960, 22980, 23001, 23022, 23043, 23063, 23084, 23105, 23126,
    23147, 23168, 23189, 23210, 23230, 23251, 23272, 23293, 23315, 23336, 23357, 23378, 23399, 23420, 23441,
    23462, 23483, 23505, 23526, 23547, 23568, 23590, 23611, 23632, 23654, 23675, 23696, 23718, 23739, 23761,
    23782, 23804, 23825, 23847, 23868, 23890, 23911, 23933, 23954, 23976, 23998, 24019, 24041, 24063, 24084,
    24106, 24128, 24150, 24172, 24193, 24215, 24237, 24259, 24281, 24303, 24325, 24347, 24369, 24391, 24413,
    24435, 24457, 24479, 24501, 24523, 24545, 24567, 24590, 24612, 24634, 24656, 24679, 24701, 24723, 24746,
    24768, 24790, 24813, 24835, 24857, 24880, 24902, 24925, 24947, 24970, 24992, 25015, 25038, 25060, 25083,
    25105, 25128, 25151, 25174, 25196, 25219, 25242, 25265, 25287, 25310, 25333, 25356, 25379, 25402, 25425,
    25448, 25471, 25494, 25517, 25540, 25563, 25586, 25609, 25632, 25655, 25678, 25702, 25725, 25748, 25771,
    25795, 25818, 25841, 25864, 25888, 25911, 25935, 25958, 25981, 26005, 26028, 26052, 26075, 26099, 26123,
    26146, 26170, 26193, 26217, 26241, 26264, 26288, 26312, 26336, 26359, 26383, 26407, 26431, 26455, 26479,
    26502, 26526, 26550, 26574, 26598, 26622, 26646, 26670, 26695, 26719, 26743, 26767, 26791, 26815, 26839,
    26864, 26888, 26912, 26937, 26961, 26985, 27010, 27034, 27058, 27083, 27107, 27132, 27156, 27181, 27205,
    27230, 27254, 27279, 27304, 27328, 27353, 27378, 27402, 27427, 27452, 27477, 27502, 27526, 27551, 27576,
    27601, 27626, 27651, 27676, 27701, 27726, 27751, 27776, 27801, 27826, 27851, 27876, 27902, 27927, 27952,
    27977, 28003, 28028, 28053, 28078, 28104, 28129, 28155, 28180, 28205, 28231, 28256, 28282, 28307, 28333,
    28359, 28384, 28410, 28435, 28461, 28487, 28513, 28538, 28564, 28590, 28616, 28642, 28667, 28693, 28719,
    28745, 28771, 28797, 28823, 28849, 28875, 28901, 28927, 28953, 28980, 29006, 29032, 29058, 29084, 29111,
    29137, 29163, 29190, 29216, 29242, 29269, 29295, 29322, 29348, 29375, 29401, 29428, 29454, 29481, 29507,
    29534, 29561, 29587, 29614, 29641, 29668, 29694, 29721, 29748, 29775, 29802, 29829, 29856, 29883, 29910,
    29937, 29964, 29991, 30018, 30045, 30072, 30099, 30126, 30154, 30181, 30208, 30235, 30263, 30290, 30317,
    30345, 30372, 30400, 30427, 30454, 30482, 30509, 30537, 30565, 30592, 30620, 30647, 30675, 30703, 30731,
    30758, 30786, 30814, 30842, 30870, 30897, 30925, 30953, 30981, 31009, 31037, 31065, 31093, 31121, 31149,
    31178, 31206, 31234, 31262, 31290, 31319, 31347, 31375, 31403, 31432, 31460, 31489, 31517, 31546, 31574,
    31602, 31631, 31660, 31688, 31717, 31745, 31774, 31803, 31832, 31860, 31889, 31918, 31947, 31975, 32004,
    32033, 32062, 32091, 32120, 32149, 32178, 32207, 32236, 32265, 32295, 32324, 32353, 32382, 32411, 32441,
    32470, 32499, 32529, 32558, 32587, 32617, 32646, 32676, 32705, 32735, 32764, 32794, 32823, 32853, 32883,
    32912, 32942, 32972, 33002, 33031, 33061, 33091, 33121, 33151, 33181, 33211, 33241, 33271, 33301, 33331,
    33361, 33391, 33421,
};

} // namespace

// Five octaves of twelve notes, falling by about half per octave. Entry 0 belongs to the note
// MODULE_MOD_FIRST_NOTE, which PeriodFor subtracts before it looks here, and PeriodFor multiplies
// the entries by 4 to reach the engine's period unit.
const uint16_t MODULE_MOD_PERIODS[MODULE_MOD_NOTE_COUNT] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56,
};

namespace {

// Hz x period outside linear mode: 4 x the clock that the periods count, the European Amiga's
// (3546895 Hz) for MOD, the American one's (3579546 Hz) for the other formats.
uint32_t PeriodClock(const C_module& module) {
    return module.format == MODULE_FORMAT_MOD ? 14187580u : 14318184u;
}

// Walks one stream row by row, as FindPackedRow would find each row in turn.
class C_packed_row_cursor {
public:
    // A record's first byte holds the further rows it stands for in its top three bits and its
    // length in bytes in the low five. 0x43 is a 3-byte record that covers three rows: its own and
    // two more.
    void Start(const C_buffer<uint8_t>& stream) {
        p_ = stream.Begin();
        end_ = stream.End();
        left_ = Current() ? uint32_t(*p_ >> 5) : 0;
    }
    // An empty stream, the end of the buffer and a zero byte all read as no record, so the channel
    // stays silent for the rows that remain.
    const uint8_t* Current() const { return p_ && p_ < end_ && *p_ ? p_ : nullptr; }
    void Next() {
        if (!Current())
            return;
        // Repeated rows use up the count before the pointer moves. With 0x43 two calls lower left_
        // from 2 to 0 and the third steps 3 bytes on.
        if (left_) {
            --left_;
            return;
        }
        p_ += *p_ & 31;
        left_ = Current() ? uint32_t(*p_ >> 5) : 0;
    }

private:
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint32_t left_ = 0; // further rows the current record stands for
};

// The tempo after one tick of a tempo slide (0x: down by x, 1x: up by x), within 32..255.
uint32_t SlideTempo(uint32_t tempo, uint8_t slide) {
    if (!slide)
        return tempo;
    // 0x03 gives -3 and 0x13 gives +3. The callers pass values below 32, so the high nibble is
    // just a direction. A tempo of 33 slid by 0x03 would be 30 and stops at 32.
    int32_t t = int32_t(tempo) + ((slide >> 4) ? (slide & 15) : -(slide & 15));
    return uint32_t(Clamp(t, 32, 255));
}

// The change of the retrigger's volume code v.
int32_t RetriggerVolume(int32_t volume, uint8_t v) {
    // Codes 1 to 5 subtract 1, 2, 4, 8 or 16 and 9 to 13 add the same amounts; 0 and 8 change
    // nothing. The result can leave 0..64, so Retrigger clamps it.
    switch (v) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return volume - (1 << (v - 1));
    case 6:
        return volume * 2 / 3;
    case 7:
        return volume / 2;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return volume + (1 << (v - 9));
    case 14:
        return volume * 3 / 2;
    case 15:
        return volume * 2;
    default:
        return volume;
    }
}

// The speed (4 x the high nibble) and depth (the low nibble) of a vibrato or tremolo; a nibble of 0
// keeps what was there.
void SetWave(uint8_t& speed, uint8_t& depth, uint8_t p) {
    if (p & 15)
        depth = p & 15;
    // Wave drops the two lowest bits of the position, so the factor 4 makes the nibble the number
    // of table steps per tick. A nibble of 1 takes 64 ticks for the full cycle of 256 positions.
    if (p >> 4)
        speed = uint8_t(4 * (p >> 4));
}

// The vibrato and tremolo wave at a position.
int32_t Wave(int8_t position, uint8_t waveform) {
    // The table holds half a wave, and the sign of the position tells the halves apart: 0..127 and
    // -128..-1 both walk i from 0 to 31. The result is not negative; the callers add it in the
    // first half and subtract it in the second.
    int32_t i = (position >> 2) & 31;
    switch (waveform & 3) {
    case 0:
        return SINE[i];
    case 1:
        // With the callers' subtraction this makes one rising ramp over the cycle: 0 up to 248 in
        // the first half, then -255 up to -7 in the second.
        return position < 0 ? 255 - 8 * i : 8 * i;
    case 2:
        return 255;
    default:
        return 0;
    }
}

} // namespace

// ---- periods, frequencies, tempo ----

int32_t PeriodFor(const C_module& module, int note, uint32_t finetune) {
    // The clamp keeps the table indexes and the octave shifts below in range whatever relative
    // note or arpeggio was added.
    int n = Clamp(note, 0, MODULE_NOTES - 1);
    if (!(module.flags & C_module::FLAG_NO_C_SPEED)) {
        // In this mode finetune is the sample's C speed in Hz and the divisor below, so a zero has
        // to leave with a fixed period first.
        if (!finetune)
            return 4242;
        // MOD notes keep the Amiga periods of the file; halving octave 0's periods would miss
        // them by up to 1 %, and long samples would drift against the rows.
        int i = n - MODULE_MOD_FIRST_NOTE;
        // Note index 24 has the period 428; at a C speed of 8363 this gives 428 x 4 = 1712. The
        // largest product, 1712 x 4 x 8363, still fits 32 bits.
        if (module.format == MODULE_FORMAT_MOD && i >= 0 && i < MODULE_MOD_NOTE_COUNT)
            return int32_t(uint32_t(MODULE_MOD_PERIODS[i]) * 4u * 8363u / finetune);
        // The octave shift comes before the division to keep precision. Note 48 at a C speed of
        // 8363 gives 27392 >> 4 = 1712, and 14318184 / 1712 is 8363 Hz again.
        return int32_t(((uint32_t(OCTAVE_PERIODS[n % 12]) * 8363u) >> (n / 12)) / finetune);
    }
    // Linear periods fall by 64 per semitone and 768 per octave. The finetune centre of 128 takes
    // off 64, so note 48 becomes 7744 - 3072 - 64 = 4608.
    if (module.flags & C_module::FLAG_LINEAR)
        return 7744 - 64 * n - int32_t(finetune / 2);
    // XM keeps its finetune offset by 128 in a byte; a larger value stays on the table.
    uint32_t i = (finetune >> 4) + uint32_t(n % 12) * 8;
    // A byte-sized finetune reaches at most 15 + 11 x 8 = 103. The cap keeps the neighbour i + 1
    // on the last of the 105 entries.
    if (i > 103)
        i = 103;
    int32_t a = FINETUNE_PERIODS[i], b = FINETUNE_PERIODS[i + 1];
    // The low four bits of the finetune interpolate between neighbours. Note 0 with finetune 136
    // lies halfway between entries 8 and 9: 27392 + (27200 - 27392) x 8 / 16 = 27296.
    int32_t p = a + ((b - a) * int32_t(finetune & 15)) / 16;
    return int32_t(int16_t(p)) >> (n / 12);
}

uint32_t LinearFrequency(int32_t period) {
    // Turns the falling linear period into a rising pitch, 768 steps per octave. Period 4608 gives
    // 3072, which is octave 4 and step 0: 16726 x 4 >> 3 = 8363 Hz.
    int32_t a = 7680 - period;
    // A period above 7680 would make the table index negative, so it yields 0 Hz and the voice
    // stands still.
    if (a < 0)
        return 0;
    int32_t q = a / 768, r = a % 768;
    uint32_t f = uint32_t(LINEAR_FREQUENCIES[r]) * 4;
    // Periods below 1536 (notes above octave 7) double again for each octave.
    return q <= 7 ? f >> (7 - q) : f << (q - 7);
}

uint32_t TickFrames(uint32_t tempo, uint32_t rate) {
    // A tick lasts 2.5 / tempo seconds: tempo 125 at 44100 Hz gives 220500 / 250 = 882 frames. The
    // product is taken in 64 bits, and a tempo of 0 counts as 125.
    uint32_t frames = uint32_t(uint64_t(rate) * 5 / (2 * (tempo ? tempo : 125)));
    // At least one frame per tick, even at a rate of 0, so that time moves on with each tick.
    return frames ? frames : 1;
}

uint32_t FramesToMs(uint64_t frames, uint32_t rate) {
    // The product is 64 bits wide so that long songs do not overflow before the division; a rate
    // of 0 gives 0 ms.
    return rate ? uint32_t(frames * 1000 / rate) : 0;
}

// ---- envelopes ----

void C_module_envelope_cursor::Start(const C_module_envelope& envelope) {
    flags = envelope.flags;
    point_count = envelope.point_count;
    sustain_point = envelope.sustain_point;
    loop_start = envelope.loop_start;
    loop_end = envelope.loop_end;
    tick = 0;
    a = 0;
    // a and b index the points on either side of the current tick. An envelope of one point has
    // both at 0, which EnvelopeStep treats as a constant.
    b = point_count > 1 ? 1 : 0;
    points = envelope.points;
}

// Returns the value at the cursor's tick and then moves the cursor, so the first call after Start
// yields the envelope's first point. Each call is one tick, so it must run once per tick and
// envelope.
int32_t EnvelopeStep(C_module_envelope_cursor& cursor, int32_t default_value, bool key_on) {
    // The default is the caller's neutral value, 256 for volume and 128 for panning, so an absent
    // envelope changes nothing.
    if (!(cursor.flags & C_module_envelope::ON) || !cursor.points || !cursor.point_count)
        return default_value;
    const C_module_envelope::C_point& a = cursor.points[cursor.a];
    const C_module_envelope::C_point& b = cursor.points[cursor.b];
    int32_t t = cursor.tick;
    int64_t value = a.value;
    // Linear interpolation between the two points; from (0, 0) to (10, 256), tick 4 gives 102.
    // Points on the same tick skip it, which avoids a division by zero and also holds the last
    // point once a equals b.
    if (a.tick != b.tick)
        value += int64_t(b.value - a.value) * (t - a.tick) / (b.tick - a.tick);

    // The sustain holds the cursor exactly on its point while the key is on. After a key off the
    // same cursor simply runs on from there.
    bool hold = (cursor.flags & C_module_envelope::SUSTAIN) && key_on && cursor.a == cursor.sustain_point &&
                t == a.tick;
    if (!hold) {
        int32_t next = t + 1;
        uint16_t last = uint16_t(cursor.point_count - 1);
        if (next < b.tick) {
            cursor.tick = uint16_t(next);
        } else if (cursor.flags & C_module_envelope::LOOP) {
            // Inside the loop the cursor passes to the next segment until b is the loop's end. The
            // end point's own tick is replaced by the start's: with the loop points at ticks 10
            // and 30, tick 29 is followed by 10, a loop of 20 ticks.
            if (cursor.b + 1 <= cursor.loop_end) {
                cursor.a = cursor.b++;
                cursor.tick = uint16_t(next);
            } else {
                // A loop of one point, or one that ends on the last point, holds that point.
                cursor.a = cursor.loop_start;
                cursor.tick = uint16_t(cursor.points[cursor.a].tick);
                cursor.b = cursor.a < last ? uint16_t(cursor.a + 1) : cursor.a;
            }
        } else if (cursor.b + 1 >= cursor.point_count) {
            // At the end of an envelope without a loop both indexes rest on the last point. The
            // tick may stay where it is, because equal point ticks switch the interpolation off.
            cursor.a = cursor.b;
        } else {
            cursor.a = cursor.b++;
            cursor.tick = uint16_t(next);
        }
    }
    return int32_t(value < 0 ? 0 : value > 256 ? 256 : value);
}

// ---- song timing ----

uint64_t PatternFrames(const C_module& module, uint32_t pattern, uint32_t& speed, uint32_t& tempo,
                       uint32_t rate, uint32_t row_limit) {
    // speed and tempo are taken and handed back by reference, so the next pattern goes on with
    // what this one left. A pattern that does not exist lasts 0 frames and leaves both as they
    // were.
    if (pattern >= module.pattern_count || pattern >= uint32_t(module.rows.Count()))
        return 0;
    uint32_t rows = module.rows[int(pattern)];
    if (row_limit < rows)
        rows = row_limit;
    uint32_t channels =
        module.channel_count < MODULE_MAX_CHANNELS ? module.channel_count : MODULE_MAX_CHANNELS;
    // One cursor per channel moves on row by row, which spares searching every stream from its
    // start again for each row.
    C_packed_row_cursor cursors[MODULE_MAX_CHANNELS];
    for (uint32_t c = 0; c < channels; ++c)
        cursors[c].Start(module.Stream(pattern, c));
    uint64_t total = 0;
    uint8_t last_slide = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t slide = 0;
        for (uint32_t c = channels; c-- > 0;) {
            const uint8_t* record = cursors[c].Current();
            if (!record)
                continue;
            C_packed_code codes[MAX_PACKED_CODES];
            int n = ReadPackedCodes(record, codes);
            for (int i = 0; i < n; ++i) {
                uint8_t p = codes[i].param;
                switch (codes[i].code) {
                case MODULE_CODE_POSITION_JUMP:
                case MODULE_CODE_PATTERN_BREAK:
                    // Ends the loop after this row; its own ticks still count, as the jump takes
                    // effect at the row change.
                    rows = r + 1;
                    break;
                case MODULE_CODE_SPEED_OR_TEMPO:
                    // One code carries both settings: 32 and above is a tempo, 1 to 31 a speed,
                    // and 0 changes nothing.
                    if (p >= 32)
                        tempo = p;
                    else if (p)
                        speed = p;
                    break;
                case MODULE_CODE_SET_SPEED:
                    if (p)
                        speed = p;
                    break;
                case MODULE_CODE_SET_TEMPO:
                    // Real slides are below 32, so 0xFF is free to stand for a repeat until the
                    // whole row has been read.
                    if (p >= 32)
                        tempo = p;
                    else
                        slide = p ? p : 0xFF; // 0xFF: the last slide again
                    break;
                default:
                    break;
                }
            }
        }
        if (slide == 0xFF)
            slide = last_slide;
        else if (slide)
            last_slide = slide;
        // Tick 0 at the row's tempo, then a slide moves it on every later tick.
        total += TickFrames(tempo, rate);
        // A row lasts speed ticks, and the tempo moves before each tick after the first. At speed
        // 6 and a steady tempo of 125, a row at 44100 Hz takes 6 x 882 = 5292 frames.
        for (uint32_t t = 1; t < speed; ++t) {
            tempo = SlideTempo(tempo, slide);
            total += TickFrames(tempo, rate);
        }
        // Channels without a record on this row advance too, or their streams would fall out of
        // step with the others.
        for (uint32_t c = 0; c < channels; ++c)
            cursors[c].Next();
    }
    return total;
}

uint64_t ComputeSongTiming(C_module& module, uint32_t rate) {
    // Start values of 0 are replaced by speed 6 and tempo 125, the same as in Restart and
    // AdvanceTick, so that the computed times follow the playback.
    uint32_t speed = module.initial_speed ? module.initial_speed : 6;
    uint32_t tempo = module.initial_tempo ? module.initial_tempo : 125;
    uint64_t total = 0;
    uint32_t orders = module.order_count < MODULE_MAX_ORDERS ? module.order_count : MODULE_MAX_ORDERS;
    for (uint32_t i = 0; i < orders; ++i) {
        C_module_order& o = module.orders[i];
        // Such an order begins a song of its own, so the speed and tempo left by the song before
        // it must not carry over. AdvanceTick does the same when it enters the order.
        if (o.restart) {
            speed = module.initial_speed ? module.initial_speed : 6;
            tempo = module.initial_tempo ? module.initial_tempo : 125;
        }
        // Stored before the pattern is walked: these are the values in force when the order
        // starts, and Restart reads them to begin in the middle of a song. They must therefore be
        // computed before a Restart at a later order.
        o.speed = uint8_t(speed);
        o.tempo = uint8_t(tempo);
        o.start_frame = total;
        total += PatternFrames(module, o.pattern, speed, tempo, rate);
    }
    return total;
}

// ---- engine state ----

void C_module_engine::Detach() {
    // The channels hold pointers to the module's rows, instruments and samples and the voices to
    // its samples, so they are cleared along with the module pointer. The order of -1 keeps
    // AdvanceTick from running.
    module_ = nullptr;
    order_ = -1;
    row_ = 0;
    for (uint32_t c = 0; c < CHANNELS; ++c) {
        channels[c] = C_module_channel();
        voices[c] = C_module_voice();
    }
}

void C_module_engine::SetUp(const C_module* module, uint32_t output_rate) {
    module_ = module;
    output_rate_ = output_rate;
    Restart(0);
}

// Puts the engine just before row 0 of the order; nothing is triggered until the next AdvanceTick.
// Without a module it clears the channels and voices and leaves the rest.
void C_module_engine::Restart(uint32_t order) {
    for (uint32_t c = 0; c < CHANNELS; ++c) {
        channels[c] = C_module_channel();
        voices[c] = C_module_voice();
    }
    if (!module_)
        return;
    // A working copy, because panning effects change a channel's default while the module itself
    // stays constant.
    for (uint32_t c = 0; c < CHANNELS; ++c)
        default_panning_[c] = module_->default_panning[c];
    loop_start_row_ = -1;
    loop_count_ = 0;
    delay_pending_ = delay_counter_ = 0;
    global_volume_ = module_->initial_global_volume;
    global_slide_memory_ = 0;
    tempo_slide_memory_ = 0;
    for (uint32_t c = 0; c < CHANNELS; ++c)
        channels[c].channel_volume = module_->channel_volume[c];
    // AdvanceTick adds advance_ - 2 to the order, so 2 means entering the current order at
    // next_row_ and 3 means the order after it. 0 means that no change is pending.
    advance_ = 2;
    next_row_ = 0;
    jump_order_ = -1;
    row_ = 0;
    order_ = int32_t(order);
    uint32_t speed = module_->initial_speed, tempo = module_->initial_tempo;
    current_pattern_rows_ = 0;
    // An order past the end falls back on the module's initial speed and tempo and has no rows.
    if (order < module_->order_count) {
        const C_module_order& o = module_->orders[order];
        speed = o.speed;
        tempo = o.tempo;
        if (o.pattern < uint32_t(module_->rows.Count()))
            current_pattern_rows_ = module_->rows[o.pattern];
    }
    speed_ = speed ? speed : 6;
    tempo_ = tempo ? tempo : 125;
    // Puts the tick counter at its limit, so the first AdvanceTick sees a row change and starts
    // row 0 instead of tick 1.
    tick_ = speed_;
}

int32_t C_module_engine::NotePeriod(const C_module_channel& ch, int note) const {
    // PeriodFor keeps the note within 0..119, so a negative relative note on a low note stays on the
    // lowest note instead of wrapping.
    return PeriodFor(*module_, note + ch.relative_note, ch.finetune);
}

// ---- the tick ----

void C_module_engine::AdvanceTick() {
    // Each call is one tick. The row change, if due, comes first and may change the order, speed
    // and tempo; the effects and voices of all channels then run on the state it left.
    if (IsOver() || order_ < 0)
        return;
    const C_module& m = *module_;
    if (++tick_ >= speed_) {
        tick_ = 0;
        // A delay of y arrives here as y + 1. For y = 2 the counter starts at 3, and this and the
        // next row change leave 2 and 1, which take the row number back; the third reaches 0 and
        // lets the row go on. The row thus plays three times.
        if (delay_pending_) {
            delay_counter_ = delay_pending_;
            delay_pending_ = 0;
        }
        ++row_;
        if (delay_counter_ && --delay_counter_)
            --row_;
        // A pending start of the current order takes precedence over the end of the pattern.
        if (!advance_ && row_ >= int32_t(current_pattern_rows_))
            advance_ = 3;
        // A break or a jump on a delayed row waits until the row's repetitions are over; taken at
        // once, the row after its target would be the first to start.
        if (advance_ && !delay_counter_) {
            row_ = int32_t(next_row_);
            int32_t previous = order_;
            // An explicit target wins. Otherwise 2 keeps the order, as for a pattern loop or the
            // first row after Restart, and 3 moves to the next one.
            order_ = jump_order_ >= 0 ? jump_order_ : order_ + int32_t(advance_) - 2;
            next_row_ = 0;
            advance_ = 0;
            jump_order_ = -1;
            // The new order can lie past the last, so this must come before the order table is
            // read below.
            if (IsOver())
                return;
            // The comparison keeps a pattern loop inside such an order from resetting the speed
            // and tempo each time round.
            if (order_ != previous && m.orders[order_].restart) {
                speed_ = m.initial_speed ? m.initial_speed : 6;
                tempo_ = m.initial_tempo ? m.initial_tempo : 125;
            }
        }
        // While a row is being repeated its notes are not triggered again; its effects do run
        // again from tick 0, as ch.row still points at it.
        if (!delay_counter_) {
            uint32_t pattern = m.orders[order_].pattern;
            current_pattern_rows_ = pattern < uint32_t(m.rows.Count()) ? m.rows[int(pattern)] : 0;
            bool valid =
                pattern < m.pattern_count && (pattern + 1) * m.channel_count <= uint32_t(m.streams.Count());
            for (uint32_t c = 0; c < m.channel_count && c < CHANNELS; ++c) {
                // A null row, for a pattern whose streams are not all there, makes RowTrigger
                // return and TickEffects find no codes, while the voices go on sounding.
                channels[c].row = valid ? FindPackedRow(m.Stream(pattern, c), uint32_t(row_)) : nullptr;
                RowTrigger(c);
            }
        }
    }
    for (uint32_t c = 0; c < m.channel_count && c < CHANNELS; ++c) {
        // The effects must come before the voice update, which reads their output period and
        // volume. As the two alternate by channel, a global volume set by channel 3 reaches the
        // voices of channels 0 to 2 one tick later.
        TickEffects(c);
        if (channels[c].instrument && channels[c].sample)
            VoiceUpdate(c);
    }
}

void C_module_engine::RowTrigger(uint32_t c) {
    C_module_channel& ch = channels[c];
    // Handles just the note and instrument codes, once per row; TickEffects reads the same record
    // again on every tick for the rest.
    if (!ch.row)
        return;
    const C_module& m = *module_;
    C_packed_code codes[MAX_PACKED_CODES];
    int n = ReadPackedCodes(ch.row, codes);
    for (int i = 0; i < n; ++i) {
        uint8_t p = codes[i].param;
        if (codes[i].code == MODULE_CODE_NOTE) {
            if (p == MODULE_KEY_OFF) {
                // Releases the envelopes' sustain points and starts the fadeout, both in
                // VoiceUpdate.
                ch.key_on = 0;
                // Without a volume envelope an XM note stops at once; an IT note fades out.
                if (ch.instrument && !(ch.instrument->volume_envelope.flags & C_module_envelope::ON) &&
                    m.format != MODULE_FORMAT_IT)
                    ch.volume = 0;
            } else if (p < MODULE_NOTES) {
                ch.note = p;
                // IT files with linear slides fold the samples' relative notes into the note map, so
                // a note without an instrument number needs the map as much as one with it.
                int mapped = ch.instrument ? ch.instrument->note_of_note[p] : p;
                // A tone portamento on the same row still finds the old pitch in output_period;
                // ToneStep then puts that back into period and slides to target_period.
                ch.period = ch.target_period = NotePeriod(ch, mapped);
                // A request that VoiceUpdate carries out in the same tick, unless an effect such
                // as a tone portamento or a note delay withdraws it first.
                ch.trigger = 1;
                ch.sample_offset = 0;
                // Each nibble of waveforms belongs to one wave, vibrato low and tremolo high. The
                // top bit of a nibble lets the wave run on across notes instead of starting at 0.
                if (!(ch.waveforms & 0x80))
                    ch.tremolo_position = 0;
                if (!(ch.waveforms & 0x08))
                    ch.vibrato_position = 0;
            }
        } else if (codes[i].code == MODULE_CODE_INSTRUMENT) {
            // An instrument that does not exist is skipped, and the channel keeps the one it had.
            if (p >= m.instrument_count || p >= uint32_t(m.instruments.Count()))
                continue;
            const C_module_instrument& ins = m.instruments[p];
            ch.instrument = &ins;
            // The sample depends on the note, so in a record with both codes the note has to come
            // first; otherwise the sample would be chosen by the previous note.
            uint8_t s = ins.sample_of_note[ch.note];
            if (s >= m.sample_count || s >= uint32_t(m.samples.Count()))
                continue;
            const C_module_sample& sample = m.Sample(s);
            ch.sample = &sample;
            ch.panning =
                (sample.flags & C_module_sample::FLAG_OWN_PANNING) ? sample.panning : default_panning_[c];
            ch.relative_note = sample.relative_note;
            // Holds a C speed in Hz or a finetune offset by 128, depending on the module's flags;
            // PeriodFor makes the distinction.
            ch.finetune = sample.c_speed;
            ch.volume = sample.volume < 64 ? sample.volume : 64;
            ch.output_volume = ch.volume;
            ch.retrigger_counter = 0;
            ch.tremor_counter = 0;
            // An instrument without a note resets volume, panning and period but sets no trigger,
            // so the voice keeps playing its sample from where it is.
            ch.period = ch.target_period = NotePeriod(ch, ins.note_of_note[ch.note]);
        }
    }
}

void C_module_engine::TickEffects(uint32_t c) {
    C_module_channel& ch = channels[c];
    // Set by effects that write the output values themselves. For the others the end of this
    // method copies the lasting period and volume to the output.
    ch.period_set = ch.volume_set = 0;
    C_packed_code codes[MAX_PACKED_CODES];
    int n = ch.row ? ReadPackedCodes(ch.row, codes) : 0;
    const bool first = tick_ == 0;
    for (int i = 0; i < n; ++i) {
        uint8_t p = codes[i].param;
        uint8_t x = p >> 4, y = p & 15;
        switch (codes[i].code) {
        case MODULE_CODE_ARPEGGIO:
            if (p) {
                int note = ch.instrument ? ch.instrument->note_of_note[ch.note] : ch.note;
                // Cycles through the note, the note + x and the note + y: 0x47 plays +0, +4 and +7
                // semitones. Just the output period changes, so the channel returns to its own
                // pitch when the effect stops.
                uint32_t phase = tick_ % 3;
                note += phase == 1 ? x : phase == 2 ? y : 0;
                ch.output_period = NotePeriod(ch, note);
                ch.period_set = 1;
            }
            break;
        case MODULE_CODE_PORTAMENTO_UP:
        case MODULE_CODE_PORTAMENTO_DOWN:
            if (p)
                ch.portamento_memory = uint16_t(4 * p);
            // Slides skip the first tick, so at speed 6 a parameter of 2 moves the period by 5 x 8
            // = 40 in a row.
            if (!first) {
                int32_t d =
                    codes[i].code == MODULE_CODE_PORTAMENTO_UP ? -ch.portamento_memory : ch.portamento_memory;
                ch.period = Clamp(ch.period + d, MODULE_PERIOD_MIN, MODULE_PERIOD_MAX);
            }
            break;
        case MODULE_CODE_TONE_PORTAMENTO:
        case MODULE_CODE_TONE_PORTAMENTO_IT:
            // The note on this row is a target to slide to and must not restart the sample.
            ch.trigger = 0;
            if (p)
                ch.tone_speed = uint16_t(4 * p);
            ToneStep(ch);
            ch.period_set = 1;
            break;
        case MODULE_CODE_VIBRATO:
            SetWave(ch.vibrato_speed, ch.vibrato_depth, p);
            VibratoStep(ch);
            ch.period_set = 1;
            break;
        case MODULE_CODE_TONE_PORTAMENTO_VOLUME_SLIDE:
            // Here the parameter belongs to the volume slide, so the portamento goes on with the
            // speed it last had.
            ch.trigger = 0;
            ToneStep(ch);
            VolumeSlide(ch, p);
            ch.period_set = 1;
            break;
        case MODULE_CODE_VIBRATO_VOLUME_SLIDE:
            VibratoStep(ch);
            VolumeSlide(ch, p);
            ch.period_set = 1;
            break;
        case MODULE_CODE_TREMOLO:
        case MODULE_CODE_TREMOLO_S3M:
            SetWave(ch.tremolo_speed, ch.tremolo_depth, p);
            TremoloStep(ch);
            ch.volume_set = 1;
            break;
        case MODULE_CODE_SET_PANNING:
            ch.panning = p;
            // Also becomes the channel's default, so that a later instrument whose sample has no
            // panning of its own keeps this position.
            default_panning_[c] = p;
            break;
        case MODULE_CODE_SAMPLE_OFFSET:
            if (p)
                ch.offset_memory = uint16_t(256 * p);
            ch.sample_offset = ch.offset_memory;
            // Limited to the length, where VoiceUpdate no longer starts the sample.
            if (ch.sample && ch.sample_offset > ch.sample->length)
                ch.sample_offset = ch.sample->length;
            break;
        case MODULE_CODE_VOLUME_SLIDE:
            VolumeSlide(ch, p);
            break;
        case MODULE_CODE_POSITION_JUMP:
            if (first && !DelayRunning()) {
                int32_t target = int32_t(p) - 1;
                // A jump back (the song would loop) or past the last order ends the song, or this
                // part of it: a song of its own after an end-of-song marker follows.
                if (target < order_ || p >= module_->order_count) {
                    uint32_t next = uint32_t(order_) + 1;
                    while (next < module_->order_count && !module_->orders[next].restart)
                        ++next;
                    if (next >= module_->order_count) {
                        order_ = int32_t(module_->order_count);
                    } else {
                        jump_order_ = int32_t(next);
                        advance_ = 3;
                        next_row_ = 0;
                    }
                } else {
                    // The order changes at the next row change, so the rest of this row still
                    // counts as the current order's.
                    jump_order_ = p;
                    // A pattern break read after this one keeps jump_order_ and sets next_row_, so
                    // both together land on the given row of the given order.
                    advance_ = 3;
                    next_row_ = 0;
                }
            }
            break;
        case MODULE_CODE_SET_VOLUME:
        case MODULE_CODE_CHANNEL_VOLUME:
            if (first)
                (codes[i].code == MODULE_CODE_SET_VOLUME ? ch.volume : ch.channel_volume) = p < 64 ? p : 64;
            break;
        case MODULE_CODE_PATTERN_BREAK:
            // The loaders write the plain row; one past the next pattern's rows ends it at once.
            if (!DelayRunning()) {
                next_row_ = p;
                advance_ = 3;
            }
            break;
        case MODULE_CODE_EXTENDED:
            Extended(ch, c, p);
            break;
        case MODULE_CODE_SPECIAL: {
            // S3M and IT's S commands that have an extended-command counterpart.
            static constexpr uint8_t EXTENDED_OF[16] = {0, 0, 0, 4, 7, 0, 0, 0, 8, 0, 0, 6, 12, 13, 14, 0};
            // A 0 in the table means no counterpart, and the command is ignored. 0xB3 becomes
            // 0x63, a pattern loop run three times more.
            if (EXTENDED_OF[x])
                Extended(ch, c, uint8_t(EXTENDED_OF[x] << 4 | y));
            break;
        }
        case MODULE_CODE_SPEED_OR_TEMPO:
            if (first && !DelayRunning()) {
                if (p >= 32) {
                    tempo_ = p;
                } else if (p) {
                    speed_ = p;
                    tick_ = 0;
                }
            }
            break;
        case MODULE_CODE_SET_SPEED:
            if (first && !DelayRunning() && p) {
                speed_ = p;
                tick_ = 0;
            }
            break;
        case MODULE_CODE_FINE_VOLUME_SLIDE:
            FineVolumeSlide(ch.volume, ch.volume_slide_memory, p);
            break;
        case MODULE_CODE_FINE_PORTAMENTO_DOWN:
            FinePortamento(ch, p, 1);
            break;
        case MODULE_CODE_FINE_PORTAMENTO_UP:
            FinePortamento(ch, p, -1);
            break;
        case MODULE_CODE_TREMOR: {
            if (p)
                ch.tremor_memory = p;
            // 0x21 sounds for 3 ticks and is silent for 2, each nibble counting one more than its
            // value. The counter runs on from row to row until an instrument resets it.
            uint8_t q = ch.tremor_memory;
            if (!first) {
                uint32_t on = uint32_t(q >> 4) + 1, off = uint32_t(q & 15) + 1;
                ch.tremor_counter = uint8_t(ch.tremor_counter % (on + off));
                ch.output_volume = ch.tremor_counter < on ? ch.volume : 0;
                ++ch.tremor_counter;
            }
            // On the first tick nothing was written above, so this also keeps the volume of the
            // tick before.
            ch.volume_set = 1;
            break;
        }
        case MODULE_CODE_RETRIGGER:
            Retrigger(ch, p);
            break;
        case MODULE_CODE_SET_TEMPO:
            // Below 32 a slide: T0x down, T1x up by x on every tick after the first; T00 repeats.
            if (p >= 32) {
                if (first && !DelayRunning())
                    tempo_ = p;
            } else {
                if (p)
                    tempo_slide_memory_ = p;
                if (!first)
                    tempo_ = SlideTempo(tempo_, tempo_slide_memory_);
            }
            break;
        case MODULE_CODE_CHANNEL_VOLUME_SLIDE:
            FineVolumeSlide(ch.channel_volume, ch.channel_volume_memory, p);
            break;
        case MODULE_CODE_VOLUME_COLUMN:
            VolumeColumn(ch, p, codes[i].param2);
            break;
        case MODULE_CODE_VOLUME_SLIDE_XM:
            if (p)
                ch.volume_slide_memory = p;
            if (!first) {
                // Below 16 the value slides down by itself; otherwise the high nibble slides up
                // and the low one is ignored.
                uint8_t mem = ch.volume_slide_memory;
                ch.volume = Clamp(mem < 16 ? ch.volume - mem : ch.volume + (mem >> 4), 0, 64);
            }
            break;
        case MODULE_CODE_SET_GLOBAL_VOLUME:
            global_volume_ = p < 128 ? p : 128;
            break;
        case MODULE_CODE_GLOBAL_VOLUME_SLIDE:
            if (p)
                global_slide_memory_ = p;
            if (!first) {
                uint8_t mem = global_slide_memory_;
                int32_t g = int32_t(global_volume_);
                global_volume_ = uint32_t(Clamp(mem < 16 ? g - mem : g + (mem >> 4), 0, 64));
            }
            break;
        case MODULE_CODE_PANNING_SLIDE: {
            if (p)
                ch.panning_slide_memory = p;
            uint8_t b = p ? p : ch.panning_slide_memory;
            if (!first) {
                // A slide to the right, from the high nibble, takes precedence; the low nibble
                // moves left when the high one is 0.
                ch.panning += b >> 4;
                if (!(b >> 4))
                    ch.panning -= b & 15;
                ch.panning = Clamp(ch.panning, 0, 255);
            }
            break;
        }
        default:
            break;
        }
    }
    // Values changed by plain slides reach the voice here, and an output altered on the tick
    // before falls back to the lasting one.
    if (!ch.period_set)
        ch.output_period = ch.period;
    if (!ch.volume_set)
        ch.output_volume = ch.volume;
}

void C_module_engine::Extended(C_module_channel& ch, uint32_t c, uint8_t p) {
    uint8_t x = p >> 4, y = p & 15;
    const bool first = tick_ == 0;
    switch (x) {
    case 1:
        if (first)
            ch.period = Clamp(ch.period - 4 * y, MODULE_PERIOD_MIN, MODULE_PERIOD_MAX);
        break;
    case 2:
        if (first)
            ch.period = Clamp(ch.period + 4 * y, MODULE_PERIOD_MIN, MODULE_PERIOD_MAX);
        break;
    case 4:
        ch.waveforms = uint8_t((ch.waveforms & 0xF0) | y);
        break;
    case 6:
        if (!first)
            break;
        if (!y) {
            // Stored as the row before the loop, to match the + 1 below and the initial -1, which
            // stands for a loop from row 0. The loop's start and count are shared by all channels.
            loop_start_row_ = row_ - 1;
            break;
        }
        // With y = 2 the count is 2 on the first pass, 1 on the second and 0 on the third, when
        // playback goes on: the section plays three times in all.
        if (loop_count_)
            --loop_count_;
        else
            loop_count_ = y;
        // The next row change lands on the loop's first row, unless a jump or a break of this row
        // goes elsewhere; the row itself stays as it is until then.
        if (loop_count_ && !advance_) {
            next_row_ = uint32_t(loop_start_row_ + 1);
            advance_ = 2;
        }
        break;
    case 7:
        ch.waveforms = uint8_t((ch.waveforms & 0x0F) | y << 4);
        break;
    case 8:
        ch.panning = 16 * y;
        default_panning_[c] = uint8_t(16 * y);
        break;
    case 9:
        if (y) {
            // Fires when the counter has run out: with y = 3 and a fresh instrument on ticks 0, 3
            // and 6. The Retrigger effect uses the same counter.
            if (ch.retrigger_counter <= 0) {
                ch.trigger = 1;
                ch.retrigger_counter = y;
            }
            --ch.retrigger_counter;
        }
        break;
    case 10:
        if (first)
            ch.volume = Clamp(ch.volume + y, 0, 64);
        break;
    case 11:
        if (first)
            ch.volume = Clamp(ch.volume - y, 0, 64);
        break;
    case 12:
        if (tick_ >= y)
            ch.volume = 0;
        break;
    case 13:
        // Withdraws the trigger that RowTrigger set and gives it back on tick y. A y at or above
        // the speed is not reached, so the note does not start.
        ch.trigger = tick_ == y ? 1 : 0;
        break;
    case 14:
        // The test keeps a row that is already being repeated from asking for its delay again and
        // so lasting forever.
        if (first && !DelayRunning())
            delay_pending_ = uint32_t(y) + 1;
        break;
    default:
        break;
    }
}

void C_module_engine::Retrigger(C_module_channel& ch, uint8_t p) {
    uint8_t x = p >> 4, y = p & 15;
    // A new interval replaces the volume change as well, even with 0. A parameter with just a high
    // nibble changes the volume code and keeps the interval.
    if (y) {
        ch.retrigger_interval = y;
        ch.retrigger_volume_change = x;
    }
    if (x)
        ch.retrigger_volume_change = x;
    if (!ch.retrigger_interval)
        return;
    if (ch.retrigger_counter <= 0) {
        ch.trigger = 1;
        ch.retrigger_counter = ch.retrigger_interval;
        // The start on the row's first tick keeps the volume of the row; later ones change it step
        // by step.
        if (tick_)
            ch.volume = Clamp(RetriggerVolume(ch.volume, ch.retrigger_volume_change), 0, 64);
    }
    --ch.retrigger_counter;
}

void C_module_engine::VolumeColumn(C_module_channel& ch, uint8_t type, uint8_t value) {
    // An entry with type and value both 0 repeats the channel's last volume column command.
    if (!type && !value) {
        type = ch.volume_column_type;
        value = ch.volume_column_value;
    } else {
        ch.volume_column_type = type;
        ch.volume_column_value = value;
    }
    switch (type) {
    case MODULE_VOLUME_SET:
        if (!tick_)
            ch.volume = value < 64 ? value : 64;
        break;
    case MODULE_VOLUME_SLIDE:
        FineVolumeSlide(ch.volume, ch.volume_slide_memory, value);
        break;
    case MODULE_VOLUME_PORTAMENTO_DOWN:
        FinePortamento(ch, value, 1);
        break;
    case MODULE_VOLUME_PORTAMENTO_UP:
        FinePortamento(ch, value, -1);
        break;
    case MODULE_VOLUME_VIBRATO:
        // Only the parameters: the output period holds for this tick.
        SetWave(ch.vibrato_speed, ch.vibrato_depth, value);
        ch.period_set = 1;
        break;
    default:
        break;
    }
}

void C_module_engine::ToneStep(C_module_channel& ch) {
    // Works from the output period, the pitch heard last, because RowTrigger may already have put
    // the new note into period. From 1712 to 1524 at a tone speed of 64 it goes through 1648 and
    // 1584 and then stops exactly at 1524.
    if (tick_) {
        int32_t d = ch.target_period - ch.output_period;
        if (d > 0)
            ch.output_period = ch.tone_speed >= d ? ch.target_period : ch.output_period + ch.tone_speed;
        else if (d < 0)
            ch.output_period = ch.tone_speed >= -d ? ch.target_period : ch.output_period - ch.tone_speed;
    }
    // Makes the slid pitch the lasting one. On the first tick, where nothing moves, it replaces
    // the new note's period with the old pitch.
    ch.period = ch.output_period;
}

void C_module_engine::VibratoStep(C_module_channel& ch) {
    int8_t pos = ch.vibrato_position;
    // The factor 4 brings the swing to the engine's period unit. Depth 4 at the peak of 255 gives
    // 1020 / 128 = 7, so 28. The lasting period stays untouched, so the wave does not drift.
    int32_t delta = (ch.vibrato_depth * Wave(pos, ch.waveforms) / 128) * 4;
    ch.output_period = pos >= 0 ? ch.period + delta : ch.period - delta;
    if (tick_)
        ch.vibrato_position = int8_t(uint8_t(pos + ch.vibrato_speed));
}

void C_module_engine::TremoloStep(C_module_channel& ch) {
    int8_t pos = ch.tremolo_position;
    // The tremolo's waveform is the high nibble. Depth 4 at the peak gives 1020 / 64 = 15 volume
    // steps, added to the output volume alone.
    int32_t delta = ch.tremolo_depth * Wave(pos, uint8_t(ch.waveforms >> 4)) / 64;
    ch.output_volume = pos >= 0 ? Clamp(ch.volume + delta, 0, 64) : Clamp(ch.volume - delta, 0, 64);
    if (tick_)
        ch.tremolo_position = int8_t(uint8_t(pos + ch.tremolo_speed));
}

void C_module_engine::VolumeSlide(C_module_channel& ch, uint8_t p) {
    if (tick_)
        ch.volume = Clamp(ch.volume + (p >> 4) - (p & 15), 0, 64);
}

// x0 slides up and 0y down on every tick after the first; Fy and xF are fine slides on the first.
void C_module_engine::FineVolumeSlide(int32_t& volume, uint8_t& memory, uint8_t p) {
    if (p)
        memory = p;
    // The order of the tests settles the double meanings: 0xF0 is a slide up by 15 and 0x0F one
    // down by 15, not fine slides by 0, and 0xFF is a fine slide down by 15.
    uint8_t x = memory >> 4, y = memory & 15;
    int32_t v = volume;
    if (!x)
        v -= tick_ ? y : 0;
    else if (!y)
        v += tick_ ? x : 0;
    else if (x == 15 && !tick_)
        v -= y;
    else if (y == 15 && !tick_)
        v += x;
    volume = Clamp(v, 0, 64);
}

void C_module_engine::FinePortamento(C_module_channel& ch, uint8_t p, int32_t sign) {
    if (p)
        ch.portamento_memory = p;
    else
        p = uint8_t(ch.portamento_memory);
    uint8_t x = p >> 4, y = p & 15;
    int32_t d = 0;
    // 0xFy moves by 4 x y and 0xEy by y, both once on the first tick; other values move by 4 x p
    // on each later tick. So 0xF2 gives 8 and 0xE2 gives 2. A sign of 1 raises the period and so
    // lowers the pitch.
    if (x == 15)
        d = tick_ ? 0 : 4 * y;
    else if (x == 14)
        d = tick_ ? 0 : y;
    else
        d = tick_ ? 4 * p : 0;
    ch.period = Clamp(ch.period + sign * d, MODULE_PERIOD_MIN, MODULE_PERIOD_MAX);
}

// Needs a channel with both an instrument and a sample; AdvanceTick checks this before the call.
void C_module_engine::VoiceUpdate(uint32_t c) {
    C_module_channel& ch = channels[c];
    C_module_voice& voice = voices[c];
    const C_module_sample& sample = *ch.sample;
    // Arpeggio and vibrato can carry the output period out of range, and it is a divisor further
    // down.
    ch.output_period = Clamp(ch.output_period, MODULE_PERIOD_MIN, MODULE_PERIOD_MAX);
    if (ch.trigger) {
        // An offset at or past the end does not start the note: the voice plays on.
        if (ch.sample_offset < sample.length) {
            voice.sample = &sample;
            voice.position = uint64_t(ch.sample_offset) << MODULE_POSITION_SHIFT;
            voice.backward = 0;
        }
        // Fade, key and envelopes start afresh even when the offset kept the sample from
        // restarting.
        ch.fade = MODULE_FADE_FULL;
        ch.trigger = 0;
        ch.key_on = 1;
        ch.volume_envelope.Start(ch.instrument->volume_envelope);
        ch.panning_envelope.Start(ch.instrument->panning_envelope);
    }
    // Both envelopes advance on every tick, whether or not a note was triggered.
    uint32_t ve = uint32_t(EnvelopeStep(ch.volume_envelope, 256, ch.key_on != 0));
    int32_t pe = EnvelopeStep(ch.panning_envelope, 128, ch.key_on != 0);

    // Note volume x fade x envelope (unity 2^15), then the sample's, instrument's and channel's
    // volumes (unity 64 x 128 x 64 = 2^19) and the global volume (unity 64, or 128 in S3M and IT).
    uint64_t level = (uint64_t(Clamp(ch.output_volume, 0, 64)) * ch.fade * ve + 8192) >> 14;
    level *= uint64_t(sample.global_volume < 64 ? sample.global_volume : 64) * ch.instrument->global_volume *
             uint32_t(Clamp(ch.channel_volume, 0, 64));
    // At full level 2^34 x 64 >> 34 leaves 64, the loudest value with all factors at unity. The
    // extra bit for S3M and IT makes up for their global volume of 128.
    uint32_t shift = 15 + 19 + (module_->format == MODULE_FORMAT_S3M || module_->format == MODULE_FORMAT_IT);
    uint64_t volume = (level * global_volume_ + (uint64_t(1) << (shift - 1))) >> shift;
    voice.volume = uint8_t(volume < 255 ? volume : 255);

    int32_t pan = ch.panning;
    if (sample.flags & C_module_sample::FLAG_OWN_PANNING) {
        // The envelope's swing shrinks towards the sides: at panning 64 the room is 64, so
        // envelope values of 0 and 256 reach 0 and 128.
        int32_t room = 128 - (pan < 128 ? 128 - pan : pan - 128);
        // Full right in the envelope would reach 256 and wrap to the left.
        pan = Clamp(pan + (pe - 128) * room / 128, 0, 255);
    }
    voice.panning = uint8_t(Clamp(pan, 0, 255));

    uint32_t frequency = (module_->flags & C_module::FLAG_LINEAR)
                             ? LinearFrequency(ch.output_period)
                             : PeriodClock(*module_) / uint32_t(ch.output_period);
    // The sample frames to move per output frame, in fixed point with MODULE_POSITION_SHIFT
    // fraction bits. The shift is done in 64 bits, and an output rate of 0 stops the voice.
    voice.step = output_rate_ ? uint32_t((uint64_t(frequency) << MODULE_POSITION_SHIFT) / output_rate_) : 0;

    // Comes after the volume was computed, so the tick of the key off still sounds at the fade it
    // had. The comparison stops at 0 where an unsigned subtraction would wrap, and a fadeout of 0
    // holds the level.
    if (!ch.key_on) {
        uint32_t fadeout = ch.instrument->fadeout;
        ch.fade = ch.fade > fadeout ? ch.fade - fadeout : 0;
    }
}
