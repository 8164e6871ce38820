// Pattern files: one pattern or the whole bank round trips, every kind of bad file is refused
// with a reason, and a newer minor version's additions are skipped.

#include "patterns/PatternFile.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
TestSetup withoutSender()
{
    TestSetup s;
    s.runSender = false;
    return s;
}

void scramble(TalvaneSeqProcessor& proc, int seed)
{
    juce::Random random(seed);
    for (auto* p : proc.parameters().patternParameters())
        setAsGesture(*p, juce::roundToInt(p->convertFrom0to1(random.nextFloat())));
}
} // namespace

TEST(PatternFile, OnePatternRoundTripsAndReadsAsText)
{
    TestProcessor proc(withoutSender());
    scramble(proc, 3);
    setAsGesture(*proc.parameters().lane(1).rate, 2);
    setAsGesture(*proc.parameters().trigger().pad[0], 2);
    const auto text = PatternFile::writePattern(proc.parameters(), proc.parameters().currentPattern());
    EXPECT_TRUE(text.contains("format=\"1.0\""));
    EXPECT_TRUE(text.contains("rate=\"1/16\"")) << "choices by their names";
    EXPECT_TRUE(text.contains("pads=\"fast")) << text.substring(0, 400);

    const auto read = PatternFile::read(proc.parameters(), text);
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    EXPECT_FALSE(read.isBank);
    EXPECT_EQ(read.pattern, proc.parameters().currentPattern());
}

TEST(PatternFile, TheBankRoundTrips)
{
    TestProcessor proc(withoutSender());
    for (const int slot : {0, 4, 15})
    {
        proc.patterns().choose(slot);
        scramble(proc, slot + 10);
    }
    proc.patterns().choose(4);
    const auto bank = proc.patterns().contents();
    const auto text = PatternFile::writeBank(proc.parameters(), bank.slots, bank.current);

    TestProcessor other(withoutSender());
    const auto read = PatternFile::read(other.parameters(), text);
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    ASSERT_TRUE(read.isBank);
    other.patterns().replaceAll(read.slots, read.current);
    EXPECT_EQ(other.patterns().currentSlot(), 4);
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        EXPECT_EQ(other.patterns().patternIn(slot), proc.patterns().patternIn(slot)) << "slot " << slot + 1;
}

TEST(PatternFile, BadFilesAreRefusedWithAReason)
{
    TestProcessor proc(withoutSender());
    const auto good = PatternFile::writePattern(proc.parameters(), proc.parameters().currentPattern());
    struct Case
    {
        const char* what;
        juce::String text;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", "DAMAGED"},
        {"not markup", "hello, pattern", "DAMAGED"},
        {"cut short", good.substring(0, good.length() / 2), "DAMAGED"},
        {"another program's file", "<Preset format=\"1.0\"><Pattern/></Preset>", "NOT A TALVANE SEQ"},
        {"no format", "<TalvanePatterns><Pattern/></TalvanePatterns>", "NOT A TALVANE SEQ"},
        {"a newer major version", good.replace("format=\"1.0\"", "format=\"2.0\""), "NEWER"},
        {"no pattern", "<TalvanePatterns format=\"1.0\"/>", "NO PATTERN"},
        {"a value that is none", good.replace("rate=\"1/8\"", "rate=\"fast\""), "NO VALUE FOR"},
        {"a step out of range",
         "<TalvanePatterns format=\"1.0\"><Pattern><Lane number=\"1\" steps=\"1 999\"/>"
         "</Pattern></TalvanePatterns>",
         "NO VALUE FOR LANE 1 STEP 2"},
        {"a slot beyond 16",
         "<TalvanePatterns format=\"1.0\" current=\"1\"><Pattern slot=\"17\"/></TalvanePatterns>",
         "THERE ARE 16"},
        {"deeply nested", juce::String::repeatedString("<a>", 5000), "DAMAGED"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto read = PatternFile::read(proc.parameters(), c.text);
        EXPECT_TRUE(read.problem.contains(c.says)) << read.problem;
    }

    // Found by the fuzzer: a byte claiming a longer UTF-8 sequence than follows, in a tag.
    juce::MemoryBlock broken;
    ASSERT_TRUE(juce::File(TVQ_SOURCE_DIR)
                    .getChildFile("fuzz/corpus/regression-broken-utf8-in-a-tag")
                    .loadFileAsData(broken));
    EXPECT_TRUE(PatternFile::read(proc.parameters(),
                                  juce::String::fromUTF8(static_cast<const char*>(broken.getData()),
                                                         static_cast<int>(broken.getSize())))
                    .problem.contains("DAMAGED"));

    TemporaryFolder folder;
    const auto big = folder.folder.getChildFile("big.xml");
    big.replaceWithText(good + juce::String::repeatedString(" ", static_cast<int>(PatternFiles::kMaxBytes)));
    EXPECT_TRUE(proc.patternFiles().read(big).problem.contains("TOO LARGE"));
    EXPECT_TRUE(proc.patternFiles().read(folder.folder.getChildFile("none.xml"))
                    .problem.contains("NOT FOUND"));
}

TEST(PatternFile, ANewerMinorVersionsAdditionsAreSkippedAndTheRestLoads)
{
    TestProcessor proc(withoutSender());
    const auto text = "<TalvanePatterns format=\"1.3\"><Scale root=\"C\"/><Pattern mood=\"dark\">"
                      "<Lane number=\"2\" on=\"1\" target=\"FM Depth\" swing=\"12\" steps=\"10 20 30\"/>"
                      "<Lane number=\"9\" steps=\"5\"/><Accent/></Pattern></TalvanePatterns>";
    const auto read = PatternFile::read(proc.parameters(), juce::String(text));
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    proc.patterns().replaceCurrent(read.pattern);
    const auto& lane = proc.parameters().lane(1);
    EXPECT_EQ(lane.target->getIndex(), 4);
    EXPECT_EQ(lane.step[0]->get(), 10);
    EXPECT_EQ(lane.step[2]->get(), 30);
    EXPECT_EQ(lane.step[3]->get(), 0) << "what the file does not give is a new instance's";
    EXPECT_EQ(lane.rate->getIndex(), 4);
}
