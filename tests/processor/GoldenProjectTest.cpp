// Projects saved by earlier builds load forever. Each state in tests/golden was saved by a build
// of its day and sits beside a plain list of what it must load to; the parameters' IDs, names,
// ranges and defaults, which hosts key automation and saved projects on, are one committed list.
// A change of the state format adds a golden project; it never rewrites one.

#include "StateBlobs.h"
#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Built from the source directory given at compile time, so the tests read, and the disabled
// writer below writes, the committed files whatever the working directory is.
const juce::File kGolden = juce::File(TVQ_SOURCE_DIR).getChildFile("tests/golden");

using Listing = std::map<std::string, std::map<std::string, std::string>>; // section -> key -> value

/** What a user would find after loading: every instance setting and every parameter. */
Listing describe(TalvaneSeqProcessor& proc)
{
    // Indexing creates each section on first use. References into a std::map stay valid as more
    // sections are added, so s, b and p can be held side by side.
    Listing l;
    auto& s = l["settings"];
    s["outPort"] = chosenOutput(proc).toStdString();
    s["inPort"] = proc.output().inputPort().toStdString();
    s["channel"] = std::to_string(proc.settings().channel());
    s["c4"] = std::to_string(proc.settings().c4());
    s["lfo"] = std::to_string(tvq::choiceOf(proc.settings().lfoRestart()));
    s["returnToBase"] = proc.settings().returnToBase() ? "on" : "off";
    // A fixed three decimals keeps the text comparable: -12.5 is listed as "-12.500". The tempo
    // below is written the same way.
    s["offset"] = juce::String(proc.settings().offsetMs(), 3).toStdString();
    s["selected"] = std::to_string(proc.settings().selectedRow());
    s["editorWidth"] = std::to_string(proc.settings().editorWidth());
    s["widthBeforeFit"] = std::to_string(proc.settings().widthBeforeFit());
    s["tempo"] = juce::String(proc.ownTransport().bpm(), 3).toStdString();
    s["signature"] = std::to_string(proc.ownTransport().numerator()) + "/" +
                     std::to_string(proc.ownTransport().denominator());
    s["clockSource"] = proc.ownTransport().clockSource() == ClockSource::midiIn ? "midi in" : "internal";
    auto& b = l["bank"];
    // Slots count from 0 in the code and from 1 in the list, so current slot 6 is written as "7".
    b["current"] = std::to_string(proc.patterns().currentSlot() + 1);
    b["chain"] = proc.patterns().chainOn() ? "on" : "off";
    b["chainBars"] = std::to_string(proc.patterns().chainBars());
    // Each slot as the pattern it plays (the current slot's is the parameters').
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
    {
        // The leading zero keeps the map's alphabetical order the same as the slot order: index 8
        // gives "slot09" and index 9 gives "slot10". Without it, "slot10" would come before
        // "slot2".
        const auto key = "slot" + std::string(slot < 9 ? "0" : "") + std::to_string(slot + 1);
        const auto pattern = proc.patterns().patternIn(slot);
        // An empty slot is written as the word "empty". For a filled one the string starts blank,
        // and that is how the loop below knows to put no space before the first value.
        std::string values = pattern.has_value() ? "" : "empty";
        if (pattern.has_value())
            for (const int v : *pattern)
                values += (values.empty() ? "" : " ") + std::to_string(v);
        b[key] = values;
    }
    auto& p = l["parameters"];
    for (auto* parameter : proc.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            p[ranged->getParameterID().toStdString()] = std::to_string(currentValue(*ranged));
    return l;
}

// Writes the format that parse() reads. The heading becomes a "#" line, which parse() skips.
// Sections and keys come out in the maps' sorted order, so the same listing always gives the same
// text.
std::string toText(const Listing& listing, const juce::String& heading)
{
    std::string text = "# " + heading.toStdString() + "\n";
    for (const auto& [section, entries] : listing)
    {
        text += "\n[" + section + "]\n";
        for (const auto& [key, value] : entries)
            text += key + " = " + value + "\n";
    }
    return text;
}

// Reads back what toText() writes. Blank lines and "#" lines are skipped, and each entry goes into
// the section named by the last bracketed line above it.
Listing parse(const juce::String& text)
{
    Listing l;
    std::string section;
    for (auto line : juce::StringArray::fromLines(text))
    {
        line = line.trim();
        if (line.isEmpty() || line.startsWith("#")) continue;
        // An entry is split at its first "=", so a value may contain that sign itself. A key with
        // nothing after the sign is kept with an empty value, which is how an empty setting
        // survives the round trip.
        if (line.startsWith("["))
            section = line.removeCharacters("[]").toStdString();
        else
            l[section][line.upToFirstOccurrenceOf("=", false, false).trim().toStdString()] =
                line.fromFirstOccurrenceOf("=", false, false).trim().toStdString();
    }
    return l;
}

stateblobs::Bytes read(const juce::File& file)
{
    juce::MemoryBlock block;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    const auto* data = static_cast<const char*>(block.getData());
    return {data, data + block.getSize()};
}

/** The parameter table as hosts see it: index, ID, range, default and name, one a line. */
std::string parameterTable(TalvaneSeqProcessor& proc)
{
    std::string text = "# index id min max default name\n";
    int index = 0;
    for (auto* parameter : proc.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        // Skipped before the index is raised, so the numbers in the table count ranged parameters
        // only and have no gaps.
        if (p == nullptr) continue;
        const auto& range = p->getNormalisableRange();
        // The default is held normalised from 0 to 1, so it is converted to the parameter's own
        // range before it is rounded and listed.
        text += std::to_string(index++) + " " + p->getParameterID().toStdString() + " " +
                std::to_string(juce::roundToInt(range.start)) + " " +
                std::to_string(juce::roundToInt(range.end)) + " " +
                std::to_string(juce::roundToInt(p->convertFrom0to1(p->getDefaultValue()))) + " " +
                p->getName(100).toStdString() + "\n";
    }
    return text;
}

/** A slot's values as a list written before there was groove gives them: what it lists, then
    the groove at its defaults. Anything else as it stands. */
std::string withLaterAdditions(TalvaneSeqProcessor& proc, const std::string& section,
                               const std::string& value)
{
    constexpr int kValuesBeforeGroove = 4 * (11 + 64) + 7 + 64; // each lane's, then the trigger row's
    const auto words = juce::StringArray::fromTokens(juce::String(value), " ", "");
    if (section != "bank" || words.size() != kValuesBeforeGroove) return value;
    std::string grown = value;
    for (const auto* p : proc.parameters().grooveParameters())
        grown += " " + std::to_string(juce::roundToInt(p->convertFrom0to1(p->getDefaultValue())));
    return grown;
}

/** The committed projects: every .state file in the folder. */
juce::Array<juce::File> goldenProjects()
{
    // Looks in the folder itself and not in subfolders. The file system promises no order, so the
    // list is sorted to keep runs alike.
    auto files = kGolden.findChildFiles(juce::File::findFiles, false, "*.state");
    files.sort();
    return files;
}
} // namespace

