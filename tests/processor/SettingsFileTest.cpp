/*
 * Runs processors against a settings file in a temporary folder and checks what reaches the disk
 * and what a later processor takes from it. A test may seed the file first, then builds a
 * processor that reads it, changes ports or settings through that processor, and finally opens the
 * file again with a separate PropertiesFile. Order matters: changes wait in memory until an
 * explicit save or until the processor is destroyed, so most tests close an inner scope before
 * they read the result. The processors of one test meet only through the path they share.
 */
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
const juce::String kPort{"Talvane Port"};
const juce::String kInput{"Talvane Out"};

/** What a fresh reader finds in a settings file on disk. */
std::unique_ptr<juce::PropertiesFile> readBack(const juce::File& file)
{
    // A new PropertiesFile loads from disk when it is built, so it cannot see changes that a live
    // processor still holds in memory. Using the same options keeps the format and the case rule
    // for keys identical on both sides.
    return std::make_unique<juce::PropertiesFile>(file, InstanceSettings::fileOptions());
}

// Must return void because ASSERT_TRUE leaves the function with a plain return. A failed save
// therefore ends this helper and marks the test as failed, but the calling test carries on.
void write(const juce::File& file, const juce::StringPairArray& values)
{
    auto settings = readBack(file);
    for (const auto& key : values.getAllKeys())
        settings->setValue(key, values[key]);
    // Saves at once instead of waiting for the delayed save, so the file is complete before a
    // processor opens it.
    ASSERT_TRUE(settings->saveIfNeeded());
}

// Two setups made from the same folder name the same file, which is how a second processor finds
// what the first one left. A test that needs another path or no devices changes the returned setup
// before using it.
TestSetup sharing(const TemporaryFolder& folder)
{
    TestSetup s;
    s.settingsFile = folder.settingsFile();
    // The tests expect remembered ports to be open as soon as the processor is built, so the
    // virtual devices are supplied through the setup and not plugged in afterwards.
    s.plugIn = [](VirtualMidiDevices& d)
    {
        d.plugOutput(kPort);
        d.plugInput(kInput);
    };
    return s;
}
} // namespace

