// The unit's control table, the fixed vocabularies and the MIDI encoding of every event.

#include "engine/EngineTestSupport.h"

#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace
{

struct ControlRow
{
    int index;
    const char* name;
    const char* shortName;
    const char* label;
    int kind;
    int number;
    int powerUp;
};

const ControlRow kTable[] = {
    {0, "F1 Cutoff", "f1 cutoff", "pitch bend", tvq::kPitchBend, 0, 32},
    {1, "F1 Resonance", "f1 reso", "pressure", tvq::kPressure, 0, 0},
    {2, "F2 Cutoff", "f2 cutoff", "cc 01", tvq::kControlChange, 1, 0},
    {3, "F2 Resonance", "f2 reso", "cc 02", tvq::kControlChange, 2, 0},
    {4, "FM Depth", "fm depth", "cc 04", tvq::kControlChange, 4, 0},
    {5, "AM / Ring", "am / ring", "cc 11", tvq::kControlChange, 11, 0},
    {6, "VCA Bias", "vca bias", "cc 07", tvq::kControlChange, 7, 127},
    {7, "ADSR Attack", "adsr atk", "cc 05", tvq::kControlChange, 5, 63},
    {8, "ADSR Decay", "adsr dec", "cc 16", tvq::kControlChange, 16, 63},
    {9, "ADSR Release", "adsr rel", "cc 17", tvq::kControlChange, 17, 63},
    {10, "AR Attack", "ar atk", "cc 18", tvq::kControlChange, 18, 63},
    {11, "AR Release", "ar rel", "cc 19", tvq::kControlChange, 19, 63},
};

std::vector<std::string> names(const char* const* list)
{
    std::vector<std::string> result;
    for (int i = 0; i < tvq::nameCount(list); ++i)
        result.emplace_back(list[i]);
    return result;
}

TEST(ControlTable, EveryRowMatchesTheUnit)
{
    for (const auto& row : kTable)
    {
        SCOPED_TRACE(row.index);
        const tvq::Control& c = tvq::control(row.index);
        EXPECT_STREQ(c.name, row.name);
        EXPECT_STREQ(c.shortName, row.shortName);
        EXPECT_STREQ(c.label, row.label);
        EXPECT_EQ(c.kind, row.kind);
        EXPECT_EQ(c.number, row.number);
        EXPECT_EQ(c.powerUp, row.powerUp);
    }
}

TEST(ControlTable, IndicesOutsideTheTableClampToItsEnds)
{
    EXPECT_EQ(&tvq::control(-1), &tvq::control(0));
    EXPECT_EQ(&tvq::control(std::numeric_limits<int>::min()), &tvq::control(0));
    EXPECT_EQ(&tvq::control(12), &tvq::control(11));
    EXPECT_EQ(&tvq::control(std::numeric_limits<int>::max()), &tvq::control(11));
    EXPECT_STREQ(tvq::control(-1).name, "F1 Cutoff");
    EXPECT_STREQ(tvq::control(12).name, "AR Release");
}

TEST(Vocabulary, NameArraysAreInValueOrderAndNullTerminated)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(names(tvq::dirNames()), (V{"Forward", "Backward", "Bounce", "Random"}));
    EXPECT_EQ(names(tvq::rateNames()), (V{"1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4"}));
    EXPECT_EQ(names(tvq::audioTrigNames()), (V{"Free", "Block ADSR", "Block AR", "Block both"}));
    EXPECT_EQ(names(tvq::padNames()), (V{"off", "on", "fast", "cut"}));
    EXPECT_EQ(tvq::dirNames()[4], nullptr);
    EXPECT_EQ(tvq::rateNames()[tvq::kRates], nullptr);
    EXPECT_EQ(tvq::kSteps, 64);
}

TEST(Vocabulary, RateBeatsFollowTheTableAndClamp)
{
    const double expected[] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0};
    for (int rate = 0; rate < tvq::kRates; ++rate)
        EXPECT_DOUBLE_EQ(tvq::rateBeats(rate), expected[rate]) << "rate " << rate;
    EXPECT_DOUBLE_EQ(tvq::rateBeats(9), 1.0);
    EXPECT_DOUBLE_EQ(tvq::rateBeats(-2), 0.125);
    EXPECT_DOUBLE_EQ(tvq::rateBeats(std::numeric_limits<int>::min()), 0.125);
}

