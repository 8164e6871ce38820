// The unit's control table, the fixed vocabularies and the MIDI encoding of every event.

#include "engine/EngineTestSupport.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

// Copies the names ahead of the closing null into a vector, so a whole vocabulary can be compared
// in one assertion and a failure prints each entry. An entry added, dropped or moved changes the
// result.
std::vector<std::string> names(const char* const* list)
{
    std::vector<std::string> result;
    for (int i = 0; i < tvq::nameCount(list); ++i)
        result.emplace_back(list[i]);
    return result;
}

// Takes just the first `size` bytes, so a channel pressure message gives two entries and a control
// change three. Widening to int lets the expected bytes be plain literals and makes a failure
// print numbers instead of characters.
std::vector<int> bytesOf(const tvq::Out& o)
{
    return std::vector<int>(o.data, o.data + o.size);
}

/** What the unit receives for each control, by the name a lane's target menu shows and the index
    a saved project stores for it: value 100 on channel 3. */
struct WireRow
{
    int savedIndex;
    const char* name;
    std::vector<int> bytes;
};

// The low nibble of each status byte is the channel minus one, hence 2 for channel 3. Pitch bend
// sends its low seven bits first: 100 becomes 100 * 128 = 12800, so the low byte is 0x00 and the
// high byte 100. Saved projects store the index, so reordering the table would point their lanes
// at other controls.
const WireRow kWire[] = {
    {0, "F1 Cutoff", {0xE2, 0x00, 100}}, // pitch bend, 14 bits
    {1, "F1 Resonance", {0xD2, 100}},    // channel pressure
    {2, "F2 Cutoff", {0xB2, 1, 100}},    {3, "F2 Resonance", {0xB2, 2, 100}},
    {4, "FM Depth", {0xB2, 4, 100}},     {5, "AM / Ring", {0xB2, 11, 100}},
    {6, "VCA Bias", {0xB2, 7, 100}},     {7, "ADSR Attack", {0xB2, 5, 100}},
    {8, "ADSR Decay", {0xB2, 16, 100}},  {9, "ADSR Release", {0xB2, 17, 100}},
    {10, "AR Attack", {0xB2, 18, 100}},  {11, "AR Release", {0xB2, 19, 100}},
};

TEST(ControlTable, EachControlReachesTheUnitInItsOwnMessage)
{
    // The loop visits only the rows listed here, so a control added without a row has to fail at
    // this point or it would go unchecked.
    ASSERT_EQ(std::size(kWire), static_cast<size_t>(tvq::kControls));
    for (const auto& row : kWire)
    {
        SCOPED_TRACE(row.name);
        const tvq::Control& c = tvq::control(row.savedIndex);
        EXPECT_STREQ(c.name, row.name);
        EXPECT_EQ(bytesOf(tvq::controlValue(row.savedIndex, 100.0, 3)), row.bytes);
        EXPECT_EQ(tvq::controlOf(tvq::controlValue(row.savedIndex, 100.0, 3), 3), row.savedIndex)
            << "read back from its bytes";
    }
}

/** The name of the message a control travels in, as the editor shows it, read from the bytes. */
std::string messageName(const tvq::Out& o)
{
    // The mask drops the channel nibble, so the name does not depend on the channel the message
    // was built for.
    switch (o.data[0] & 0xF0)
    {
    case 0xE0:
        return "pitch bend";
    case 0xD0:
        return "pressure";
    case 0xB0:
    {
        // Eight bytes hold "cc ", up to three digits and the terminator. Controller 1 is padded to
        // "cc 01".
        char text[8];
        std::snprintf(text, sizeof text, "cc %02d", o.data[1]);
        return text;
    }
    default:
        return "?";
    }
}

TEST(ControlTable, NamesShownAreDistinctAndTheMessageNameIsTheOneOnTheWire)
{
    std::set<std::string> fullNames, shortNames, messages;
    for (int i = 0; i < tvq::kControls; ++i)
    {
        const tvq::Control& c = tvq::control(i);
        SCOPED_TRACE(c.name);
        const std::string shortName = c.shortName;
        const std::string name = c.name;
        // The label is compared with a name derived from the encoded bytes, so the text in the
        // editor cannot drift from what is sent. The value 1.0 and channel 1 are arbitrary:
        // `messageName` reads neither.
        EXPECT_EQ(c.label, messageName(tvq::controlValue(i, 1.0, 1)));
        // The short name is the lower-case name shortened: the same first word.
        std::string lowerName;
        // The cast matters because `tolower` and `isupper` are undefined for negative values,
        // which a plain char can hold.
        for (const char ch : name)
            lowerName += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // "F1 Cutoff" must therefore have a short name starting with "f1". For a name without a
        // space, `find` returns npos and `substr` takes the whole text.
        EXPECT_EQ(shortName.substr(0, shortName.find(' ')), lowerName.substr(0, lowerName.find(' ')));
        EXPECT_LE(shortName.size(), name.size());
        for (const char ch : shortName)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(ch))) << shortName;
        // `insert` reports false in `second` when the text is already in the set, so the later of
        // two equal names fails under its own trace.
        EXPECT_TRUE(fullNames.insert(name).second);
        EXPECT_TRUE(shortNames.insert(shortName).second);
        EXPECT_TRUE(messages.insert(c.label).second) << "two controls in one message";
        EXPECT_GE(c.powerUp, 0);
        EXPECT_LE(c.powerUp, 127);
    }
}

