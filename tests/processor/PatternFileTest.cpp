// Pattern files: one pattern or the whole bank round trips with the face's numbers, files written
// by earlier builds load to the same steps, every kind of bad file is refused with a reason, and
// a newer minor version's additions are skipped.

#include "patterns/PatternFile.h"
#include "helpers/TestProcessor.h"
#include "patterns/PatternFiles.h"

#include <gtest/gtest.h>

namespace
{
TestSetup withoutSender()
{
    TestSetup s;
    s.runSender = false;
    return s;
}

// Gives the pattern parameters whole values spread over their ranges. The same seed gives the same
// pattern on each run, and different seeds keep the slots of a bank distinct.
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
    // The settings looked for in the text below are fixed after the scrambling, since their random
    // values would be unknown to the test.
    setAsGesture(*proc.parameters().lane(1).rate, 2);
    setAsGesture(*proc.parameters().trigger().pad[0], 2);
    // The face shows a step at 20 as 19, and 0 as off.
    setAsGesture(*proc.parameters().lane(0).step[0], 20);
    setAsGesture(*proc.parameters().lane(0).step[1], 0);
    // A step at 1 is heard as cc 0 and is written as 0, which is not the same as off. At the other
    // end 128 is written as 127, the highest value the face shows.
    setAsGesture(*proc.parameters().lane(0).step[2], 1);
    setAsGesture(*proc.parameters().lane(0).step[3], 128);
    const auto text = PatternFile::writePattern(proc.parameters(), proc.parameters().currentPattern());
    EXPECT_TRUE(text.contains("format=\"2.1\""));
    EXPECT_TRUE(text.contains("rate=\"1/16\"")) << "choices by their names";
    // The quote is left open because just the first pad was fixed; the other pads keep their
    // random settings and follow it in the same attribute.
    EXPECT_TRUE(text.contains("pads=\"fast")) << text.substring(0, 400);
    EXPECT_TRUE(text.contains("steps=\"19 off 0 127 ")) << "steps as the face shows them";

    // Reading returns the pattern without touching the processor, so the result can be compared
    // with the parameters it was written from.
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
    // Moves off slot 16 so that its scrambled values are stored, and makes a slot other than the
    // first or last current, so a lost current slot would show.
    proc.patterns().choose(4);
    const auto bank = proc.patterns().contents();
    const auto text = PatternFile::writeBank(proc.parameters(), bank.slots, bank.current);

    TestProcessor other(withoutSender());
    const auto read = PatternFile::read(other.parameters(), text);
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    ASSERT_TRUE(read.isBank);
    other.patterns().replaceAll(read.slots, read.current);
    EXPECT_EQ(other.patterns().currentSlot(), 4);
    // Compares the empty slots as well: one that came back as a default pattern instead of nothing
    // would fail here.
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        EXPECT_EQ(other.patterns().patternIn(slot), proc.patterns().patternIn(slot)) << "slot " << slot + 1;
}

