/*
 * Keeps two stores behind one object: atomics for this instance's values, which save() and load()
 * carry through the project's XML, and a juce::PropertiesFile for what new instances start from.
 * The constructor takes channel and C4 from the file, and a later load() replaces them with the
 * project's. Only the choose and remember methods change the file's values, so loading a project
 * leaves them alone. Changes are held in memory first and reach the disk after the delay set in
 * fileOptions() or on saveFileIfNeeded().
 */
#include "processor/InstanceSettings.h"

#include "engine/Controls.h"

#include <cmath>

namespace
{
// The settings page's range: a loaded offset beyond it (or not a number at all) would make
// every hardware message due at a time that never comes, and the sender sends in order.
constexpr double kOffsetMinMs = -50.0;
constexpr double kOffsetMaxMs = 100.0;

// The finite check comes first because jlimit would pass NaN through. Infinity also gives 0, while
// 250 gives 100.
float loadedOffset(double ms)
{
    if (!std::isfinite(ms)) return 0.0f;
    return static_cast<float>(juce::jlimit(kOffsetMinMs, kOffsetMaxMs, ms));
}

const juce::String kChannelKey{"channel"};
const juce::String kC4Key{"c4"};
const juce::String kOutputKey{"outPort"};
const juce::String kInputKey{"inPort"};
const juce::String kScaleKey{"scale"};
const juce::String kPatternFolderKey{"patternFolder"};
} // namespace

juce::PropertiesFile::Options InstanceSettings::fileOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Talvane Seq";
    o.filenameSuffix = "settings";
    o.folderName = "Talvane Seq";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // A change is written about three seconds later, so a run of changes makes one write.
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

InstanceSettings::InstanceSettings(const juce::File& file)
{
    const auto options = fileOptions();
    settingsFile = std::make_unique<juce::PropertiesFile>(
        file == juce::File() ? options.getDefaultFile() : file, options);
    // The fallbacks match those in load(), so a missing file and a missing attribute give the same
    // values.
    channelNow.store(settingsFile->getIntValue(kChannelKey, 16));
    c4Now.store(settingsFile->getIntValue(kC4Key, 72));
}

void InstanceSettings::chooseChannel(int midiChannel)
{
    setChannel(midiChannel);
    settingsFile->setValue(kChannelKey, midiChannel);
}

void InstanceSettings::chooseC4(int note)
{
    setC4(note);
    settingsFile->setValue(kC4Key, note);
}

void InstanceSettings::selectRow(int row) noexcept
{
    // Clamped because load() passes on whatever the project holds: -1 selects row 0, and anything
    // past the last row selects the trigger row.
    selected.store(juce::jlimit(0, tvq::kTrigRow, row));
}

void InstanceSettings::save(juce::XmlElement& root) const
{
    root.setAttribute("channel", channel());
    root.setAttribute("c4", c4());
    root.setAttribute("lfo", tvq::choiceOf(lfoRestart()));
    root.setAttribute("returnToBase", returnToBase() ? 1 : 0);
    root.setAttribute("offset", static_cast<double>(offsetMs()));
    root.setAttribute("selected", selectedRow());
    root.setAttribute("editorWidth", editorWidth());
    root.setAttribute("widthBeforeFit", widthBeforeFit());
}

void InstanceSettings::load(const juce::XmlElement& root)
{
    setChannel(root.getIntAttribute("channel", 16));
    setC4(root.getIntAttribute("c4", 72));
    // A value no version wrote restarts nothing, as the engine has always read it.
    const int lfoChoice = root.getIntAttribute("lfo", 0);
    // The range is checked before the conversion, so 7 or -1 never becomes an enum value.
    setLfoRestart(lfoChoice >= 0 && lfoChoice <= tvq::choiceOf(tvq::LfoRestart::everyBar)
                      ? tvq::fromChoice<tvq::LfoRestart>(lfoChoice)
                      : tvq::LfoRestart::off);
    setReturnToBase(root.getBoolAttribute("returnToBase", true));
    setOffsetMs(loadedOffset(root.getDoubleAttribute("offset", 0.0)));
    selectRow(root.getIntAttribute("selected", 0));
    // Unlike the other attributes, a missing width keeps the current one.
    if (root.hasAttribute("editorWidth")) setEditorWidth(root.getIntAttribute("editorWidth"));
    beforeFit.store(root.getIntAttribute("widthBeforeFit", 0));
}

juce::String InstanceSettings::rememberedOutput() const
{
    return settingsFile->getValue(kOutputKey, {});
}

void InstanceSettings::rememberOutput(const juce::String& savedName)
{
    settingsFile->setValue(kOutputKey, savedName);
}

juce::String InstanceSettings::rememberedInput() const
{
    return settingsFile->getValue(kInputKey, {});
}

bool InstanceSettings::remembersInput() const
{
    // Tells an input remembered as an empty name from none remembered; rememberedInput() returns
    // an empty string for both.
    return settingsFile->containsKey(kInputKey);
}

void InstanceSettings::rememberInput(const juce::String& name)
{
    settingsFile->setValue(kInputKey, name);
}

double InstanceSettings::rememberedScale() const
{
    return settingsFile->getDoubleValue(kScaleKey);
}

void InstanceSettings::rememberScale(double scale)
{
    settingsFile->setValue(kScaleKey, scale);
}

juce::File InstanceSettings::patternFolder() const
{
    const auto kept = settingsFile->getValue(kPatternFolderKey, {});
    // The absolute path test comes first, since juce::File expects a full path; an empty value
    // fails it and falls through to the home folder.
    if (juce::File::isAbsolutePath(kept) && juce::File(kept).isDirectory()) return juce::File(kept);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

void InstanceSettings::rememberPatternFolder(const juce::File& folder)
{
    if (folder.isDirectory()) settingsFile->setValue(kPatternFolderKey, folder.getFullPathName());
}

bool InstanceSettings::saveFileIfNeeded()
{
    // Also true when there was nothing to write; false means a write failed.
    return settingsFile->saveIfNeeded();
}

bool InstanceSettings::fileNeedsSaving() const
{
    return settingsFile->needsToBeSaved();
}

juce::File InstanceSettings::file() const
{
    return settingsFile->getFile();
}