TEST(GoldenProjects, EveryParameterIsWhereHostsFindIt)
{
    TestProcessor proc;
    const auto expected = kGolden.getChildFile("parameters.txt").loadFileAsString().toStdString();
    // A missing file loads as an empty string, so this also catches a list that is not there.
    ASSERT_FALSE(expected.empty());
    // The whole text is compared, so even a parameter added at the end fails until parameters.txt
    // has its line too. The writer below leaves an existing parameters.txt alone.
    EXPECT_EQ(parameterTable(proc), expected)
        << "hosts key automation and saved projects on these: change none, add new ones at the end";
    // JUCE uses the version hint when it orders Audio Unit parameters, so a changed hint could
    // move a parameter in those hosts.
    for (auto* p : proc.getParameters())
        EXPECT_EQ(p->getVersionHint(), 1);
}

TEST(GoldenProjects, EachLoadsToWhatItsListSaysAndSavesBackToTheSameBytes)
{
    const auto projects = goldenProjects();
    ASSERT_GE(projects.size(), 6);
    for (const auto& file : projects)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const auto expected = parse(file.withFileExtension("txt").loadFileAsString());
        ASSERT_EQ(expected.count("parameters"), 1u) << "no list beside the project";
        const auto blob = read(file);

        TestProcessor proc;
        stateblobs::load(proc, blob);
        const auto loaded = describe(proc);
        for (const auto& [section, entries] : expected)
            for (const auto& [key, value] : entries)
            {
                const auto s = loaded.find(section);
                ASSERT_NE(s, loaded.end()) << section;
                const auto found = s->second.find(key);
                if (found == s->second.end())
                    ADD_FAILURE() << section << " " << key << " is gone";
                else
                    EXPECT_EQ(found->second, withLaterAdditions(proc, section, value))
                        << section << " " << key;
            }
        const auto saved = stateblobs::save(proc);
        const auto original =
            juce::AudioProcessor::getXmlFromBinary(blob.data(), static_cast<int>(blob.size()));
        ASSERT_NE(original, nullptr);
        if (original->getChildByName("Bank") != nullptr)
        {
            EXPECT_EQ(saved, blob) << "saving it again changed its bytes";
        }
        else
        {
            // Saved before there were patterns: the same bytes, plus a bank holding its pattern
            // in slot 1 and nothing else.
            auto again = juce::AudioProcessor::getXmlFromBinary(saved.data(), static_cast<int>(saved.size()));
            ASSERT_NE(again, nullptr);
            auto* bank = again->getChildByName("Bank");
            ASSERT_NE(bank, nullptr);
            EXPECT_EQ(bank->getIntAttribute("current", -1), 0);
            EXPECT_EQ(bank->getNumChildElements(), 0);
            again->removeChildElement(bank, true);
            juce::MemoryBlock withoutBank;
            juce::AudioProcessor::copyXmlToBinary(*again, withoutBank);
            const auto* data = static_cast<const char*>(withoutBank.getData());
            EXPECT_EQ(stateblobs::Bytes(data, data + withoutBank.getSize()), blob)
                << "saving it again changed its bytes";
        }
    }
}

