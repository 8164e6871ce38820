/*
 * Checks that a processor's state, a small binary header around XML text, comes back whole from a
 * save and load, that missing or odd entries land on fixed values, and that a damaged blob changes
 * nothing. Tests shape an instance, take its bytes with save, load them into another instance from
 * make() or into the same one, and compare getters or a second save. wrap and envelope build blobs
 * that no instance saved. Time comes from StillClock, which moves only by hand, so due times can
 * be compared exactly. Where a load must set or leave a value, the test first plants a different
 * or telltale one.
 */
#include "StateBlobs.h"
#include "helpers/ScriptedPlayHead.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
using stateblobs::Bytes;
using stateblobs::load;
using stateblobs::save;

/** A blob around any XML text, wrapped as a saved state is. */
Bytes wrap(const juce::String& xmlText)
{
    // Text that does not parse gives an empty blob, and an empty blob changes nothing when loaded,
    // so a typing slip in a test's XML shows up as a load without effect.
    const auto xml = juce::parseXML(xmlText);
    if (xml == nullptr) return {};
    juce::MemoryBlock block;
    // The text is written anew from the parsed tree, so the spacing between attributes in xmlText
    // need not reach the blob.
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    const auto* data = static_cast<const char*>(block.getData());
    return {data, data + block.getSize()};
}

/** The envelope by hand: magic, a stored length of our choosing, then the bytes. */
Bytes envelope(juce::uint32 magic, juce::uint32 storedLength, const std::string& text)
{
    Bytes blob;
    blob.reserve(8 + text.size());
    // Both words go in low byte first, whatever the machine's own order: a stored length of 40
    // becomes the bytes 40, 0, 0, 0.
    for (const auto word : {magic, storedLength})
        for (int i = 0; i < 4; ++i)
            blob.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
    // The text goes in as it is, with no closing zero. A caller that wants one appends it to text,
    // and storedLength is never checked against what follows, which is what lets a test make the
    // two disagree.
    for (const char c : text)
        blob.push_back(c);
    return blob;
}

// Written low byte first this gives 0x56, 0x43, 0x32, 0x21, the "VC2!" that the envelope test
// finds at the start of a real save.
constexpr juce::uint32 kMagic = 0x21324356;

std::vector<int> parameterValues(TalvaneSeqProcessor& proc)
{
    // Values stand in the order of getParameters(), so the lists of two instances can be compared
    // place by place. Each parameter must be a RangedAudioParameter, as the cast is dereferenced
    // unchecked.
    std::vector<int> values;
    for (auto* p : proc.getParameters())
        values.push_back(currentValue(*dynamic_cast<juce::RangedAudioParameter*>(p)));
    return values;
}

/** Moves every parameter off its default, each to a different legal value. */
void scatterParameters(TalvaneSeqProcessor& proc)
{
    int i = 0;
    for (auto* p : proc.getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*>(p);
        const auto& range = ranged.getNormalisableRange();
        const int lo = juce::roundToInt(range.start), hi = juce::roundToInt(range.end);
        const int now = currentValue(ranged);
        // The remainder keeps v within lo to hi. For the third parameter (i = 2) with a range of 0
        // to 3, (2 * 7 + 3) % 4 = 1, so v is 1.
        int v = lo + (i * 7 + 3) % (hi - lo + 1);
        // If the pattern hits the value already held, take the next one up, or lo from the top.
        // The result thus depends on the present values, and a second call on the same instance
        // does not give the same set again.
        if (v == now) v = now == hi ? lo : now + 1;
        setAsGesture(ranged, v);
        ++i;
    }
}

void setInstanceSettings(TalvaneSeqProcessor& proc)
{
    // These values differ from what a state without attributes gives (row 0, channel 16, C4 72,
    // LFO choice 0, return to base on, offset 0, width before fit 0), so a setting lost on the way
    // shows. -12.75 is exact in binary and can be compared with ==.
    proc.settings().selectRow(3);
    proc.settings().setChannel(5);
    proc.settings().setC4(60);
    proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
    proc.settings().setReturnToBase(false);
    proc.settings().setOffsetMs(-12.75f);
    proc.settings().setEditorWidth(1234);
    proc.settings().exchangeWidthBeforeFit(987);
}

/** Counts the host notifications of parameter changes. */
struct ChangeCounter : juce::AudioProcessorListener
{
    // The processor holds listeners as bare pointers. A counter local to a test has to be removed
    // again before it goes out of scope, because the processor belongs to the fixture and lives
    // longer.
    int changes = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

/** A clock that moves only when the test moves it. */
struct StillClock
{
    // Returns a reference so that a test can advance the time with +=. The value is shared by
    // every instance and is not reset between tests, so expectations are written relative to now()
    // and not to the starting number.
    static double& now()
    {
        static double ms = 100000.0;
        return ms;
    }
    // The plain function whose address TestSetup takes as its clock.
    static double read() { return now(); }
};

/** Processors on a still clock with "Talvane Out" and "Talvane In" plugged in; their senders do
    not run, so what the audio thread posts stays in the ring. */
struct StateLoad : ::testing::Test
{
    // Owns every instance of a test until the fixture goes. Holding pointers keeps the processors
    // in place when the vector grows, so proc and the references from make() stay valid after
    // further calls.
    std::vector<std::unique_ptr<TestProcessor>> made;
    TestProcessor* proc = nullptr;

    TestProcessor& make()
    {
        TestSetup setup;
        setup.clock = &StillClock::read;
        setup.runSender = false;
        setup.plugIn = [](VirtualMidiDevices& devices)
        {
            devices.plugOutput("Talvane Out");
            devices.plugInput("Talvane In");
        };
        made.push_back(std::make_unique<TestProcessor>(std::move(setup)));
        return *made.back();
    }

