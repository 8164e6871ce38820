/*
 * Runs the render program as a child process and judges it by its exit code, its printed text and
 * the files it leaves behind. A fixture gives each test an empty folder, which is the child's
 * working directory, so the relative names in the arguments land there and can be counted
 * afterwards. MIDI files are read back as a single track at 960 ticks a quarter, pictures are
 * probed by pixel. The last test also plays the same project through a processor in this process,
 * block by block, and wants the same messages at the same ticks from both.
 */
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct Result
{
    // Stays -1 when the child could not be started, which no test takes for success. The output is
    // then empty, so the refusal tests fail as well, because they look for a message in it.
    int exitCode = -1;
    juce::String output;
};

// The child inherits the working directory of the test process, so that is switched to `folder`
// for the run. It belongs to the whole process: two runs at once in different threads would
// disturb each other.
Result runRender(const juce::StringArray& args, const juce::File& folder)
{
    juce::StringArray command{TVQ_RENDER_PATH};
    command.addArray(args);
    juce::ChildProcess child;
    Result r;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    if (child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // Reading comes before waiting: it drains the pipe until the child closes it. A child with
        // much to print would otherwise block on a full pipe and never finish.
        r.output = child.readAllProcessOutput();
        child.waitForProcessToFinish(60000);
        r.exitCode = static_cast<int>(child.getExitCode());
    }
    // Put back on both paths, started or not; otherwise the process would still stand in a folder
    // that TearDown deletes.
    previous.setAsCurrentWorkingDirectory();
    return r;
}

struct RenderTool : ::testing::Test
{
    // Only picks an unused name; nothing exists on disk until SetUp makes a folder of it.
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        folder = folderName.getFile();
        // A failed ASSERT in SetUp keeps the test body from running without its folder.
        ASSERT_TRUE(folder.createDirectory());
    }
    // Deletes the contents too, since a plain delete does not remove a folder that still holds
    // files.
    void TearDown() override { folder.deleteRecursively(); }

    // Returns a copy, as the track belongs to the local MidiFile. The checks are EXPECTs because
    // ASSERT cannot be used in a function that returns a value; after a failed read the caller
    // gets an empty sequence and goes on.
    juce::MidiMessageSequence readTrack(const juce::String& name)
    {
        juce::FileInputStream in(folder.getChildFile(name));
        juce::MidiFile file;
        EXPECT_TRUE(in.openedOk() && file.readFrom(in));
        EXPECT_EQ(file.getNumTracks(), 1);
        EXPECT_EQ(file.getTimeFormat(), 960);
        return file.getNumTracks() > 0 ? *file.getTrack(0) : juce::MidiMessageSequence{};
    }
};
} // namespace

