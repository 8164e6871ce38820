#include "editor/PluginEditor.h"

#include "editor/EditorSizing.h"
#include "editor/look/Palette.h"
#include "processor/PluginProcessor.h"

#include <optional>

namespace
{
constexpr int kRefreshMs = 33;
constexpr int kTipDelayMs = 500;
} // namespace

TalvaneSeqEditor::TalvaneSeqEditor(TalvaneSeqProcessor& owner)
    : juce::AudioProcessorEditor(owner)
    , proc(owner)
    , face(owner)
    , tips(this, kTipDelayMs)
{
    setLookAndFeel(&look);
    addAndMakeVisible(face);
    face.onFit = [this] { toggleFit(); };

    using namespace ui::sizing;
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    getConstrainer()->setFixedAspectRatio(kAspect);

    std::optional<juce::Rectangle<int>> primary;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        primary = display->userArea;
    const double storedScale = proc.settings().rememberedScale();
    const int width = initialWidth(proc.settings().editorWidth(), storedScale, primary);
    setSize(width, heightFor(width));

    sizing = false;
    startTimer(kRefreshMs);
}

TalvaneSeqEditor::~TalvaneSeqEditor()
{
    stopTimer();
    // The host may close the window well before the settings file's own delayed save.
    proc.settings().saveFileIfNeeded();
    setLookAndFeel(nullptr);
}

void TalvaneSeqEditor::paint(juce::Graphics& g)
{
    // The face paints all it covers, which is the whole window but for a rounding sliver at the
    // edges: filling under it too would double a full paint's largest fill.
    g.excludeClipRegion(getLocalArea(&face, face.getLocalBounds()).reduced(1));
    g.fillAll(ui::bg);
}

void TalvaneSeqEditor::resized()
{
    using namespace ui::sizing;
    // The face always lays out in design units; one transform scales the whole page.
    face.setBounds(0, 0, kDesignWidth, kDesignHeight);
    face.setTransform(juce::AffineTransform::scale(static_cast<float>(getWidth()) / kDesignWidth));

    if (sizing || !remembers(getWidth())) return;
    proc.settings().setEditorWidth(getWidth());
    proc.settings().rememberScale(scaleOf(getWidth()));
}

void TalvaneSeqEditor::timerCallback()
{
    face.refresh(juce::Time::getMillisecondCounterHiRes());
}

void TalvaneSeqEditor::toggleFit()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
        fitTo(display->userArea);
}

void TalvaneSeqEditor::fitTo(juce::Rectangle<int> userArea)
{
    using namespace ui::sizing;
    // Set directly, past the resize limits: a fitted window may be larger or smaller than a
    // user could drag it.
    const auto fitted = fittedSize(userArea);
    if (fitAction(getWidth(), fitted.getWidth(), proc.settings().widthBeforeFit()) == FitAction::leave)
    {
        const int back = proc.settings().exchangeWidthBeforeFit(0);
        setSize(back, heightFor(back));
        return;
    }
    proc.settings().exchangeWidthBeforeFit(getWidth());
    setSize(fitted.getWidth(), fitted.getHeight());
}

// Defined with the editor, so the processor's own code never reaches into the editor.
juce::AudioProcessorEditor* TalvaneSeqProcessor::createEditor()
{
    return new TalvaneSeqEditor(*this);
}
