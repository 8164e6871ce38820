#pragma once

#include "engine/Vocabulary.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

/** The instance's settings, saved with the project, and the per-user settings file that new
    instances start from. The only code that knows the file and its keys. Every value may be
    read from any thread; they are set on the message thread. */
class InstanceSettings
{
public:
    /** The per-user settings file's options: "Talvane Seq" with suffix "settings". */
    static juce::PropertiesFile::Options fileOptions();

    /** Reads the remembered channel and octave; an empty file is the user's settings file. */
    explicit InstanceSettings(const juce::File& file);

    int channel() const noexcept { return channelNow.load(); }
    void setChannel(int midiChannel) noexcept { channelNow.store(midiChannel); }
    /** The user's choice: also where new instances start. */
    void chooseChannel(int midiChannel);

    /** The note number of the unit's C4: 60 or 72. */
    int c4() const noexcept { return c4Now.load(); }
    void setC4(int note) noexcept { c4Now.store(note); }
    /** The user's choice (or the unit heard): also where new instances start. */
    void chooseC4(int note);

    tvq::LfoRestart lfoRestart() const noexcept { return lfo.load(); }
    void setLfoRestart(tvq::LfoRestart restart) noexcept { lfo.store(restart); }

    bool returnToBase() const noexcept { return backToBase.load(); }
    void setReturnToBase(bool back) noexcept { backToBase.store(back); }

    /** Milliseconds added to every hardware message's due time. */
    float offsetMs() const noexcept { return offset.load(); }
    void setOffsetMs(float ms) noexcept { offset.store(ms); }

    /** The row the editor's copy, paste, random and clear act on: 0 to 4. */
    int selectedRow() const noexcept { return selected.load(); }
    void selectRow(int row) noexcept;

    /** The editor's width in this project; 0 before it was first opened. */
    int editorWidth() const noexcept { return width.load(); }
    void setEditorWidth(int w) noexcept { width.store(w); }
    /** The width before "fit" made the editor fit its screen; 0 when it was not fitted. */
    int widthBeforeFit() const noexcept { return beforeFit.load(); }
    /** Sets the width before fitting and returns the one it replaces. */
    int exchangeWidthBeforeFit(int w) noexcept { return beforeFit.exchange(w); }

    /** The settings as the saved state's attributes. */
    void save(juce::XmlElement& root) const;
    /** Settings from a saved state; what it lacks takes the default. */
    void load(const juce::XmlElement& root);

    // The per-user file: the ports and the editor's scale new instances start with.
    juce::String rememberedOutput() const;
    void rememberOutput(const juce::String& savedName);
    juce::String rememberedInput() const;
    bool remembersInput() const;
    void rememberInput(const juce::String& name);
    /** The editor's last scale (0 when none was kept). */
    double rememberedScale() const;
    void rememberScale(double scale);
    /** The folder pattern files were last exported to or imported from; the home folder when
        none was kept or it has gone. */
    juce::File patternFolder() const;
    void rememberPatternFolder(const juce::File& folder);
    /** Writes the file now if anything changed since it was last written. */
    bool saveFileIfNeeded();
    bool fileNeedsSaving() const;
    juce::File file() const;

private:
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::atomic<int> channelNow{16};
    std::atomic<int> c4Now{72};
    std::atomic<tvq::LfoRestart> lfo{tvq::LfoRestart::off};
    std::atomic<bool> backToBase{true};
    std::atomic<float> offset{0.0f};
    std::atomic<int> selected{0};
    std::atomic<int> width{0};
    std::atomic<int> beforeFit{0};
};