TEST_F(RenderTool, WritesTheDemoPatternAsAMidiFileAndATimeline)
{
    const auto r = runRender({"--out", "demo.mid", "--bars", "2"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.output.contains("lane 1 f1 cutoff = 32")) << r.output;
    EXPECT_TRUE(r.output.contains("trigger adsr on"));
    EXPECT_TRUE(r.output.contains("c#4 (adsr audio trigger blocked, lfo restart)"));

    const auto track = readTrack("demo.mid");
    int noteOns = 0, noteOffs = 0, pitchBends = 0, restarts = 0;
    double lastTick = 0.0;
    for (const auto* e : track)
    {
        const auto& m = e->message;
        EXPECT_GE(m.getTimeStamp(), lastTick); // in time order
        lastTick = m.getTimeStamp();
        // Meta events carry no channel, so they leave before the channel check, but their time
        // order has been checked by then.
        if (m.isMetaEvent()) continue;
        // JUCE counts channels from 1, so 16 is the nibble F in the status bytes 9F and 8F looked
        // for further down.
        EXPECT_EQ(m.getChannel(), 16);
        noteOns += m.isNoteOn() ? 1 : 0;
        noteOffs += m.isNoteOff() ? 1 : 0;
        pitchBends += m.isPitchWheel() ? 1 : 0;
        if (m.isNoteOn() && m.getNoteNumber() == 73)
        {
            ++restarts;
            // A bar of 4/4 is 3840 ticks, so the two restarts are at ticks 0 and 3840. The count
            // of 2 also rules out a third one at the stop, tick 7680.
            EXPECT_EQ(std::fmod(m.getTimeStamp(), 4 * 960.0), 0.0); // on the bar lines
        }
    }
    EXPECT_EQ(restarts, 2);    // two bars, LFO every bar
    EXPECT_GT(pitchBends, 16); // the cutoff line with its glide
    EXPECT_GT(noteOns, 0);

    // Every gate is closed, also at the stop. (Reading the file back cannot show this: the
    // reader puts note-offs before note-ons of the same tick and pairs them anew.)
    const auto lines = juce::StringArray::fromLines(r.output);
    // Data bytes end at 7F, so 9F and 8F in the printed bytes can only be status bytes. The
    // note-ons are matched against the file first, which ties the printed timeline to what was
    // written.
    int timelineOns = 0, timelineOffs = 0;
    for (const auto& line : lines)
    {
        timelineOns += line.contains(" 9F ") ? 1 : 0;
        timelineOffs += line.contains(" 8F ") ? 1 : 0;
    }
    EXPECT_EQ(timelineOns, noteOns);
    EXPECT_EQ(timelineOffs, timelineOns);
}

TEST_F(RenderTool, TheDemoPlaysWhatItAlwaysPlayedAtEveryBlockSize)
{
    // Eight bars of the demo as an earlier build played them at blocks of 100, kept in the tree;
    // the render plays whole blocks, so each size here ends on the eighth bar's end.
    const auto golden =
        juce::File(TVQ_SOURCE_DIR).getChildFile("tests/golden/demo-8-bars.txt").loadFileAsString();
    // A file that cannot be read comes back as an empty string, so this also catches a missing
    // one.
    ASSERT_TRUE(golden.isNotEmpty());
    // At 24000 samples a beat, eight bars are 768000 samples, which all five sizes divide: 24000,
    // 7680, 1500, 500 and 256 blocks.
    for (const auto* block : {"32", "100", "512", "1536", "3000"})
    {
        SCOPED_TRACE(block);
        const auto r = runRender({"--out", "demo.mid", "--bars", "8", "--block", block}, folder);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // The timeline without its heading (which names the block size) and the line naming the file.
        auto lines = juce::StringArray::fromLines(r.output.trimEnd());
        lines.remove(0);
        // Works only because the output was trimmed: a trailing newline would add an empty last
        // line, and that would be removed instead.
        lines.remove(lines.size() - 1);
        const auto expected = juce::StringArray::fromLines(golden.trimEnd());
        // Equal sizes must be certain before the loop indexes both lists.
        ASSERT_EQ(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }
}

TEST_F(RenderTool, PlaysParametersGivenOnTheCommandLine)
{
    // A step holds one more than the value it sends, so 65 plays as 64.
    const auto r = runRender({"--out", "one.mid", "--bars", "1", "--bpm", "90", "--channel", "3", "--set",
                              "l2_s1=65", "--set", "l1_on=0", "--set", "l3_on=0", "--set", "l4_on=0"},
                             folder);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto track = readTrack("one.mid");
    std::vector<juce::MidiMessage> sent;
    for (const auto* e : track)
        if (!e->message.isMetaEvent()) sent.push_back(e->message);
    // Lane 2 plays pressure 64 once; at the stop it goes back to its base value 0.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].isChannelPressure());
    EXPECT_EQ(sent[0].getChannel(), 3);
    EXPECT_EQ(sent[0].getChannelPressureValue(), 64);
    EXPECT_EQ(sent[0].getTimeStamp(), 0.0);
    EXPECT_EQ(sent[1].getChannelPressureValue(), 0);
    // One bar is 3840 ticks at 90 bpm as at any other tempo, because ticks count quarters and not
    // seconds.
    EXPECT_EQ(sent[1].getTimeStamp(), 4 * 960.0);
}

TEST_F(RenderTool, RefusesBadArgumentsClearly)
{
    struct Case
    {
        juce::StringArray args;
        const char* says;
    };
    const Case cases[] = {
        {{"--bars", "zero"}, "--bars wants a whole number"},
        {{"--bpm", "-3"}, "--bpm wants a number"},
        {{"--block"}, "--block needs a value"},
        {{"--sig", "7"}, "--sig wants a time signature"},
        {{"--set", "nope=3"}, "no parameter has the ID \"nope\""},
        {{"--set", "l1_s1"}, "--set wants ID=VALUE"},
        {{"--frobnicate", "1"}, "unknown option"},
        {{"--c4", "61"}, "--c4 is 60 or 72"},
        {{"--picture", "p.png", "--scale", "9"}, "--scale wants a number from 0.25 to 2"},
        {{"--picture", "p.png", "--playing-step", "65"}, "--playing-step wants a whole number from 1 to 64"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto r = runRender(c.args, folder);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.output.contains(c.says)) << r.output;
    }
    // All cases share the folder, so one check at the end shows that none of them left a file.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0);
}

// Neither run names a length, so both use the default, and the files are compared byte for byte,
// headers included.
TEST_F(RenderTool, ASavedStatePlaysTheSameAsThePatternItWasSavedFrom)
{
    const auto first = runRender({"--out", "a.mid", "--write-state", "demo.state"}, folder);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_TRUE(folder.getChildFile("demo.state").existsAsFile());

    const auto second = runRender({"--out", "b.mid", "--state", "demo.state"}, folder);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    juce::MemoryBlock a, b;
    ASSERT_TRUE(folder.getChildFile("a.mid").loadFileAsData(a));
    ASSERT_TRUE(folder.getChildFile("b.mid").loadFileAsData(b));
    EXPECT_EQ(a, b);

    const auto missing = runRender({"--state", "nothing-here.state"}, folder);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.output.contains("could not read the state file")) << missing.output;
}

TEST_F(RenderTool, PlaysThroughTheHardwareRouteNeverEarly)
{
    const auto r = runRender({"--hardware", "--bars", "1"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto track = runRender({"--out", "track.mid", "--bars", "1"}, folder);
    ASSERT_EQ(track.exitCode, 0) << track.output;

    // Every delivered message: due, sent, lateness, bytes, meaning. The sender never sends early.
    int delivered = 0;
    for (const auto& line : juce::StringArray::fromLines(r.output))
    {
        const auto fields = juce::StringArray::fromTokens(line.trim(), " ", "");
        // A delivery has at least five fields and a first one made of digits, point and minus. The
        // count is then held against the total the tool prints, so a line wrongly skipped or taken
        // would show.
        if (fields.size() < 5 || !fields[0].containsOnly("0123456789.-")) continue;
        ++delivered;
        EXPECT_GE(fields[2].getDoubleValue(), 0.0) << line;
    }
    EXPECT_TRUE(r.output.contains(juce::String(delivered) + " messages delivered")) << r.output;
    // The same messages as into the track.
    EXPECT_TRUE(track.output.contains(juce::String(delivered) + " messages written")) << track.output;
}

TEST_F(RenderTool, DrawsTheEditorsPageAsAPicture)
{
    struct Case
    {
        juce::StringArray args;
        int width, height;
    };
    // The page is 1600 by 1290 at scale 1. At 0.25 the height would be 322.5, and 322 is expected.
    const Case cases[] = {
        {{"--picture", "face.png"}, 1600, 1290},
        {{"--picture", "face.png", "--scale", "0.5", "--playing-step", "6"}, 800, 645},
        {{"--picture", "face.png", "--scale", "0.25", "--settings-page"}, 400, 322},
        {{"--picture", "face.png", "--scale", "0.5", "--standalone"}, 800, 645},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto r = runRender(c.args, folder);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile("face.png"));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        // The title's first word in lime, the page in its off-white.
        const auto at = [&](int x, int y)
        { return image.getPixelAt(x * c.width / 1600, y * c.width / 1600); };
        EXPECT_EQ(at(20, 20).getARGB(), 0xFFF3F3F0u);
        // Each case writes the same name, so the count stays 1 from case to case and would also
        // reveal a MIDI file written beside the picture.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "only the picture is left";
    }
    // The face shows the title in lime; the settings page covers it with its own heading.
    const auto face = runRender({"--picture", "face.png"}, folder);
    // Drawn again at full size, because the last case left a half-size picture under this name.
    ASSERT_EQ(face.exitCode, 0) << face.output;
    const auto withFace = juce::ImageFileFormat::loadFrom(folder.getChildFile("face.png"));
    int lime = 0;
    for (int y = 40; y < 104; ++y)
        for (int x = 170; x < 400; ++x)
            if (withFace.getPixelAt(x, y).getARGB() == 0xFFB4F84Au) ++lime;
    // The area has 230 x 64 = 14720 pixels. Only exact lime counts, so the blended edges of the
    // letters do not.
    EXPECT_GT(lime, 500);
}

namespace
{
/** Lane 1 plays cc 1 every 1/16, `value` - 1 and `value` in turn; the rest is off. */
void laneOnePlays(TalvaneSeqProcessor& proc, int value)
{
    // Writes to the parameters, and so to whichever pattern is chosen at that moment: choose the
    // slot first.
    for (int l = 1; l < tvq::kLanes; ++l)
        setAsGesture(*proc.parameters().lane(l).on, 0);
    setAsGesture(*proc.parameters().trigger().on, 0);
    const auto& lane = proc.parameters().lane(0);
    setAsGesture(*lane.target, 2);
    setAsGesture(*lane.rate, 2);
    for (int k = 0; k < 16; ++k)
        setAsGesture(*lane.step[static_cast<size_t>(k)], value + k % 2);
}

/** A message as the MIDI file holds it: its tick at 960 a quarter, and its bytes. */
using Tick = std::pair<int, std::vector<juce::uint8>>;

// Drops meta events, which the live run has no counterpart for, and rounds to whole ticks so that
// both lists compare exactly.
std::vector<Tick> ticksOf(const juce::MidiMessageSequence& track)
{
    std::vector<Tick> ticks;
    for (const auto* e : track)
        if (!e->message.isMetaEvent())
            ticks.push_back({juce::roundToInt(e->message.getTimeStamp()), bytesOf(e->message)});
    return ticks;
}
} // namespace

// What a host hears playing the project live, the message thread following between blocks, is
// what tvq_render writes, though it runs no message loop at all.
TEST_F(RenderTool, PlaysProgramChangesAndTheChainAsLivePlayDoes)
{
    struct Case
    {
        const char* what;
        bool chain;
        std::vector<std::pair<int, int>> programs; // bar, slot (1-based)
        // Slots 1, 2 and 5 are filled, so a chain of one bar each is back at slot 1 in bar 4; the
        // program changes return to it in bar 3.
        int slotOneAgain;                          // the bar slot 1 plays again
    };
    const Case cases[] = {
        {"program changes", false, {{2, 2}, {3, 1}, {4, 5}, {5, 1}, {6, 2}}, 3},
        {"the chain", true, {}, 4},
    };
    constexpr int bars = 7;
    // 48000 samples a second at 120 bpm; the rate and tempo given to the live run must agree with
    // it.
    constexpr double samplesPerBeat = 24000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::MemoryBlock project;
        {
            TestSetup setup;
            setup.runSender = false;
            TestProcessor source(setup);
            laneOnePlays(source, 30);
            // Counts from 0, so 1 and 4 are slots 2 and 5.
            source.patterns().choose(1);
            laneOnePlays(source, 50);
            source.patterns().choose(4);
            laneOnePlays(source, 70);
            source.patterns().choose(0);
            source.patterns().setChainBars(1);
            source.patterns().setChainOn(c.chain);
            laneOnePlays(source, 20); // slot 1 edited after the bank last saw it
            source.getStateInformation(project);
        }
        ASSERT_TRUE(
            folder.getChildFile("project.state").replaceWithData(project.getData(), project.getSize()));

        // A value set on top of the project, as the bank last saw it: the pattern switched back
        // to must play it.
        juce::StringArray args{"--state", "project.state",    "--set", "l1_s2=44",
                               "--bars",  juce::String(bars), "--out", "render.mid"};
        std::vector<std::pair<juce::int64, int>> programs;
        for (const auto& [bar, slot] : c.programs)
        {
            args.addArray({"--program", juce::String(bar) + "=" + juce::String(slot)});
            // Half a beat before the bar line: for bar 2, (4 - 0.5) x 24000 = sample 84000, with
            // the line at 96000. Program numbers count from 0, slots from 1.
            programs.push_back(
                {static_cast<juce::int64>(((bar - 1) * 4.0 - 0.5) * samplesPerBeat), slot - 1});
        }
        const auto r = runRender(args, folder);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto rendered = ticksOf(readTrack("render.mid"));

        // Live: blocks of 512 with the timer's work between them, then a stopped block.
        TestSetup setup;
        setup.runSender = false;
        TestProcessor live(setup);
        live.setStateInformation(project.getData(), static_cast<int>(project.getSize()));
        auto& set = *live.parameters().lane(0).step[1];
        // Must follow the loading of the state, which would overwrite it. The parameter takes a
        // value from 0 to 1, hence the conversion.
        set.setValueNotifyingHost(set.convertTo0to1(44.0f));
        OfflineRun run(live, 48000.0, 512);
        std::vector<Tick> heard;
        // 672000 samples are 1312.5 blocks, so the loop plays 1313 and ends 256 samples past bar
        // 7.
        const auto total = static_cast<juce::int64>(bars * 4 * samplesPerBeat);
        juce::int64 at = 0;
        const auto block = [&](bool playing)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying(playing);
            info.setBpm(120.0);
            info.setTimeInSamples(at);
            info.setPpqPosition(static_cast<double>(at) / samplesPerBeat);
            info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
            run.head.position = info;
            run.midi.clear();
            // The window includes its start and not its end, so a change falls into exactly one
            // block. Sample 84000 goes into the block starting at 83968, at offset 32.
            for (const auto& [sample, program] : programs)
                if (sample >= at && sample < at + 512)
                    run.midi.addEvent(juce::MidiMessage::programChange(1, program),
                                      static_cast<int>(sample - at));
            run.position = at;
            for (const auto& h : run.block(512))
                heard.push_back(
                    {juce::roundToInt(static_cast<double>(h.sample) / samplesPerBeat * 960.0), h.bytes});
            live.patterns().follow();
            live.housekeeping().tick();
            at += 512;
        };
        while (at < total)
            block(true);
        // Lets the processor see the stop, so that what it sends then is in the list, as it is in
        // the file.
        block(false);

        // Two empty lists would be equal too, so this shows that something was played.
        ASSERT_GT(heard.size(), 50u);
        // For bar 3 this is tick 2 x 3840 + 240 = 7920, the second sixteenth. The value 44 plays
        // as 43; the saved edit would give 20 there and the first filling of slot 1 would give 30.
        EXPECT_TRUE(std::find(heard.begin(), heard.end(),
                              Tick{(c.slotOneAgain - 1) * 4 * 960 + 240, {0xBF, 1, 43}}) != heard.end())
            << "slot 1 again, with the value set on top";
        EXPECT_EQ(rendered, heard);
    }
}