TEST(PatternFile, BadFilesAreRefusedWithAReason)
{
    TestProcessor proc(withoutSender());
    // The base for several cases, each spoiling one thing in it. The replacements rely on the text
    // they look for, such as a rate of 1/8 in a new pattern. If it were not found, the file would
    // stay good and the case would fail for want of a problem.
    const auto good = PatternFile::writePattern(proc.parameters(), proc.parameters().currentPattern());
    struct Case
    {
        const char* what;
        juce::String text;
        // Part of the message expected, so the wording around it may change without breaking the
        // case.
        const char* says;
    };
    // A step is given as the face shows it, so 127 is the highest and 128 is refused although the
    // parameter itself reaches 128. Numbers must fill the whole word: 1-2 and 40ms are turned down
    // instead of being read as 1 and 40. Steps, lanes and slots are counted from 1 in the
    // messages.
    const Case cases[] = {
        {"empty", "", "DAMAGED"},
        {"not markup", "hello, pattern", "DAMAGED"},
        {"cut short", good.substring(0, good.length() / 2), "DAMAGED"},
        {"another program's file", "<Preset format=\"1.0\"><Pattern/></Preset>", "NOT A TALVANE SEQ"},
        {"no format", "<TalvanePatterns><Pattern/></TalvanePatterns>", "NOT A TALVANE SEQ"},
        {"a newer major version", good.replace("format=\"2.1\"", "format=\"3.0\""), "NEWER"},
        {"a format that is no number", good.replace("format=\"2.1\"", "format=\"two\""), "NOT A TALVANE SEQ"},
        {"no pattern", "<TalvanePatterns format=\"2.0\"/>", "NO PATTERN"},
        {"a value that is none", good.replace("rate=\"1/8\"", "rate=\"fast\""), "NO VALUE FOR"},
        {"a step out of range",
         "<TalvanePatterns format=\"2.0\"><Pattern><Lane number=\"1\" steps=\"1 128\"/>"
         "</Pattern></TalvanePatterns>",
         "\"128\" IS NO VALUE FOR LANE 1 STEP 2"},
        {"a step out of range in format 1",
         "<TalvanePatterns format=\"1.0\"><Pattern><Lane number=\"1\" steps=\"1 999\"/>"
         "</Pattern></TalvanePatterns>",
         "\"999\" IS NO VALUE FOR LANE 1 STEP 2"},
        {"a value that is not wholly a number",
         "<TalvanePatterns format=\"2.0\"><Pattern><Lane number=\"1\" steps=\"1 1-2\"/>"
         "</Pattern></TalvanePatterns>",
         "\"1-2\" IS NO VALUE FOR LANE 1 STEP 2"},
        {"a number with more after it",
         "<TalvanePatterns format=\"2.0\"><Pattern><Lane number=\"3\" glide=\"40ms\"/>"
         "</Pattern></TalvanePatterns>",
         "\"40ms\" IS NO VALUE FOR LANE 3 GLIDE"},
        {"a bad value in a bank names its pattern",
         "<TalvanePatterns format=\"2.0\" current=\"1\"><Pattern slot=\"1\"/><Pattern slot=\"3\">"
         "<Trigger hits=\"x\"/></Pattern></TalvanePatterns>",
         "PATTERN 3: \"x\" IS NO VALUE FOR TRIGGER"},
        {"a slot given twice",
         "<TalvanePatterns format=\"2.0\" current=\"1\"><Pattern slot=\"2\"/><Pattern slot=\"2\"/>"
         "</TalvanePatterns>",
         "SLOT 2 IS GIVEN TWICE"},
        {"a comment left open", good + "<!-- notes", "DAMAGED"},
        {"a slot beyond 16",
         "<TalvanePatterns format=\"2.0\" current=\"1\"><Pattern slot=\"17\"/></TalvanePatterns>",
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
    // The bytes come from a file and have no closing zero, so their number is passed along.
    EXPECT_TRUE(PatternFile::read(proc.parameters(),
                                  juce::String::fromUTF8(static_cast<const char*>(broken.getData()),
                                                         static_cast<int>(broken.getSize())))
                    .problem.contains("DAMAGED"));

    TemporaryFolder folder;
    const auto big = folder.folder.getChildFile("big.xml");
    // A good pattern followed by harmless spaces, longer than the limit by the length of the
    // pattern itself. Its size is therefore the one thing to refuse it for.
    big.replaceWithText(good + juce::String::repeatedString(" ", static_cast<int>(PatternFiles::kMaxBytes)));
    EXPECT_TRUE(proc.patternFiles().read(big).problem.contains("TOO LARGE"));
    // This file was never created in the folder, so the name leads nowhere.
    EXPECT_TRUE(
        proc.patternFiles().read(folder.folder.getChildFile("none.xml")).problem.contains("NOT FOUND"));
}

TEST(PatternFile, ANewerMinorVersionsAdditionsAreSkippedAndTheRestLoads)
{
    TestProcessor proc(withoutSender());
    // The elements Scale and Accent, the attributes mood and accent, and a ninth lane are unknown
    // here and are skipped. A higher minor number alone is no reason to refuse a file, whereas a
    // higher major number is.
    const auto text = "<TalvanePatterns format=\"2.3\"><Scale root=\"C\"/><Pattern mood=\"dark\">"
                      "<Lane number=\"2\" on=\"1\" target=\"FM Depth\" accent=\"12\" steps=\"10 20 30\"/>"
                      "<Lane number=\"9\" steps=\"5\"/><Accent/></Pattern></TalvanePatterns>";
    const auto read = PatternFile::read(proc.parameters(), juce::String(text));
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    // Puts the pattern that was read into the current slot and the parameters, where the values
    // can be checked as a user would find them.
    proc.patterns().replaceCurrent(read.pattern);
    const auto& lane = proc.parameters().lane(1);
    EXPECT_EQ(lane.target->getIndex(), 4);
    EXPECT_EQ(lane.step[0]->get(), 11) << "shown as 10";
    EXPECT_EQ(lane.step[2]->get(), 31);
    EXPECT_EQ(lane.step[3]->get(), 0) << "what the file does not give is a new instance's";
    EXPECT_EQ(lane.rate->getIndex(), 4);
}

namespace
{
juce::File golden(const char* name)
{
    return juce::File(TVQ_SOURCE_DIR).getChildFile("tests/golden").getChildFile(name);
}

/** What the first golden pattern holds, as the build that wrote it was given it: lane 1 rising
    by 8 from 0 as the face shows it, off at step 4 and 127 at step 8, at 1/16 with a 40 ms
    glide; lane 2 on 32 steps from step 3, bouncing, 5 euclid hits turned by 2, 64 and 0 in turn
    every third step; lane 4 off; the trigger row on, fast and cut pads at 1/16T. */
void expectTheGoldenPattern(const TalvaneSeqProcessor& proc)
{
    const auto& l1 = proc.parameters().lane(0);
    for (int k = 0; k < 16; ++k)
    {
        // Step 3 is shown as 16 and held as 17. Step 4 is off, and -1 + 1 gives the 0 that stands
        // for it. Step 8 is shown as 127 and held as 128.
        const int shown = k == 3 ? -1 : k == 7 ? 127 : k * 8; // -1: off
        EXPECT_EQ(l1.step[static_cast<size_t>(k)]->get(), shown + 1) << "lane 1 step " << k + 1;
    }
    EXPECT_EQ(l1.rate->getCurrentChoiceName(), "1/16");
    EXPECT_EQ(l1.glide->get(), 40);
    const auto& l2 = proc.parameters().lane(1);
    EXPECT_EQ(l2.lengthSteps(), 32);
    EXPECT_EQ(l2.first->get(), 3);
    EXPECT_EQ(l2.last->get(), 32);
    EXPECT_EQ(l2.dir->getCurrentChoiceName(), "Bounce");
    EXPECT_EQ(l2.hits->get(), 5);
    EXPECT_EQ(l2.rot->get(), 2);
    // Shown as 64 and 0, so held as 65 and 1. The 1 matters: a 0 here would mean that the steps in
    // between had been read as off.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(l2.step[static_cast<size_t>(k)]->get(), k % 3 == 0 ? 65 : 1) << "lane 2 step " << k + 1;
    EXPECT_FALSE(proc.parameters().lane(3).on->get());
    const char* pads[] = {"on", "off", "off", "off", "on", "off", "fast", "off",
                          "on", "off", "off", "off", "on", "off", "cut",  "off"};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(proc.parameters().trigger().pad[static_cast<size_t>(k)]->getCurrentChoiceName(),
                  juce::String(pads[k]))
            << "pad " << k + 1;
    EXPECT_EQ(proc.parameters().trigger().rate->getCurrentChoiceName(), "1/16T");
}
} // namespace

// Format 1 files must give the same parameter values as when they were written. Both a single
// pattern and a bank are loaded through import(), into a new processor each, so nothing from the
// first can hide a gap in the second.
TEST(PatternFile, FilesOfTheFirstFormatLoadToTheSameSteps)
{
    TestProcessor proc(withoutSender());
    const auto one = proc.patternFiles().import(0, golden("pattern-format-1.0.talvane.xml"));
    ASSERT_TRUE(one.done) << one.notice;
    expectTheGoldenPattern(proc);

    // A bank: slot 1 the pattern above, slot 4 that with lane 1's first 16 steps at 100, slot 9
    // current: slot 4's with lane 1 on the eighth control and the first 16 pads fast.
    TestProcessor bank(withoutSender());
    const auto all = bank.patternFiles().import(0, golden("bank-format-1.0.talvane.xml"));
    ASSERT_TRUE(all.done) << all.notice;
    // The file's own current slot wins over the slot 0 given to import(), which matters for a
    // single pattern. Slot 9 is index 8.
    EXPECT_EQ(bank.patterns().currentSlot(), 8);
    EXPECT_EQ(bank.parameters().lane(0).target->getIndex(), 7);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(bank.parameters().trigger().pad[static_cast<size_t>(k)]->getCurrentChoiceName(),
                  juce::String("fast"));
    // Compares two truths, so it fails both for a slot that should be filled and is empty and for
    // one that is filled without being in the file.
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        EXPECT_EQ(bank.patterns().slotState(slot) == SlotState::empty, slot != 0 && slot != 3 && slot != 8);
    bank.patterns().choose(3);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(bank.parameters().lane(0).step[static_cast<size_t>(k)]->get(), 101) << "shown as 100";
    bank.patterns().choose(0);
    expectTheGoldenPattern(bank);
}

TEST(PatternFile, FilesOfTheSecondFormatLoadToTheSameStepsAndTheirGroove)
{
    // 2.0 gives steps as the face shows them and no groove: every row plays straight.
    TestProcessor straight(withoutSender());
    const auto plain = straight.patternFiles().import(0, golden("pattern-format-2.0.talvane.xml"));
    ASSERT_TRUE(plain.done) << plain.notice;
    expectTheGoldenPattern(straight);
    // With no groove in the file, the parameters must stand at their defaults, compared one by one
    // so that a failure names the one that does not.
    for (const auto* p : straight.parameters().grooveParameters())
        EXPECT_EQ(currentValue(*p), defaultValue(*p)) << p->getParameterID();

    // 2.1, written by hand: the same pattern with groove on lane 1, the trigger row and pads.
    TestProcessor grooved(withoutSender());
    const auto read = grooved.patternFiles().import(0, golden("pattern-format-2.1.talvane.xml"));
    ASSERT_TRUE(read.done) << read.notice;
    expectTheGoldenPattern(grooved);
    const auto& params = grooved.parameters();
    EXPECT_EQ(params.lane(0).chance->get(), 70);
    EXPECT_EQ(params.lane(0).condition->getCurrentChoiceName(), "1 of 2");
    EXPECT_EQ(params.lane(0).swing->get(), 60);
    EXPECT_EQ(params.lane(1).chance->get(), 100) << "a row the file gives no groove plays straight";
    EXPECT_EQ(params.trigger().chance->get(), 90);
    EXPECT_EQ(params.trigger().condition->getCurrentChoiceName(), "Not first");
    EXPECT_EQ(params.trigger().swing->get(), 66);
    EXPECT_EQ(params.seed()->get(), 321);
    struct PadGroove
    {
        int pad, chance, hits;
    };
    // Pads are numbered from 1 here, as people count them, and turned into indices below. Pads 2
    // and 64 are expected to fire always and once, the last one to show that the row is right up
    // to its end.
    for (const auto& g :
         {PadGroove{1, 100, 2}, {5, 50, 1}, {7, 25, 4}, {9, 75, 3}, {2, 100, 1}, {64, 100, 1}})
    {
        // One parameter holds both the chance and the hits of a pad, so its value is taken apart
        // before the two are compared.
        const auto groove =
            tvq::padGroove(currentValue(*params.trigger().padGroove[static_cast<size_t>(g.pad - 1)]));
        EXPECT_EQ(groove.chance, g.chance) << "pad " << g.pad;
        EXPECT_EQ(groove.hits, g.hits) << "pad " << g.pad;
    }

    // Written again and read back, the groove comes through whole.
    TestProcessor again(withoutSender());
    const auto copy = PatternFile::read(again.parameters(), grooved.patternFiles().exportText(0));
    ASSERT_TRUE(copy.problem.isEmpty()) << copy.problem;
    EXPECT_EQ(copy.pattern, grooved.parameters().currentPattern());
}

TEST(PatternFile, GrooveThatIsNoneIsRefusedSayingWhere)
{
    TestProcessor proc(withoutSender());
    // Builds a file around the attributes under test. `pattern` is put directly behind the word
    // Pattern, so text given for it must begin with a space.
    const auto file = [](const juce::String& trigger, const juce::String& pattern = {})
    {
        return "<TalvanePatterns format=\"2.1\"><Pattern" + pattern + "><Trigger " + trigger +
               "/></Pattern></TalvanePatterns>";
    };
    struct Case
    {
        const char* what;
        juce::String text;
        const char* says;
    };
    // Pads take certain chances only, so 33 is refused though it lies within 0 to 100. In that
    // case the 100 before it is accepted and the message points to step 2. The row's own chance
    // and swing are refused for being past their upper ends.
    const Case cases[] = {
        {"a pad chance the pads do not take", file("chances=\"100 33\""),
         "\"33\" IS NO VALUE FOR TRIGGER STEP 2 CHANCE"},
        {"five hits", file("ratchets=\"1 1 5\""), "\"5\" IS NO VALUE FOR TRIGGER STEP 3 HITS"},
        {"hits that are no number", file("ratchets=\"two\""), "\"two\" IS NO VALUE FOR TRIGGER STEP 1 HITS"},
        {"a chance over 100", file("chance=\"120\""), "\"120\" IS NO VALUE FOR TRIGGER CHANCE"},
        {"a swing past 75", file("swing=\"80\""), "\"80\" IS NO VALUE FOR TRIGGER SWING"},
        {"a condition there is not", file("cond=\"sometimes\""),
         "\"sometimes\" IS NO VALUE FOR TRIGGER CONDITION"},
        {"a seed that is no number", file({}, " seed=\"lucky\""), "\"lucky\" IS NO VALUE FOR GROOVE SEED"},
        {"a seed too large", file({}, " seed=\"10000\""), "\"10000\" IS NO VALUE FOR GROOVE SEED"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto read = PatternFile::read(proc.parameters(), c.text);
        EXPECT_TRUE(read.problem.contains(c.says)) << read.problem;
    }
    // Fewer chances or hits than pads: the rest fire always, once.
    const auto some = PatternFile::read(proc.parameters(), file("chances=\"50\" ratchets=\"3 2\""));
    ASSERT_TRUE(some.problem.isEmpty()) << some.problem;
    proc.patterns().replaceCurrent(some.pattern);
    const auto pad = [&proc](int n) {
        return tvq::padGroove(
            currentValue(*proc.parameters().trigger().padGroove[static_cast<size_t>(n - 1)]));
    };
    EXPECT_EQ(pad(1).chance, 50);
    EXPECT_EQ(pad(1).hits, 3);
    EXPECT_EQ(pad(2).chance, 100);
    EXPECT_EQ(pad(2).hits, 2);
    EXPECT_EQ(pad(3).chance, 100);
    EXPECT_EQ(pad(3).hits, 1);
}

TEST(PatternFile, ThePatternWrittenNowReadsBackAndSaysWhatTheFaceShows)
{
    TestProcessor first(withoutSender());
    ASSERT_TRUE(first.patternFiles().import(0, golden("pattern-format-1.0.talvane.xml")).done);
    const auto text = first.patternFiles().exportText(0);
    // The old file's steps as written today: multiples of 8 with step 4 off and step 8 at 127. The
    // space at the end makes sure that 64 is a whole word and not the start of a longer one.
    EXPECT_TRUE(text.contains("steps=\"0 8 16 off 32 40 48 127 64 ")) << text;

    TestProcessor second(withoutSender());
    const auto read = PatternFile::read(second.parameters(), text);
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    second.patterns().replaceCurrent(read.pattern);
    expectTheGoldenPattern(second);
}

TEST(PatternFile, CommentsWhiteSpaceAndManyElementsAreFine)
{
    TestProcessor proc(withoutSender());
    // As someone keeps a file by hand: comments anywhere, steps over several lines.
    juce::String text = "<?xml version=\"1.0\"?>\n<!-- my bass line -->\n"
                        "<TalvanePatterns format=\"2.0\" current=\"2\">\n"
                        "  <!-- the verse -->\n  <Pattern slot=\"2\">\n"
                        "    <Lane number=\"1\" steps=\"  off\t 5\n  127 \"/>  <!-- lane 1 -->\n"
                        "  </Pattern>\n";
    // A later format's rows, far more elements than a bank of today holds.
    for (int i = 0; i < 3000; ++i)
        text << "  <Pattern slot=\"" << (i == 0 ? 3 : 4) << "\"/>\n";
    text << "</TalvanePatterns>\n<!-- the end -->\n";

    auto read = PatternFile::read(proc.parameters(), text);
    // One element is slot 3 and the other 2999 are slot 4. Getting this message, and not one about
    // damage, shows that the comments and the many elements were read without trouble up to the
    // repeated slot.
    EXPECT_TRUE(read.problem.contains("SLOT 4 IS GIVEN TWICE")) << read.problem;

    // Turns all the slot 4 elements into one this format does not know. They are skipped and may
    // repeat, while slots 2 and 3 remain.
    text = text.replace("  <Pattern slot=\"4\"/>\n", "  <Later row=\"1\"/>\n");
    read = PatternFile::read(proc.parameters(), text);
    ASSERT_TRUE(read.problem.isEmpty()) << read.problem;
    ASSERT_TRUE(read.isBank);
    EXPECT_EQ(read.current, 1);
    // Asserted, not just expected, because the lookup below reads through this slot and must not
    // do so when it is empty.
    ASSERT_TRUE(read.slots[1].has_value());
    EXPECT_TRUE(read.slots[2].has_value());
    const auto& first = proc.parameters().patternParameters();
    // A pattern keeps its values in the order of patternParameters(), so a parameter's place in
    // that list is the index of its value. The parameter must be in the list, otherwise the index
    // would be one past the end.
    const auto at = [&](juce::RangedAudioParameter* p) {
        return (
            *read.slots[1])[static_cast<size_t>(std::find(first.begin(), first.end(), p) - first.begin())];
    };
    // The words off, 5 and 127 were parted by spaces, a tab and a line break, and are held as 0, 6
    // and 128.
    EXPECT_EQ(at(proc.parameters().lane(0).step[0]), 0);
    EXPECT_EQ(at(proc.parameters().lane(0).step[1]), 6);
    EXPECT_EQ(at(proc.parameters().lane(0).step[2]), 128);
}