TEST(Vocabulary, LengthChoicesGiveSixteenThirtyTwoOrSixtyFourSteps)
{
    EXPECT_EQ(tvq::lengthSteps(0), 16);
    EXPECT_EQ(tvq::lengthSteps(1), 32);
    EXPECT_EQ(tvq::lengthSteps(2), 64);
    EXPECT_EQ(tvq::lengthSteps(-1), 16);
    EXPECT_EQ(tvq::lengthSteps(7), 64);
}

// --- Encoding ----------------------------------------------------------------------------------

struct ValueCase
{
    const char* what;
    int control;
    double x;
    int channel;
    std::array<int, 3> bytes;
    int size;
};

class ControlValueEncoding : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ControlValueEncoding, GivesTheUnitsBytes)
{
    const ValueCase& c = GetParam();
    const tvq::Out o = tvq::controlValue(c.control, c.x, c.channel, 17.5);
    EXPECT_EQ(o.data[0], c.bytes[0]);
    EXPECT_EQ(o.data[1], c.bytes[1]);
    EXPECT_EQ(o.data[2], c.bytes[2]);
    EXPECT_EQ(o.size, c.size);
    EXPECT_DOUBLE_EQ(o.time, 17.5);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlValueEncoding,
    ::testing::Values(
        // Pitch bend: 14 bits, integers land on multiples of 128 (low byte 0).
        ValueCase{"bend centre", 0, 64.0, 1, {0xE0, 0x00, 0x40}, 3},
        ValueCase{"bend top", 0, 127.0, 1, {0xE0, 0x00, 0x7F}, 3},
        ValueCase{"bend bottom", 0, 0.0, 1, {0xE0, 0x00, 0x00}, 3},
        ValueCase{"bend glide point uses the low bits", 0, 64.5, 1, {0xE0, 0x40, 0x40}, 3},
        ValueCase{"bend fraction rounds half away", 0, 0.00390625, 1, {0xE0, 0x01, 0x00}, 3},
        ValueCase{"bend above 127 is 127", 0, 300.0, 1, {0xE0, 0x00, 0x7F}, 3},
        ValueCase{"bend below 0 is 0", 0, -4.0, 1, {0xE0, 0x00, 0x00}, 3},
        // Channel pressure: two bytes.
        ValueCase{"pressure", 1, 64.0, 1, {0xD0, 64, 0}, 2},
        ValueCase{"pressure rounds half away", 1, 10.5, 1, {0xD0, 11, 0}, 2},
        ValueCase{"pressure on channel 16", 1, 5.0, 16, {0xDF, 5, 0}, 2},
        // Control changes carry the controller number.
        ValueCase{"cc 1", 2, 100.0, 1, {0xB0, 1, 100}, 3}, ValueCase{"cc 19", 11, 3.0, 3, {0xB2, 19, 3}, 3},
        ValueCase{"cc above 127", 6, 1000.0, 1, {0xB0, 7, 127}, 3},
        ValueCase{"cc NaN is 0", 4, std::numeric_limits<double>::quiet_NaN(), 1, {0xB0, 4, 0}, 3},
        // Channels clamp into 1 to 16, control indices into the table.
        ValueCase{"channel 0 is channel 1", 2, 1.0, 0, {0xB0, 1, 1}, 3},
        ValueCase{"channel 20 is channel 16", 2, 1.0, 20, {0xBF, 1, 1}, 3},
        ValueCase{"control -3 is F1 Cutoff", -3, 64.0, 1, {0xE0, 0x00, 0x40}, 3},
        ValueCase{"control 40 is AR Release", 40, 2.0, 1, {0xB0, 19, 2}, 3}),
    [](const ::testing::TestParamInfo<ValueCase>& p)
    {
        std::string name;
        for (const char* c = p.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(Encoding, ControlCodeIsTheResolutionOfTheControl)
{
    EXPECT_EQ(tvq::controlCode(0, 64.0), 8192);
    EXPECT_EQ(tvq::controlCode(0, 127.0), 16256);
    EXPECT_EQ(tvq::controlCode(0, 1000.0), 16256); // 16383 is never reached
    EXPECT_EQ(tvq::controlCode(1, 64.4), 64);
    EXPECT_EQ(tvq::controlCode(2, -1.0), 0);
}

TEST(Encoding, ControlOfReadsTheControlBackFromTheBytes)
{
    for (int i = 0; i < tvq::kControls; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(tvq::controlOf(tvq::controlValue(i, 99.0, 5), 5), i);
        EXPECT_EQ(tvq::controlOf(tvq::controlValue(i, 99.0, 5), 6), -1) << "another channel";
    }
    EXPECT_EQ(tvq::controlOf(tvq::controlValue(0, 64.0, 0), 1), 0) << "channels clamp alike";
    tvq::Out unknown = tvq::controlValue(2, 10.0, 16);
    unknown.data[1] = 3; // a controller the unit does not have
    EXPECT_EQ(tvq::controlOf(unknown, 16), -1);
    EXPECT_EQ(tvq::controlOf(tvq::noteOn(72, 16), 16), -1);
    EXPECT_EQ(tvq::controlOf(tvq::noteOff(72, 16), 16), -1);
    EXPECT_EQ(tvq::controlOf(tvq::channelMove(), 16), -1);
    EXPECT_EQ(tvq::controlOf(tvq::Out{}, 1), -1);
}

TEST(Encoding, NotesUseFullVelocityAndClampTheirNumber)
{
    const tvq::Out a = tvq::noteOn(78, 16);
    EXPECT_EQ(a.data[0], 0x9F);
    EXPECT_EQ(a.data[1], 78);
    EXPECT_EQ(a.data[2], 127);
    EXPECT_EQ(a.size, 3);

    const tvq::Out b = tvq::noteOff(78, 1);
    EXPECT_EQ(b.data[0], 0x80);
    EXPECT_EQ(b.data[1], 78);
    EXPECT_EQ(b.data[2], 0);
    EXPECT_EQ(b.size, 3);

    EXPECT_EQ(tvq::noteOn(200, 1).data[1], 127);
    EXPECT_EQ(tvq::noteOff(-5, 1).data[1], 0);
    EXPECT_EQ(tvq::noteOn(60, 0).data[0], 0x90);
    EXPECT_EQ(tvq::noteOff(60, 20).data[0], 0x8F);
}

TEST(Encoding, ChannelMoveIsProgramChangeZeroOnSixteen)
{
    const tvq::Out o = tvq::channelMove();
    EXPECT_EQ(o.data[0], 0xCF);
    EXPECT_EQ(o.data[1], 0);
    EXPECT_EQ(o.size, 2);
}

TEST(Encoding, PadNotesByStateAndEnvelope)
{
    struct Case
    {
        int pad, fires;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {0, 0, {}},     {0, 2, {}},  {1, 0, {6}},  {1, 1, {10}},    {1, 2, {8}}, {2, 0, {5}}, {2, 1, {9}},
        {2, 2, {5, 9}}, {3, 0, {7}}, {3, 1, {11}}, {3, 2, {7, 11}}, {9, 0, {7}}, // pad states clamp
        {1, 7, {8}}, // so does the envelope choice
        {-1, 0, {}},
    };
    for (const auto& c : cases)
    {
        int offsets[2] = {-1, -1};
        const int n = tvq::padNotes(c.pad, c.fires, offsets);
        EXPECT_EQ(std::vector<int>(offsets, offsets + n), c.offsets)
            << "pad " << c.pad << " fires " << c.fires;
    }
}

TEST(Encoding, AudioTriggerModeNotes)
{
    const int expected[4][2] = {{0, 2}, {1, 2}, {0, 3}, {1, 3}};
    for (int mode = 0; mode < 4; ++mode)
    {
        int adsr = -1;
        int ar = -1;
        tvq::audioTrigNotes(mode, adsr, ar);
        EXPECT_EQ(adsr, expected[mode][0]) << "mode " << mode;
        EXPECT_EQ(ar, expected[mode][1]) << "mode " << mode;
    }
}

} // namespace