// Pins the values that decide where the file lies and how it is read. A changed name, suffix or
// folder would make existing users' choices seem lost, because the processor would look in a
// different place.
TEST(SettingsFile, OptionsNameThePerUserFile)
{
    const auto o = InstanceSettings::fileOptions();
    EXPECT_EQ(o.applicationName, "Talvane Seq");
    EXPECT_EQ(o.filenameSuffix, "settings");
    EXPECT_EQ(o.folderName, "Talvane Seq");
    EXPECT_EQ(o.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE(o.commonToAllUsers);
    EXPECT_FALSE(o.ignoreCaseOfKeyNames);
    EXPECT_FALSE(o.doNotSave);
    // A change may wait up to three seconds in memory, which is why the other tests save
    // explicitly or destroy the processor before reading.
    EXPECT_EQ(o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ(o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ(o.processLock, nullptr);
    EXPECT_EQ(o.getDefaultFile().getFileName(), "Talvane Seq.settings");

    // Test processors keep theirs elsewhere.
    TestProcessor proc;
    // Guards the isolation of the whole suite: if a test processor used the default file, running
    // the tests would overwrite the settings of the person running them.
    EXPECT_EQ(proc.settings().file(), proc.settingsFile());
    EXPECT_NE(proc.settings().file(), o.getDefaultFile());
}

TEST(SettingsFile, MissingOrDamagedFileGivesTheDefaultsAndIsWrittenAfresh)
{
    struct Case
    {
        const char* what;
        // An absent value and an empty block are different cases: the first leaves no file behind,
        // the second creates one with zero bytes.
        std::optional<juce::MemoryBlock> content; // none: no file at all
    };
    // The tag is never closed, and sizeof minus one drops the terminating zero, so the file ends
    // in the middle of the markup. The channel 3 it mentions must not be picked up; the expected
    // channel stays 16.
    const char garbage[] = "<PROPERTIES><VALUE name=\"channel\" val=\"3\"";
    // After the four letters comes 0x7FFFFFFF in little-endian order, a count of 2147483647 with
    // just three bytes behind it. A reader that believed the count would run far past the end of
    // the data.
    const unsigned char binary[] = {'P', 'R', 'O', 'P', 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    const Case cases[] = {
        {"no file", std::nullopt},
        {"empty file", juce::MemoryBlock()},
        {"cut-off XML", juce::MemoryBlock(garbage, sizeof(garbage) - 1)},
        {"binary header with absurd count", juce::MemoryBlock(binary, sizeof(binary))},
        {"other XML", juce::MemoryBlock("<HELLO channel=\"3\"/>", 20)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        if (c.content)
        {
            ASSERT_TRUE(folder.settingsFile().replaceWithData(c.content->getData(), c.content->getSize()));
        }
        {
            // The inner scope destroys the processor before the file is read, and that destruction
            // writes the port chosen at its end.
            TestProcessor proc{sharing(folder)};
            EXPECT_EQ(proc.settings().channel(), 16);
            EXPECT_EQ(proc.settings().c4(), 72);
            EXPECT_TRUE(chosenOutput(proc).isEmpty());
            EXPECT_TRUE(proc.output().inputPort().isEmpty());
            EXPECT_FALSE(proc.output().midi().outOpen.load());
            EXPECT_EQ(proc.output().warning(), "PICK THE PORT GOING TO THE TALVANE'S MIDI IN: SETTINGS");
            EXPECT_EQ(proc.settings().rememberedScale(), 0.0);
            chooseOutput(proc, kPort);
        }
        const auto back = readBack(folder.settingsFile());
        EXPECT_EQ(back->getValue("outPort"), kPort);
        // Parsing the raw file shows that the damaged content was replaced by a whole XML
        // document; getValue alone would not reveal which format is on disk.
        const auto xml = juce::parseXML(folder.settingsFile());
        ASSERT_NE(xml, nullptr);
        EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    }
}

TEST(SettingsFile, NewInstanceStartsFromTheRememberedChoices)
{
    TemporaryFolder folder;
    juce::StringPairArray values;
    values.set("channel", "5");
    values.set("c4", "60");
    values.set("outPort", kPort);
    values.set("inPort", kInput);
    // A key the processor does not use. It has to survive, so saving must keep unknown entries and
    // not rebuild the file from known ones.
    values.set("other", "kept");
    write(folder.settingsFile(), values);

    {
        TestProcessor proc{sharing(folder)};
        EXPECT_EQ(proc.settings().channel(), 5);
        EXPECT_EQ(proc.settings().c4(), 60);
        EXPECT_EQ(chosenOutput(proc), kPort);
        EXPECT_EQ(proc.output().inputPort(), kInput);
        EXPECT_TRUE(proc.output().midi().outOpen.load());
        EXPECT_TRUE(proc.output().midi().inOpen.load());
        EXPECT_TRUE(proc.output().warning().isEmpty());
        // Writing back what was read is no change: nothing to save.
        EXPECT_FALSE(proc.settings().fileNeedsSaving());
    }

    // A remembered port that is not plugged in stays chosen, closed, with its warning.
    TestSetup unplugged = sharing(folder);
    // Without this callback no virtual device exists, while the file still names both ports.
    unplugged.plugIn = nullptr;
    TestProcessor proc{std::move(unplugged)};
    EXPECT_EQ(chosenOutput(proc), kPort);
    EXPECT_FALSE(proc.output().midi().outOpen.load());
    EXPECT_TRUE(proc.output().deviceMissing());
    EXPECT_EQ(readBack(folder.settingsFile())->getValue("other"), "kept");
}

TEST(SettingsFile, EachSetterWritesItsOwnKeys)
{
    struct Case
    {
        const char* what;
        std::function<void(TalvaneSeqProcessor&)> act;
        // A key stored with an empty value and a missing key mean different things here, and
        // getValue returns an empty string for both. The optional keeps them apart and is checked
        // through containsKey.
        std::map<juce::String, std::optional<juce::String>> expected; // none: key absent
    };
    const Case cases[] = {
        {"a device output", [](TalvaneSeqProcessor& p) { chooseOutput(p, kPort); }, {{"outPort", kPort}}},
        {"the host track",
         [](TalvaneSeqProcessor& p) { p.output().chooseHostTrack(); },
         {{"outPort", "<track>"}}},
        {"an absent device is still remembered",
         [](TalvaneSeqProcessor& p) { chooseOutput(p, "Elsewhere"); },
         {{"outPort", "Elsewhere"}}},
        {"an empty output keeps the remembered one",
         [](TalvaneSeqProcessor& p)
         {
             // Choosing an empty output after a real one must not erase the remembered port. The
             // input behaves the other way: its empty choice is stored as a value of its own.
             chooseOutput(p, kPort);
             chooseOutput(p, {});
         },
         {{"outPort", kPort}}},
        {"an input", [](TalvaneSeqProcessor& p) { p.output().chooseInput(kInput); }, {{"inPort", kInput}}},
        {"an empty input is remembered as empty",
         [](TalvaneSeqProcessor& p)
         {
             p.output().chooseInput(kInput);
             p.output().chooseInput({});
         },
         {{"inPort", ""}}},
        {"ports leave the channel and octave alone",
         [](TalvaneSeqProcessor& p)
         {
             // These setters change the running instance and leave the file alone, so both keys
             // must stay absent even though the port choices that follow do cause a save.
             p.settings().setChannel(3);
             p.settings().setC4(60);
             chooseOutput(p, kPort);
             p.output().chooseInput(kInput);
         },
         {{"channel", std::nullopt}, {"c4", std::nullopt}}},
        {"a heard octave",
         [](TalvaneSeqProcessor& p)
         {
             // The value is only placed in the MIDI object here; the housekeeping tick picks it up
             // and stores it. Without the tick nothing would reach the file.
             p.output().midi().heardC4 = 60;
             p.housekeeping().tick();
         },
         {{"c4", "60"}, {"outPort", std::nullopt}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        {
            TestProcessor proc{sharing(folder)};
            c.act(proc);
        } // saved as the processor goes
        const auto back = readBack(folder.settingsFile());
        for (const auto& [key, value] : c.expected)
        {
            SCOPED_TRACE(key);
            EXPECT_EQ(back->containsKey(key), value.has_value());
            if (value)
            {
                EXPECT_EQ(back->getValue(key), *value);
            }
        }
    }
}

TEST(SettingsFile, SavesAfterTheDelayOnceForABurstAndOnDestruction)
{
    TemporaryFolder folder;
    const auto file = folder.settingsFile();
    {
        TestProcessor proc{sharing(folder)};
        ASSERT_TRUE(proc.settings().saveFileIfNeeded()); // start from a saved file
        EXPECT_FALSE(proc.settings().fileNeedsSaving());

        // Two quick changes wait for the same delayed save, not one each.
        chooseOutput(proc, kPort);
        proc.output().chooseInput(kInput);
        EXPECT_TRUE(proc.settings().fileNeedsSaving());
        // The disk still lacks the first change although the second has been made too, so neither
        // choice wrote the file by itself.
        EXPECT_FALSE(readBack(file)->containsKey("outPort"));
        ASSERT_TRUE(proc.settings().saveFileIfNeeded());
        EXPECT_FALSE(proc.settings().fileNeedsSaving());
        auto back = readBack(file);
        EXPECT_EQ(back->getValue("outPort"), kPort);
        EXPECT_EQ(back->getValue("inPort"), kInput);

        // Choosing the same again is no change.
        chooseOutput(proc, kPort);
        proc.output().chooseInput(kInput);
        EXPECT_FALSE(proc.settings().fileNeedsSaving());

        // A change left pending when the processor goes.
        proc.output().chooseHostTrack();
        EXPECT_TRUE(proc.settings().fileNeedsSaving());
    }
    // Nobody called save after the last choice, so finding it here proves that destruction writes
    // pending changes.
    EXPECT_EQ(readBack(file)->getValue("outPort"), "<track>");

    // The next instance starts with it.
    TestProcessor next{sharing(folder)};
    EXPECT_EQ(chosenOutput(next), kHostTrack);
    EXPECT_TRUE((next.output().route() == tvq::OutputRoute::hostTrack));
    EXPECT_EQ(next.output().inputPort(), kInput);
    EXPECT_TRUE(next.output().midi().inOpen.load());
}

TEST(SettingsFile, UnwritableFolderKeepsWorkingInMemory)
{
    TemporaryFolder folder;
    // The settings "file" is a directory: every save fails.
    const auto blocked = folder.folder.getChildFile("blocked.settings");
    ASSERT_TRUE(blocked.createDirectory());
    TestSetup s = sharing(folder);
    // Replaces the path set by sharing with the directory, while the virtual ports stay plugged in
    // so that opening them can still succeed.
    s.settingsFile = blocked;
    {
        TestProcessor proc{std::move(s)};
        chooseOutput(proc, kPort);
        // The failure is reported to the caller, and the choice and the open port checked next
        // must not be rolled back because of it.
        EXPECT_FALSE(proc.settings().saveFileIfNeeded());
        EXPECT_EQ(proc.settings().rememberedOutput(), kPort);
        EXPECT_TRUE(proc.output().midi().outOpen.load());
    }
    // Checked after destruction, whose own attempt to save must not replace the directory with a
    // file either.
    EXPECT_TRUE(blocked.isDirectory());
}
