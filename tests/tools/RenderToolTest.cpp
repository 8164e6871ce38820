/*
 * Runs the render program as a child process and judges it by its exit code, its printed text and
 * the files it leaves. A test passes an argument list to runRender, which starts the program
 * inside the fixture's temporary folder, so relative file names in the arguments land there and
 * can be read back from there. MIDI results go through readTrack, which hands over the single
 * track with its times still in ticks. The fixture makes the folder before a test and deletes it
 * afterwards, so tests share no files. Some tests compare two runs, or the printed timeline with
 * the written file, instead of fixed numbers.
 */
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
struct Result
{
    // Stays -1 when the program could not be started, which no test takes for success.
    int exitCode = -1;
    juce::String output;
};

// Returns the exit code and the mixed stdout and stderr text. The child inherits our working
// directory, so that is switched for the run and put back after it; it belongs to the whole
// process, so two calls must not overlap.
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
        // Reading comes before waiting: a child that prints more than the pipe holds would block
        // until someone reads, and would not reach its exit.
        r.output = child.readAllProcessOutput();
        child.waitForProcessToFinish(60000);
        r.exitCode = static_cast<int>(child.getExitCode());
    }
    previous.setAsCurrentWorkingDirectory();
    return r;
}

struct RenderTool : ::testing::Test
{
    // Supplies an unused name in the temp directory but creates nothing there; SetUp makes a
    // folder of that name.
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Uses EXPECT and not ASSERT because ASSERT needs a function returning void. The sequence is
    // returned by value since the track belongs to the local MidiFile; a file without tracks gives
    // an empty sequence.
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
        // Meta events carry no channel. They are skipped after the order check, so their times are
        // checked too.
        if (m.isMetaEvent()) continue;
        EXPECT_EQ(m.getChannel(), 16);
        noteOns += m.isNoteOn() ? 1 : 0;
        noteOffs += m.isNoteOff() ? 1 : 0;
        pitchBends += m.isPitchWheel() ? 1 : 0;
        // With C4 at 72, note 73 is the c#4 that the timeline text above calls the LFO restart.
        if (m.isNoteOn() && m.getNoteNumber() == 73)
        {
            ++restarts;
            EXPECT_EQ(std::fmod(m.getTimeStamp(), 4 * 960.0), 0.0); // on the bar lines
        }
    }
    EXPECT_EQ(restarts, 2);    // two bars, LFO every bar
    EXPECT_GT(pitchBends, 16); // the cutoff line with its glide
    EXPECT_GT(noteOns, 0);

    // Every gate is closed, also at the stop. (Reading the file back cannot show this: the
    // reader puts note-offs before note-ons of the same tick and pairs them anew.)
    const auto lines = juce::StringArray::fromLines(r.output);
    int timelineOns = 0, timelineOffs = 0;
    for (const auto& line : lines)
    {
        // 9F and 8F are the status bytes of note-on and note-off on channel 16.
        timelineOns += line.contains(" 9F ") ? 1 : 0;
        timelineOffs += line.contains(" 8F ") ? 1 : 0;
    }
    EXPECT_EQ(timelineOns, noteOns);
    EXPECT_EQ(timelineOffs, timelineOns);
}

TEST_F(RenderTool, PlaysParametersGivenOnTheCommandLine)
{
    // The other three lanes are switched off so that lane 2's messages stand alone in the track.
    // The step value 65 comes out as pressure 64, one less.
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
    // One bar is 4 * 960 = 3840 ticks. Ticks count beats, so the 90 bpm do not change this number.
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
        // A program that did not start would pass this line with -1; the text check below fails
        // then, as the output is empty.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.output.contains(c.says)) << r.output;
    }
    // Bad arguments must be refused before any file is opened, including p.png in the picture
    // cases.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0);
}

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
    // Byte equality also demands that the file holds nothing that changes between runs, such as a
    // time of writing.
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
        // Headings and summary lines are passed over: a message line has at least five fields and
        // starts with a number.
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
    // The full page is 1600 by 1290 and both sides scale alike. At 0.25 the height would be 322.5,
    // and the picture has 322.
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
        // Positions are given on the 1600 wide page and scaled by the width: at 400 wide, (20, 20)
        // reads pixel (5, 5).
        EXPECT_EQ(at(20, 20).getARGB(), 0xFFF3F3F0u);
        // The cases share one file name, so each run must replace the picture before it and leave
        // no helper file.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "only the picture is left";
    }
    // The face shows the title in lime; the settings page covers it with its own heading.
    const auto face = runRender({"--picture", "face.png"}, folder);
    ASSERT_EQ(face.exitCode, 0) << face.output;
    const auto withFace = juce::ImageFileFormat::loadFrom(folder.getChildFile("face.png"));
    // Counts exact lime in a field of 230 by 64 pixels. Blended edge pixels do not match, so a
    // lower bound is used and not an exact count.
    int lime = 0;
    for (int y = 40; y < 104; ++y)
        for (int x = 170; x < 400; ++x)
            if (withFace.getPixelAt(x, y).getARGB() == 0xFFB4F84Au) ++lime;
    EXPECT_GT(lime, 500);
}