TEST(ControlTable, IndicesOutsideTheTableClampToItsEnds)
{
    // Comparing addresses shows that the clamped index yields the very same table entry, not
    // merely one with equal contents. The literals 11 and 12 below are tied to a table of twelve
    // and must move if it grows.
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
    EXPECT_EQ(names(tvq::conditionNames()), (V{"Every pass", "1 of 2", "2 of 2", "1 of 4", "2 of 4", "3 of 4",
                                               "4 of 4", "Not first", "First only"}));
    // Ties the name list to the enum: a condition added to one but not the other breaks this
    // equality. The groove tests also index this array by the condition's choice number.
    EXPECT_EQ(tvq::nameCount(tvq::conditionNames()),
              tvq::choiceOf(tvq::LastChoice<tvq::Condition>::value) + 1);
    EXPECT_EQ(tvq::dirNames()[4], nullptr);
    EXPECT_EQ(tvq::rateNames()[tvq::kRates], nullptr);
    EXPECT_EQ(tvq::kSteps, 64);
}

TEST(Vocabulary, RateBeatsFollowTheTableAndClamp)
{
    // Beats are quarter notes, in the order of the rate names. A triplet lasts two thirds of its
    // plain rate: 1/16T is 0.25 * 2 / 3 = 1/6. The loop runs to `kRates`, so this array needs an
    // entry for each rate.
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
    // Also becomes the test's name further down, so it must stay unique once its punctuation and
    // spaces have turned into underscores.
    const char* what;
    int control;
    double x;
    int channel;
    // Three bytes are compared even when `size` is 2, so a pressure case also requires the unused
    // third byte to be 0.
    std::array<int, 3> bytes;
    int size;
};

class ControlValueEncoding : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ControlValueEncoding, GivesTheUnitsBytes)
{
    const ValueCase& c = GetParam();
    // The fractional time 17.5 checks that the sample position comes through without being rounded
    // to a whole sample.
    const tvq::Out o = tvq::controlValue(c.control, c.x, c.channel, 17.5);
    EXPECT_EQ(o.data[0], c.bytes[0]);
    EXPECT_EQ(o.data[1], c.bytes[1]);
    EXPECT_EQ(o.data[2], c.bytes[2]);
    EXPECT_EQ(o.size, c.size);
    EXPECT_DOUBLE_EQ(o.time, 17.5);
}

// Bend codes are the value times 128, split into seven-bit halves. 64.5 gives 8256 = 64 * 128 +
// 64, so both data bytes are 0x40. 0.00390625 is 1/256 and gives 0.5, which rounds up to code 1.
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
        // Control indices clamp into the table.
        ValueCase{"control -3 is F1 Cutoff", -3, 64.0, 1, {0xE0, 0x00, 0x40}, 3},
        ValueCase{"control 40 is AR Release", 40, 2.0, 1, {0xB0, 19, 2}, 3}),
    [](const ::testing::TestParamInfo<ValueCase>& p)
    {
        // GoogleTest accepts only letters, digits and underscores in these names: "cc 1" becomes
        // "cc_1".
        std::string name;
        for (const char* c = p.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(Encoding, ControlCodeIsTheResolutionOfTheControl)
{
    // 64 * 128 = 8192 and 127 * 128 = 16256 for the 14-bit control; the others round to a whole
    // number from 0 to 127.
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
        // The same bytes read for channel 6 must give -1, as a message counts only on the channel
        // asked about.
        EXPECT_EQ(tvq::controlOf(tvq::controlValue(i, 99.0, 5), 6), -1) << "another channel";
    }
    tvq::Out unknown = tvq::controlValue(2, 10.0, 16);
    // Only the controller number changes; status and channel still fit, so the number alone must
    // cause the rejection.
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
    // Note-on status 0x90 plus channel 16 minus one gives 0x9F.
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
}

TEST(Encoding, EveryMessageClampsItsChannelIntoOneToSixteen)
{
    struct Maker
    {
        const char* what;
        std::function<tvq::Out(int channel)> make;
        // The status byte for channel 1, to which the test adds the channel offset.
        int status;
    };
    const Maker makers[] = {
        {"pitch bend", [](int ch) { return tvq::controlValue(0, 64.0, ch); }, 0xE0},
        {"pressure", [](int ch) { return tvq::controlValue(1, 64.0, ch); }, 0xD0},
        {"control change", [](int ch) { return tvq::controlValue(2, 64.0, ch); }, 0xB0},
        {"note-on", [](int ch) { return tvq::noteOn(60, ch); }, 0x90},
        {"note-off", [](int ch) { return tvq::noteOff(60, ch); }, 0x80},
    };
    // Each pair is the channel asked for and the one that must be used. The integer extremes would
    // expose a channel offset computed before clamping.
    const int channels[][2] = {
        {std::numeric_limits<int>::min(), 1}, {-1, 1}, {0, 1}, {1, 1}, {9, 9}, {16, 16}, {17, 16}, {20, 16},
        {std::numeric_limits<int>::max(), 16}};
    for (const auto& m : makers)
        for (const auto& [asked, used] : channels)
        {
            SCOPED_TRACE(std::string(m.what) + " on channel " + std::to_string(asked));
            const tvq::Out o = m.make(asked);
            EXPECT_EQ(o.data[0], m.status + used - 1);
            // Reading back must clamp the channel as writing does: a message made for channel 20
            // goes out on 16 and is recognised when asked for either. Notes are left out because
            // they carry no control.
            if (m.status != 0x90 && m.status != 0x80)
                EXPECT_EQ(tvq::controlOf(o, asked), tvq::controlOf(o, used)) << "read back alike";
        }
}

TEST(Encoding, ChannelMoveIsProgramChangeZeroOnSixteen)
{
    const tvq::Out o = tvq::channelMove();
    // Program change is status 0xC0, and channel 16 adds 15. The message has a single data byte,
    // hence the size of 2.
    EXPECT_EQ(o.data[0], 0xCF);
    EXPECT_EQ(o.data[1], 0);
    EXPECT_EQ(o.size, 2);
}

} // namespace