// Writes the golden projects of today's build into tests/golden that are not there yet. Run by
// hand to add a project when the state format changes: one that is there is never rewritten.
//   tvq_tests_processor --gtest_also_run_disabled_tests --gtest_filter='*WriteGolden*'
TEST(GoldenProjects, DISABLED_WriteGoldenProjectsOfThisBuild)
{
    kGolden.createDirectory();
    const auto write = [](TalvaneSeqProcessor& proc, const juce::String& name, const juce::String& what)
    {
        if (kGolden.getChildFile(name + ".state").exists()) return;
        const auto blob = stateblobs::save(proc);
        kGolden.getChildFile(name + ".state").replaceWithData(blob.data(), blob.size());
        TestProcessor fresh;
        stateblobs::load(fresh, blob);
        kGolden.getChildFile(name + ".txt")
            .replaceWithText(toText(describe(fresh), what), false, false, "\n");
    };
    if (!kGolden.getChildFile("parameters.txt").exists())
    {
        TestProcessor proc;
        kGolden.getChildFile("parameters.txt").replaceWithText(parameterTable(proc), false, false, "\n");
    }
    {
        // Three patterns in the bank, the chain on, a slot other than the first current.
        TestProcessor proc;
        const auto& lane = proc.parameters().lane(0);
        for (const int slot : {0, 6, 11})
        {
            proc.patterns().choose(slot);
            for (int k = 0; k < 16; ++k)
                setAsGesture(*lane.step[static_cast<size_t>(k)], 1 + (slot * 16 + k * 7) % 128);
            setAsGesture(*lane.rate, slot % 6);
            setAsGesture(*proc.parameters().trigger().pad[static_cast<size_t>(slot)], 2);
        }
        proc.patterns().choose(6);
        proc.patterns().setChainOn(true);
        proc.patterns().setChainBars(2);
        proc.output().chooseHostTrack();
        write(proc, "bank-three-patterns-chained", "a project with three patterns in its bank, chained");
    }
    {
        TestProcessor proc;
        // Every parameter one step away from its default (wrapping at the top of its range).
        for (auto* parameter : proc.getParameters())
        {
            auto& p = *dynamic_cast<juce::RangedAudioParameter*>(parameter);
            const auto& range = p.getNormalisableRange();
            const int lo = juce::roundToInt(range.start), hi = juce::roundToInt(range.end);
            const int def = juce::roundToInt(p.convertFrom0to1(p.getDefaultValue()));
            setAsGesture(p, def < hi ? def + 1 : lo);
        }
        chooseOutput(proc, "USB MIDI Interface");
        proc.output().chooseInput("Keyboard In");
        proc.settings().setChannel(5);
        proc.settings().setC4(60);
        proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
        proc.settings().setReturnToBase(false);
        proc.settings().setOffsetMs(-12.5f);
        proc.settings().selectRow(3);
        proc.settings().setEditorWidth(1234);
        proc.settings().exchangeWidthBeforeFit(987);
        write(proc, "host-every-setting",
              "a host's project with every parameter and instance setting away from its default");
    }
    {
        TestProcessor proc;
        write(proc, "host-new-instance", "a host's project of a new instance");
    }
    {
        TestProcessor proc;
        proc.ownTransport().setActive(true);
        proc.ownTransport().setBpm(97.5);
        proc.ownTransport().setSignature(7, 8);
        proc.ownTransport().setClockSource(ClockSource::midiIn);
        proc.output().chooseHostTrack();
        write(proc, "standalone-transport", "a Standalone project with its transport");
    }
    {
        // Groove in two slots: chance, conditions, swing, pads that roll, each slot its seed.
        TestProcessor proc;
        const auto& params = proc.parameters();
        for (const int slot : {0, 2})
        {
            proc.patterns().choose(slot);
            setAsGesture(*params.lane(0).chance, slot == 0 ? 60 : 35);
            setAsGesture(*params.lane(1).condition, slot == 0 ? 1 : 7);
            setAsGesture(*params.lane(2).swing, 66);
            setAsGesture(*params.trigger().chance, 80);
            setAsGesture(*params.trigger().swing, 58);
            setAsGesture(*params.trigger().pad[3], 1);
            setAsGesture(*params.trigger().padGroove[3], tvq::padGrooveIndex({75, 3}));
            setAsGesture(*params.seed(), slot == 0 ? 1234 : 9876);
        }
        proc.patterns().setChainOn(true);
        write(proc, "groove-in-two-slots", "groove in two slots of the bank, each with its seed, the chain on");
    }
    // The fuzzer's seeds were saved by the first builds that saved anything.
    for (const auto* name : {"fresh", "busy-device", "busy-track"})
    {
        if (kGolden.getChildFile("first-builds-" + juce::String(name) + ".state").exists()) continue;
        const auto seed = juce::File(TVQ_SOURCE_DIR)
                              .getChildFile("fuzz/corpus")
                              .getChildFile(juce::String(name) + ".state");
        TestProcessor proc;
        stateblobs::load(proc, read(seed));
        seed.copyFileTo(kGolden.getChildFile("first-builds-" + juce::String(name) + ".state"));
        kGolden.getChildFile("first-builds-" + juce::String(name) + ".txt")
            .replaceWithText(toText(describe(proc), "the fuzzer's seed \"" + juce::String(name) +
                                                        "\", saved by the first builds"),
                             false, false, "\n");
    }
}