    void SetUp() override { proc = &make(); }
};

/** From here on, any attempt to open the ports fails, so an open port that stays open was
    left alone. */
void refuseReopening(TestProcessor& p)
{
    // Call it once the wanted ports are open. With both names refused, a load that closed and
    // reopened a port would leave it closed, and outOpen or inOpen would tell.
    p.midiDevices().setRefuses("Talvane Out", true);
    p.midiDevices().setRefuses("Talvane In", true);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Saving and loading again

TEST_F(StateLoad, AFreshInstanceReproducesEverythingAndSavesTheSameBytes)
{
    scatterParameters(*proc);
    setInstanceSettings(*proc);
    chooseOutput(*proc, "Talvane Out");
    proc->output().chooseInput("Talvane In");
    const auto first = save(*proc);

    auto& fresh = make();
    // Guards the comparison below: if the new instance already held the scattered values, their
    // being equal after the load would prove nothing.
    ASSERT_NE(parameterValues(fresh), parameterValues(*proc));
    load(fresh, first);

    EXPECT_EQ(parameterValues(fresh), parameterValues(*proc));
    EXPECT_EQ(fresh.settings().selectedRow(), 3);
    EXPECT_EQ(fresh.settings().channel(), 5);
    EXPECT_EQ(fresh.settings().c4(), 60);
    // Choice 2 is everyBar, as setInstanceSettings chose it.
    EXPECT_EQ(tvq::choiceOf(fresh.settings().lfoRestart()), 2);
    EXPECT_FALSE(fresh.settings().returnToBase());
    EXPECT_EQ(fresh.settings().offsetMs(), -12.75f);
    EXPECT_EQ(fresh.settings().editorWidth(), 1234);
    EXPECT_EQ(fresh.settings().widthBeforeFit(), 987);
    EXPECT_EQ(chosenOutput(fresh), "Talvane Out");
    EXPECT_EQ(fresh.output().inputPort(), "Talvane In");
    EXPECT_TRUE(fresh.output().midi().outOpen.load());
    EXPECT_TRUE(fresh.output().midi().inOpen.load());
    // Saving again compares the whole state at once, including what has no getter check above.
    EXPECT_EQ(save(fresh), first);
}

TEST_F(StateLoad, OddOffsetsSurviveTheRoundTripExactly)
{
    // 0.1 and 1/3 have no exact binary form, and -49.999 and 99.99999 lie just inside the limits
    // of -50 and 100, so too few digits in the text or an early clamp would show. -0.0f equals
    // 0.0f for EXPECT_EQ, so only the comparison of bytes could tell those two apart.
    for (const float ms : {0.1f, -49.999f, 99.99999f, 1.0f / 3.0f, -0.0f})
    {
        proc->settings().setOffsetMs(ms);
        auto& fresh = make();
        load(fresh, save(*proc));
        EXPECT_EQ(fresh.settings().offsetMs(), ms);
        EXPECT_EQ(save(fresh), save(*proc));
    }
}

// Pins the saved format byte by byte and name by name, since projects saved earlier must go on
// loading. A change to the order, spelling or number of attributes fails here even if a round trip
// still works.
TEST_F(StateLoad, TheBlobIsTheXmlEnvelopeWithSettingsThenOneChildPerParameterThenTheBank)
{
    scatterParameters(*proc);
    setInstanceSettings(*proc);
    proc->output().chooseHostTrack();
    const auto blob = save(*proc);

    // Nine bytes are the header of 4 + 4 and the closing zero. The assertion has to stop the test
    // on anything shorter, as the reads and the subtraction of 9 below rely on it.
    ASSERT_GT(blob.size(), 9u);
    EXPECT_EQ(std::string(blob.data(), 4), "VC2!");
    juce::uint32 stored = 0;
    // Puts the length together low byte first. The step through unsigned char matters where char
    // is signed: a byte of 0x90 would otherwise widen to 0xffffff90 and set all the higher bits.
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<juce::uint32>(static_cast<unsigned char>(blob[static_cast<size_t>(4 + i)]))
                  << (8 * i);
    // The stored length counts the text alone, without the 8 header bytes and the closing zero.
    EXPECT_EQ(stored, blob.size() - 9);
    EXPECT_EQ(blob.back(), 0);

    // The string is read up to its zero, which the check on the last byte has just looked for.
    const juce::String text(juce::CharPointer_UTF8(blob.data() + 8));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto body = text.fromFirstOccurrenceOf("?>", false, false).trimStart();
    EXPECT_FALSE(body.containsChar('\n'));
    // The host track is saved as "<track>", which XML has to escape, and the input that was never
    // chosen is saved as an empty inPort. Comparing the beginning as text also fixes the order of
    // the attributes, which a parsed tree would not show.
    EXPECT_TRUE(
        body.startsWith("<TalvaneSeq version=\"1\" outPort=\"&lt;track&gt;\" inPort=\"\" channel=\"5\" "
                        "c4=\"60\" lfo=\"2\" returnToBase=\"0\" offset=\"-12.75\" selected=\"3\" "
                        "editorWidth=\"1234\" widthBeforeFit=\"987\">"))
        << body.substring(0, 300);

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    const auto& params = proc->getParameters();
    // One child for each parameter and one more for the Bank, which has to be the last.
    ASSERT_EQ(xml->getNumChildElements(), params.size() + 1);
    EXPECT_EQ(xml->getChildElement(params.size())->getTagName(), "Bank");
    int i = 0;
    for (auto* child : xml->getChildIterator())
    {
        // The Bank has no parameter behind it, so stop before params is indexed past its end.
        if (i == params.size()) break;
        auto& p = *dynamic_cast<juce::RangedAudioParameter*>(params[i++]);
        EXPECT_EQ(child->getTagName(), "P");
        EXPECT_EQ(child->getNumAttributes(), 2);
        EXPECT_EQ(child->getStringAttribute("id"), p.getParameterID());
        // v is the whole number in the parameter's own range, not the normalised 0 to 1 value.
        EXPECT_EQ(child->getStringAttribute("v"), juce::String(currentValue(p)));
    }
}

TEST_F(StateLoad, SchedulesTheBaseSendAndAPortCheckAndSilencesTheWatches)
{
    chooseOutput(*proc, "Talvane Out");
    setAsGesture(*proc->parameters().base(3), 77);
    setAsGesture(*proc->parameters().lane(1).len, 2);
    const auto blob = save(*proc);

    auto& fresh = make();
    // Plant values the load has to overwrite: a port check far in the future and an output marked
    // unusable. The 0.0 and the true below can then come only from the load.
    fresh.housekeeping().checkPortsAt(5.0e9);
    fresh.housekeeping().setOutputWasUsable(false);
    load(fresh, blob);

    // The clock stands still during the load, so the due time is exactly 1500 ms on: at 100000 it
    // would be 101500.
    EXPECT_EQ(fresh.housekeeping().baseSendDueAt(), StillClock::now() + 1500.0);
    EXPECT_EQ(fresh.housekeeping().portCheckDueAt(), 0.0);
    // The chosen device is plugged in for this instance too, so the load finds it and opens it.
    EXPECT_TRUE(fresh.housekeeping().outputWasUsable());
    // A watch that fired now would send base 3 twice and run the length rule on a loaded lane.
    EXPECT_EQ(fresh.housekeeping().unseenChanges(), juce::StringArray());
}

TEST_F(StateLoad, AutoSendOffInTheStateLeavesNothingScheduledAndNoUsableOutputLeavesThePortDown)
{
    setAsGesture(*proc->parameters().autosend(), 0);
    const auto blob = save(*proc); // no output chosen

    auto& fresh = make();
    // Shows that a base send was waiting before the load, so the 0.0 below means that the load
    // cancelled it.
    ASSERT_GT(fresh.housekeeping().baseSendDueAt(), 0.0); // built while Auto-send still had its default
    // The opposite of what is expected, as the saved state names no output.
    fresh.housekeeping().setOutputWasUsable(true);
    load(fresh, blob);

    EXPECT_FALSE(fresh.parameters().autosend()->get());
    EXPECT_EQ(fresh.housekeeping().baseSendDueAt(), 0.0);
    EXPECT_FALSE(fresh.housekeeping().outputWasUsable());
}

TEST_F(StateLoad, AProjectWithAutoSendOffSendsNothingOnOpeningNorWhenThePortComesBack)
{
    // Ticks every 10 ms for a while; returns how many times the base values went out.
    const auto tickFor = [](TestProcessor& p, double ms)
    {
        int sends = 0;
        for (double t = 0.0; t < ms; t += 10.0)
        {
            StillClock::now() += 10.0;
            // latest() still gives the same text on the ticks after a send, so the text alone
            // would count one send many times. Only a shownUntil that moved during this tick marks
            // a new notice.
            const double before = p.notices().shownUntil();
            p.housekeeping().tick();
            if (p.notices().shownUntil() != before &&
                p.notices().latest() == "BASE VALUES SENT TO THE TALVANE")
                ++sends;
        }
        return sends;
    };

    struct Case
    {
        bool autoSend;
        bool pluggedAtOpening;
        int sendsOnOpening, sendsWhenBack;
    };
    // With auto-send on, the values go out once after opening if the port is there, and once more
    // when it returns. If it was missing at opening, that first send drops out and only the one on
    // its return remains. With auto-send off both counts are 0, plugged in or not.
    const Case cases[] = {
        {true, true, 1, 1},
        {true, false, 0, 1},
        {false, true, 0, 0},
        {false, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String("auto-send ") + (c.autoSend ? "on" : "off") +
                     (c.pluggedAtOpening ? ", plugged in" : ", unplugged"));
        // proc is used again in every round, so the switch is set both ways and not only turned
        // off.
        setAsGesture(*proc->parameters().autosend(), c.autoSend ? 1 : 0);
        chooseOutput(*proc, "Talvane Out");
        const auto blob = save(*proc);

        // A fresh instance, as the host builds it for the project it opens.
        auto& fresh = make();
        // The port has to be gone before the load, so that the state is opened with its device
        // missing.
        if (!c.pluggedAtOpening)
        {
            ASSERT_TRUE(fresh.midiDevices().unplugOutput("Talvane Out"));
        }
        load(fresh, blob);
        // The send is due 1500 ms after the load, so 3000 ms, or 300 ticks, reach well past it and
        // would also catch a second one.
        EXPECT_EQ(tickFor(fresh, 3000.0), c.sendsOnOpening);

        // Unplugged (if it was not already) and plugged back in.
        if (c.pluggedAtOpening)
        {
            ASSERT_TRUE(fresh.midiDevices().unplugOutput("Talvane Out"));
        }
        // 250 ticks with the port away: nothing may be sent, and housekeeping has time to see that
        // the device is missing before it comes back.
        EXPECT_EQ(tickFor(fresh, 2500.0), 0);
        fresh.midiDevices().plugOutput("Talvane Out");
        EXPECT_EQ(tickFor(fresh, 3000.0), c.sendsWhenBack);
    }
}

TEST_F(StateLoad, ASecondIdenticalLoadChangesNoParameterAndReopensNothing)
{
    scatterParameters(*proc);
    // scatterParameters may have switched auto-send off, and the last check needs it on for a base
    // send to be scheduled.
    setAsGesture(*proc->parameters().autosend(), 1);
    chooseOutput(*proc, "Talvane Out");
    proc->output().chooseInput("Talvane In");
    const auto blob = save(*proc);

    auto& fresh = make();
    load(fresh, blob);
    // Only after the first load, which has to be able to open both ports.
    refuseReopening(fresh);

    ChangeCounter counter;
    fresh.addListener(&counter);
    // A port check far off and no base send waiting: the second load has to replace both, even
    // though it changes no parameter.
    fresh.housekeeping().checkPortsAt(5.0e9);
    fresh.housekeeping().setBaseSendDueAt(0.0);
    // Moves the clock so that the due time of the second load cannot equal that of the first.
    StillClock::now() += 10.0;
    load(fresh, blob);
    fresh.removeListener(&counter);

    EXPECT_EQ(counter.changes, 0);
    EXPECT_TRUE(fresh.output().midi().outOpen.load());
    EXPECT_TRUE(fresh.output().midi().inOpen.load());
    EXPECT_EQ(fresh.housekeeping().portCheckDueAt(), 0.0);
    EXPECT_EQ(fresh.housekeeping().baseSendDueAt(), StillClock::now() + 1500.0);
}

// ---------------------------------------------------------------------------------------------
// Attributes: absent, odd and out-of-range values

TEST_F(StateLoad, InstanceSettingsFollowTheirAttributes)
{
    // attributes is pasted into an otherwise empty root element, and check then looks at the
    // settings the load left behind.
    struct Case
    {
        const char* attributes;
        std::function<void(TalvaneSeqProcessor&)> check;
    };
    // These three build a check from the expected value, so that the table stays at one line per
    // text.
    const auto selected = [](int v)
    { return [v](TalvaneSeqProcessor& p) { EXPECT_EQ(p.settings().selectedRow(), v); }; };
    const auto toBase = [](bool v)
    { return [v](TalvaneSeqProcessor& p) { EXPECT_EQ(p.settings().returnToBase(), v); }; };
    const auto offset = [](float v)
    { return [v](TalvaneSeqProcessor& p) { EXPECT_EQ(p.settings().offsetMs(), v); }; };

    // Rows are clamped to 0 to 4 and offsets to -50 to 100. 1e39 is too large for a float but not
    // for a double and still ends at 100, so the clamp has to come before narrowing. 1e999 is too
    // large even for a double, becomes infinite and gives 0, like "inf" and "nan". An absent
    // attribute gives the default, which can differ from an empty one: returnToBase is true when
    // absent and false when "".
    const std::vector<Case> cases{
        {R"(selected="9")", selected(4)},
        {R"(selected="-3")", selected(0)},
        {R"(selected="2")", selected(2)},
        {R"()", selected(0)},
        {R"(returnToBase="  yes")", toBase(true)},
        {R"(returnToBase="True")", toBase(true)},
        {R"(returnToBase="1")", toBase(true)},
        {R"(returnToBase="no")", toBase(false)},
        {R"(returnToBase="")", toBase(false)},
        {R"(returnToBase="0")", toBase(false)},
        {R"()", toBase(true)},
        {R"(offset="-2.5")", offset(-2.5f)},
        {R"(offset="37.25")", offset(37.25f)},
        {R"(offset="soon")", offset(0.0f)},
        {R"()", offset(0.0f)},
        // Beyond the settings page's range, or not a number a clock can reach: clamped or 0.
        {R"(offset="100")", offset(100.0f)},
        {R"(offset="-50")", offset(-50.0f)},
        {R"(offset="100.5")", offset(100.0f)},
        {R"(offset="-51")", offset(-50.0f)},
        {R"(offset="1e300")", offset(100.0f)},
        {R"(offset="1e39")", offset(100.0f)},
        {R"(offset="-1e9")", offset(-50.0f)},
        {R"(offset="1e999")", offset(0.0f)},
        {R"(offset="-1e999")", offset(0.0f)},
        {R"(offset="inf")", offset(0.0f)},
        {R"(offset="nan")", offset(0.0f)},
        {R"(offset="NaN")", offset(0.0f)},
        {R"(channel="99" c4="61" lfo="-7")",
         [](TalvaneSeqProcessor& p)
         {
             // Channel and C4 are taken as written, with no clamping, whereas an LFO choice
             // outside the known ones falls back to off.
             EXPECT_EQ(p.settings().channel(), 99);
             EXPECT_EQ(p.settings().c4(), 61);
             EXPECT_EQ(p.settings().lfoRestart(), tvq::LfoRestart::off) << "a value no version wrote";
         }},
        {R"(channel="x" c4=" 60" lfo="1.9")",
         [](TalvaneSeqProcessor& p)
         {
             // Text without digits reads as 0, which is not the 16 an absent channel gives. A
             // leading blank is skipped, and "1.9" is cut to 1, not rounded to 2.
             EXPECT_EQ(p.settings().channel(), 0);
             EXPECT_EQ(p.settings().c4(), 60);
             EXPECT_EQ(tvq::choiceOf(p.settings().lfoRestart()), 1);
         }},
        {R"()",
         [](TalvaneSeqProcessor& p)
         {
             EXPECT_EQ(p.settings().channel(), 16);
             EXPECT_EQ(p.settings().c4(), 72);
             EXPECT_EQ(tvq::choiceOf(p.settings().lfoRestart()), 0);
             EXPECT_EQ(p.settings().editorWidth(), 1234); // absent: the current width stays
             EXPECT_EQ(p.settings().widthBeforeFit(), 0);
         }},
        {R"(editorWidth="-40" widthBeforeFit="123456")",
         [](TalvaneSeqProcessor& p)
         {
             EXPECT_EQ(p.settings().editorWidth(), -40);
             EXPECT_EQ(p.settings().widthBeforeFit(), 123456);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Each case starts from the same settings, whatever the one before loaded. Row 1 and
        // offset 7 are values no case expects, so a check on either passes only if the load wrote
        // it, an absent attribute included.
        setInstanceSettings(*proc);
        proc->settings().selectRow(1);
        proc->settings().setOffsetMs(7.0f);
        load(*proc, wrap(juce::String("<TalvaneSeq ") + c.attributes + "/>"));
        c.check(*proc);
    }
}

TEST_F(StateLoad, TheRootTagIsComparedIgnoringCaseAndNothingElse)
{
    struct Case
    {
        const char* tag;
        bool loads;
    };
    // A longer or shorter name has to fail as well, so comparing only the beginning of the tag
    // would not do.
    for (const auto& c : {Case{"TalvaneSeq", true}, Case{"talvaneseq", true}, Case{"TALVANESEQ", true},
                          Case{"TalvaneSeq2", false}, Case{"Talvane", false}, Case{"P", false}})
    {
        SCOPED_TRACE(c.tag);
        // Put both back in every round, because the round before may have loaded 9 and 20. With a
        // foreign root neither the attribute nor the parameter may come through.
        proc->settings().setChannel(3);
        setAsGesture(*proc->parameters().base(0), 10);
        load(*proc,
             wrap(juce::String("<") + c.tag + " channel=\"9\"><P id=\"base_0\" v=\"20\"/></" + c.tag + ">"));
        EXPECT_EQ(proc->settings().channel(), c.loads ? 9 : 3);
        EXPECT_EQ(proc->parameters().base(0)->get(), c.loads ? 20 : 10);
    }
}

TEST_F(StateLoad, AStateWithoutParametersKeepsThemButAppliesItsAttributes)
{
    scatterParameters(*proc);
    const auto before = parameterValues(*proc);
    proc->settings().setChannel(3);
    load(*proc, wrap("<TalvaneSeq version=\"1\"/>"));
    EXPECT_EQ(parameterValues(*proc), before);
    // The channel goes from 3 to 16 although the blob does not name it: an absent channel means
    // the default, while an absent parameter means no change.
    EXPECT_EQ(proc->settings().channel(), 16);
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST_F(StateLoad, ParameterChildrenAreClampedMatchedByIdAndTheLastOneWins)
{
    // Lane and pad IDs count from 1 while the accessors count from 0, so "l1_glide" is
    // lane(0).glide and "t_p5" is pad[4]. The base IDs count from 0 on both sides.
    const juce::String text = "<TalvaneSeq>"
                              "<P id=\"t_p5\" v=\"9\"/>"        // a pad beyond "cut": the last choice
                              "<P id=\"l2_dir\" v=\"-4\"/>"     // below the first choice
                              "<P id=\"l1_glide\" v=\"5000\"/>" // beyond the range
                              "<P id=\"l1_first\"/>"            // no value: 0, below the range
                              "<p id=\"base_2\" v=\"44\"/>"     // the child's tag in any case
                              "<P id=\"base_1\" v=\"10\"/><P id=\"base_1\" v=\"11\"/>"
                              "<P id=\"nope\" v=\"3\"/><P v=\"3\"/><Q id=\"base_4\" v=\"3\"/>"
                              "<P id=\"BASE_5\" v=\"3\"/>" // IDs are exact
                              "<P id=\"autosend\" v=\"0\"/>"
                              "</TalvaneSeq>";
    const auto before = parameterValues(*proc);
    load(*proc, wrap(text));

    EXPECT_EQ(proc->parameters().trigger().pad[4]->getIndex(), 3);
    EXPECT_EQ(proc->parameters().lane(1).dir->getIndex(), 0);
    EXPECT_EQ(proc->parameters().lane(0).glide->get(), 1000);
    // The missing v reads as 0 and is then raised to 1, the lowest value allowed.
    EXPECT_EQ(proc->parameters().lane(0).first->get(), 1);
    EXPECT_EQ(proc->parameters().base(2)->get(), 44);
    EXPECT_EQ(proc->parameters().base(1)->get(), 11);
    EXPECT_FALSE(proc->parameters().autosend()->get());

    // Everything not named keeps its value.
    auto after = parameterValues(*proc);
    // Counts parameters that ended up different, not writes: base 1 is named twice, with 10 and
    // then 11, and counts once.
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 5); // pad 5, glide, base 2, base 1, autosend; dir and start were at their minimum
    // Base 4 was named in a Q element and base 5 by an ID in the wrong case, so both keep the
    // value of a new instance.
    EXPECT_EQ(proc->parameters().base(4)->get(), tvq::control(4).powerUp);
    EXPECT_EQ(proc->parameters().base(5)->get(), tvq::control(5).powerUp);
}

TEST_F(StateLoad, OnlyDirectChildrenCountAndNestedUnknownOnesAreSkipped)
{
    // Nested 500 deep, opening and closing tags near the most markup the loader takes.
    juce::String nested;
    // Builds 500 open X elements, one P in the innermost and the 500 closing tags. That P is no
    // direct child of the root and must not be found.
    for (int i = 0; i < 500; ++i)
        nested << "<X a=\"1\">";
    nested << "<P id=\"base_9\" v=\"5\"/>";
    for (int i = 0; i < 500; ++i)
        nested << "</X>";

    load(*proc, wrap("<TalvaneSeq channel=\"2\">" + nested + "<P id=\"base_10\" v=\"6\"/></TalvaneSeq>"));
    EXPECT_EQ(proc->settings().channel(), 2);
    EXPECT_EQ(proc->parameters().base(9)->get(), tvq::control(9).powerUp);
    // base_10 stands after the nest, so an unknown child is stepped over and does not end the
    // reading.
    EXPECT_EQ(proc->parameters().base(10)->get(), 6);
}

TEST_F(StateLoad, OnlyParametersThatChangeAreReportedToTheHost)
{
    // Set before the listener is added, so this change is not counted. Base 6 then already holds
    // what the state says, and the count of 1 needs base 7 to be at 63 in a new instance; only
    // base 8 is left to report.
    setAsGesture(*proc->parameters().base(6), 100);
    ChangeCounter counter;
    proc->addListener(&counter);
    load(*proc, wrap("<TalvaneSeq><P id=\"base_6\" v=\"100\"/><P id=\"base_7\" v=\"63\"/>"
                     "<P id=\"base_8\" v=\"1\"/></TalvaneSeq>"));
    proc->removeListener(&counter);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(proc->parameters().base(8)->get(), 1);
}

// ---------------------------------------------------------------------------------------------
// Ports

TEST_F(StateLoad, PortsAreChosenAsTheStateSays)
{
    // before brings a new instance to its starting position, attributes goes into the root
    // element, and check looks at the ports after the load.
    struct Case
    {
        const char* name;
        std::function<void(TestProcessor&)> before;
        juce::String attributes;
        std::function<void(TestProcessor&)> check;
    };
    // Opens the device and then refuses any reopening, so an outOpen that is still true means that
    // the load never closed it.
    const auto chooseDevice = [](TestProcessor& p)
    {
        chooseOutput(p, "Talvane Out");
        refuseReopening(p);
    };
    // Empty means different things for the two ports: an empty or absent outPort leaves the
    // present output alone, while an empty inPort is a real choice of no input and closes the open
    // one.
    const std::vector<Case> cases{
        {"an empty output keeps the open device", chooseDevice, "outPort=\"\"",
         [](TestProcessor& p)
         {
             EXPECT_EQ(chosenOutput(p), "Talvane Out");
             EXPECT_TRUE(p.output().midi().outOpen.load());
             EXPECT_TRUE(p.housekeeping().outputWasUsable());
         }},
        {"an absent output keeps the host track", [](TestProcessor& p) { p.output().chooseHostTrack(); }, "",
         [](TestProcessor& p)
         {
             EXPECT_EQ(chosenOutput(p), kHostTrack);
             EXPECT_TRUE((p.output().route() == tvq::OutputRoute::hostTrack));
             EXPECT_TRUE(p.housekeeping().outputWasUsable());
         }},
        {"the open device named again is not reopened", chooseDevice, "outPort=\"Talvane Out\"",
         [](TestProcessor& p) { EXPECT_TRUE(p.output().midi().outOpen.load()); }},
        {"the closed device named again is tried again",
         [](TestProcessor& p)
         {
             chooseOutput(p, "Talvane Out");
             // Closes the port but leaves the device chosen and plugged in. Reopening is not
             // refused here, since the load is expected to do just that.
             p.output().midi().closeOutput();
         },
         "outPort=\"Talvane Out\"",
         [](TestProcessor& p)
         {
             EXPECT_TRUE(p.output().midi().outOpen.load());
             EXPECT_TRUE(p.housekeeping().outputWasUsable());
             EXPECT_TRUE(p.output().warning().isEmpty());
         }},
        {"the host track closes the device", chooseDevice, "outPort=\"&lt;track&gt;\"",
         [](TestProcessor& p)
         {
             EXPECT_EQ(chosenOutput(p), kHostTrack);
             EXPECT_TRUE((p.output().route() == tvq::OutputRoute::hostTrack));
             EXPECT_FALSE(p.output().midi().outOpen.load());
             EXPECT_TRUE(p.housekeeping().outputWasUsable());
         }},
        {"a device that is not plugged in stays chosen, closed and warned about", chooseDevice,
         "outPort=\"Studio Port 2\"",
         [](TestProcessor& p)
         {
             // The choice stays even though the device cannot be opened; falling back to the old
             // one would lose what the project asked for. The warning shows the name in capitals.
             EXPECT_EQ(chosenOutput(p), "Studio Port 2");
             EXPECT_FALSE(p.output().midi().outOpen.load());
             EXPECT_FALSE(p.housekeeping().outputWasUsable());
             EXPECT_EQ(p.output().warning(),
                       "MIDI INTERFACE NOT FOUND: STUDIO PORT 2. PLUG IT IN, IT RECONNECTS BY ITSELF");
             EXPECT_EQ(p.settings().rememberedOutput(), "Studio Port 2");
         }},
        {"an empty input closes the open one and is remembered",
         [](TestProcessor& p) { p.output().chooseInput("Talvane In"); }, "inPort=\"\"",
         [](TestProcessor& p)
         {
             EXPECT_EQ(p.output().inputPort(), "");
             EXPECT_FALSE(p.output().midi().inOpen.load());
             // The name alone cannot tell "no input chosen" from "nothing remembered yet", as both
             // would read as empty. remembersInput() makes the difference.
             EXPECT_TRUE(p.settings().remembersInput());
             EXPECT_EQ(p.settings().rememberedInput(), "");
         }},
        {"the open input named again is not reopened",
         [](TestProcessor& p)
         {
             p.output().chooseInput("Talvane In");
             refuseReopening(p);
         },
         "inPort=\"Talvane In\"", [](TestProcessor& p) { EXPECT_TRUE(p.output().midi().inOpen.load()); }},
        {"a named input opens", [](TestProcessor&) {}, "inPort=\"Talvane In\"",
         [](TestProcessor& p)
         {
             EXPECT_EQ(p.output().inputPort(), "Talvane In");
             EXPECT_TRUE(p.output().midi().inOpen.load());
             EXPECT_EQ(p.settings().rememberedInput(), "Talvane In");
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new instance for each case, so refused ports and open devices do not carry over to the
        // next.
        auto& p = make();
        c.before(p);
        load(p, wrap("<TalvaneSeq " + c.attributes + "/>"));
        EXPECT_EQ(p.housekeeping().portCheckDueAt(), 0.0);
        c.check(p);
    }
}

TEST_F(StateLoad, ChannelAndOctaveFromAStateAreNotRememberedForNewInstances)
{
    // chooseChannel and chooseC4 also write to the saved settings that new instances start from. A
    // load changes only the instance, so 4 and 72 must still stand there after 11 and 60 were
    // loaded.
    proc->settings().chooseChannel(4);
    proc->settings().chooseC4(72);
    load(*proc, wrap("<TalvaneSeq channel=\"11\" c4=\"60\"/>"));
    EXPECT_EQ(savedSettings(*proc)->getIntValue("channel"), 4);
    EXPECT_EQ(savedSettings(*proc)->getIntValue("c4"), 72);
}

// ---------------------------------------------------------------------------------------------
// The timing offset reaches the hardware port's due times

TEST_F(StateLoad, AnAbsurdLoadedOffsetStillLetsHardwareMessagesFallDueSoon)
{
    // Too large for a float in both directions, not finite, and a number that just fits a float:
    // without a limit, each would put a message's due time out of reach.
    for (const char* text : {"1e300", "inf", "nan", "3.4e38", "-1e300"})
    {
        SCOPED_TRACE(text);
        auto& p = make();
        chooseOutput(p, "Talvane Out");
        // Gives lane 1 a target and a different value on every step, so that the block has
        // something to send.
        setAsGesture(*p.parameters().lane(0).target, 2);
        for (int k = 0; k < 16; ++k)
            setAsGesture(*p.parameters().lane(0).step[static_cast<size_t>(k)], 40 + k);
        load(p, wrap(juce::String("<TalvaneSeq outPort=\"Talvane Out\" offset=\"") + text + "\"/>"));

        ScriptedPlayHead head;
        head.play(120.0, 0.0);
        p.setPlayHead(&head);
        p.setRateAndBufferSizeDetails(48000.0, 512);
        p.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> audio(2, 512);
        juce::MidiBuffer midi;
        p.processBlock(audio, midi);
        // head lives only for this round, and the processor keeps a bare pointer to it.
        p.setPlayHead(nullptr);

        MidiOut::Timed entry;
        // No sender runs, so the message is still in the ring. The assertion stops the test if
        // nothing was posted, as entry would then hold nothing to compare.
        ASSERT_TRUE(p.output().midi().pop(entry));
        const double blockMs = 512.0 * 1000.0 / 48000.0;
        EXPECT_GE(entry.ms, StillClock::now());
        // A block of 512 samples at 48000 Hz lasts about 10.67 ms, so the message has to fall due
        // within two blocks plus the largest offset of 100 ms, about 121.3 ms from now. The check
        // before it covers negative offsets: not even those may place it in the past.
        EXPECT_LE(entry.ms, StillClock::now() + blockMs * 2 + 100.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged blobs change nothing

TEST_F(StateLoad, DamagedBlobsChangeNothing)
{
    scatterParameters(*proc);
    setInstanceSettings(*proc);
    chooseOutput(*proc, "Talvane Out");
    proc->output().chooseInput("Talvane In");
    const auto good = save(*proc);

    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const auto randomBytes = [&random](size_t n)
    {
        Bytes b(n);
        for (auto& c : b)
            c = static_cast<char>(random() & 0xff);
        return b;
    };
    const auto withMagic = [](Bytes b)
    {
        // An envelope with no text is just the 8 header bytes, which are laid over the start of b.
        // b therefore has to hold at least 8 bytes.
        const auto head = envelope(kMagic, static_cast<juce::uint32>(b.size()), "");
        std::copy(head.begin(), head.end(), b.begin());
        return b;
    };
    // 200000 opening brackets and as many closing ones, with no element name between them.
    const std::string nested = std::string(200000, '<') + std::string(200000, '>');
    // 100000 root tags opened and none closed, far beyond the 500 levels that still load.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<TalvaneSeq>";

    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    Bytes zeroLength = good;
    std::fill(zeroLength.begin() + 4, zeroLength.begin() + 8, 0);
    Bytes negativeLength = good;
    // All bits set: 4294967295 if read unsigned, -1 if read as a signed int.
    std::fill(negativeLength.begin() + 4, negativeLength.begin() + 8, static_cast<char>(0xff));
    Bytes shortLength = good;
    shortLength[4] = 40; // the text stops inside the root element
    std::fill(shortLength.begin() + 5, shortLength.begin() + 8, 0);
    Bytes zeroInside = good;
    // Index 60 is 52 bytes into the text, behind the 38 characters of the XML declaration, so text
    // that ends at this zero breaks off inside the root tag.
    zeroInside[60] = 0;
    Bytes flipped = good;
    // Starts behind the header, so magic and length stay valid and the damage reaches the XML.
    // Every 97th byte changes for certain, as the mask is not zero.
    for (size_t i = 8; i < flipped.size(); i += 97)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    // 8 << 20 is 8388608 bytes, or 8 MiB, behind a valid header.
    Bytes huge = withMagic(randomBytes(8 << 20));
    auto fromFile = [](const char* path)
    {
        juce::MemoryBlock block;
        juce::File(TVQ_SOURCE_DIR).getChildFile(path).loadFileAsData(block);
        // A file that cannot be read would give an empty blob and pass as one more "empty" case,
        // so the size is checked here.
        EXPECT_GT(block.getSize(), 0u) << path;
        return Bytes(static_cast<const char*>(block.getData()),
                     static_cast<const char*>(block.getData()) + block.getSize());
    };

    struct Case
    {
        const char* name;
        Bytes blob;
    };
    // Some cases are well-formed and still refused whole: a foreign root, and a TalvaneSeq root
    // holding loose text. In the latter the brackets are escaped, so the P is plain text and no
    // child, and not even the channel attribute may be applied.
    const std::vector<Case> cases{
        {"empty", {}},
        {"one byte", {'V'}},
        {"the header alone", Bytes(good.begin(), good.begin() + 8)},
        {"nine bytes", Bytes(good.begin(), good.begin() + 9)},
        {"wrong magic", wrongMagic},
        {"stored length 0", zeroLength},
        {"stored length negative", negativeLength},
        {"stored length too short", shortLength},
        {"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"a zero inside the text", zeroInside},
        {"flipped bytes", flipped},
        {"not XML", envelope(kMagic, 20, std::string("channel=\"1\" junk", 19) + '\0')},
        {"another root", wrap("<Other channel=\"1\"><P id=\"base_0\" v=\"1\"/></Other>")},
        {"random bytes", randomBytes(4000)},
        {"random bytes after the magic", withMagic(randomBytes(4000))},
        {"ends inside a multi-byte character", envelope(kMagic, 1000, "<TalvaneSeq channel=\"1\"\xf0")},
        {"only a lead byte", envelope(kMagic, 1, "\xf4")},
        {"angle brackets", envelope(kMagic, static_cast<juce::uint32>(nested.size() + 1), nested + '\0')},
        {"deeply nested", envelope(kMagic, static_cast<juce::uint32>(deep.size() + 1), deep + '\0')},
        {"huge", huge},
        {"text between elements",
         wrap("<TalvaneSeq channel=\"1\">&lt;P id=\"base_0\" v=\"1\"/&gt;</TalvaneSeq>")},
        // Found by the fuzzer: an input that sends JUCE's XML parser into a loop.
        {"the parser loop", fromFile("fuzz/corpus/regression-parser-loop")},
    };

    // The ports were opened above and cannot be opened again, so a blob that made the load touch
    // them would show as a closed port.
    refuseReopening(*proc);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An accepted state sets the port check to 0.0, so a 12345.0 that survives shows that the
        // load gave up before scheduling anything.
        proc->housekeeping().checkPortsAt(12345.0);
        proc->housekeeping().setBaseSendDueAt(0.0);
        load(*proc, c.blob);
        // Each blob must leave the state as it was, byte for byte, which also means that every
        // case starts from the same one.
        EXPECT_EQ(save(*proc), good);
        EXPECT_EQ(proc->housekeeping().portCheckDueAt(), 12345.0);
        EXPECT_EQ(proc->housekeeping().baseSendDueAt(), 0.0);
        EXPECT_TRUE(proc->output().midi().outOpen.load());
        EXPECT_TRUE(proc->output().midi().inOpen.load());
    }

    // A null pointer with and without a size, then real data with a negative size: all three have
    // to return without reading anything.
    proc->setStateInformation(nullptr, 0);
    proc->setStateInformation(nullptr, 100);
    proc->setStateInformation(good.data(), -5);
    EXPECT_EQ(save(*proc), good);
}

TEST_F(StateLoad, AStoredLengthBeyondTheBlobStillLoadsTheWholeText)
{
    scatterParameters(*proc);
    auto blob = save(*proc);
    std::fill(blob.begin() + 4, blob.begin() + 8, 0);
    // The length becomes 0x007f0000, or 8323072. Unlike the damaged lengths above this one is
    // accepted, with the text ending where the blob does.
    blob[6] = 0x7f; // far more than the blob holds

    auto& fresh = make();
    load(fresh, blob);
    EXPECT_EQ(parameterValues(fresh), parameterValues(*proc));
}

TEST_F(StateLoad, EveryParameterIsRestoredExactlyWhereTheSavedValuePutsIt)
{
    // A host may leave any parameter at any normalised value: a switch at 0.51 reads as on.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
    auto& params = proc->getParameters();
    // Goes through the normalised value directly, so parameters also come to rest between their
    // whole steps, where setAsGesture with a whole number would not leave them.
    for (auto* p : params)
        p->setValueNotifyingHost(anywhere(random));
    // What is saved is each parameter's value in its own range: a switch at 0.51 is on, 1.
    std::vector<float> saved;
    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        // The expected value is the stored whole number turned back into 0 to 1: a switch left at
        // 0.51 counts as 1, so 1.0 is expected and not 0.51.
        saved.push_back(ranged->convertTo0to1(static_cast<float>(currentValue(*ranged))));
    }
    const auto blob = save(*proc);

    // The generator runs on, so these are other positions than the saved ones and the load has to
    // move the parameters back.
    for (auto* p : params)
        p->setValueNotifyingHost(anywhere(random));
    load(*proc, blob);
    // The tolerance is in normalised units: a wrong switch would be off by 1.0 and a wrong choice
    // among four by at least a third.
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(params[static_cast<int>(i)]->getValue(), saved[i], 0.1f)
            << params[static_cast<int>(i)]->getName(100);
}