TEST(GoldenProjects, AProjectWrittenByHandLoadsAndPlaysAsWritten)
{
    const auto xml = juce::parseXML(kGolden.getChildFile("written-by-hand.xml"));
    ASSERT_NE(xml, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*xml, blob); // as a host keeps it

    TestSetup setup;
    setup.runSender = false;
    TestProcessor proc(setup);
    proc.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

    EXPECT_EQ(proc.settings().channel(), 5);
    EXPECT_EQ(proc.settings().c4(), 60);
    EXPECT_EQ(proc.settings().selectedRow(), 1);
    EXPECT_EQ(chosenOutput(proc), kHostTrack);
    EXPECT_EQ(proc.parameters().base(6)->get(), 100);
    EXPECT_EQ(proc.parameters().lane(1).step[2]->get(), 77);
    EXPECT_EQ(proc.parameters().lane(1).target->getCurrentChoiceName(), "F1 Resonance");
    EXPECT_EQ(proc.patterns().currentSlot(), 3) << "slot 4";
    EXPECT_FALSE(proc.patterns().chainOn());
    EXPECT_EQ(proc.patterns().chainBars(), 2);
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        EXPECT_EQ(proc.patterns().slotState(slot) == SlotState::empty, slot != 3) << slot;

    // One bar at 120 bpm, 48 kHz: step 3 of an eighth-note lane is the second beat.
    OfflineRun run(proc);
    const auto heard = run.play(96000, 512);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].sample, 24000);
    EXPECT_EQ(heard[0].bytes, (std::vector<juce::uint8>{0xD4, 76})) << "pressure 76 on channel 5";
}
