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
    const auto window = fitWindow();
    if (const auto* display =
            juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.frame.addedTo(window.editor)))
        fitTo(display->userArea);
}

ui::sizing::FitWindow TalvaneSeqEditor::fitWindow() const
{
    ui::sizing::FitWindow window;
    window.editor = getScreenBounds();
    // Only a window of our own (the Standalone's) can be measured and moved from here; in a host
    // the editor sits in the host's window.
    const auto* own = dynamic_cast<const juce::ResizableWindow*>(getTopLevelComponent());
    if (own == nullptr) return window;
    auto whole = own->getScreenBounds();
    if (auto* peer = own->getPeer())
        if (const auto native = peer->getFrameSizeIfPresent()) whole = native->addedTo(whole);
    window.frame = {window.editor.getY() - whole.getY(), window.editor.getX() - whole.getX(),
                    whole.getBottom() - window.editor.getBottom(),
                    whole.getRight() - window.editor.getRight()};
    window.movable = true;
    return window;
}

void TalvaneSeqEditor::fitTo(juce::Rectangle<int> userArea)
{
    using namespace ui::sizing;
    // Set directly, past the resize limits: a fitted window may be larger or smaller than a
    // user could drag it.
    const auto window = fitWindow();
    auto place = fittedPlace(userArea, window);
    if (fitAction(getWidth(), place.getWidth(), proc.settings().widthBeforeFit()) == FitAction::leave)
    {
        const int back = proc.settings().exchangeWidthBeforeFit(0);
        place = keptOnScreen(userArea, window, back, heightFor(back));
    }
    else
    {
        proc.settings().exchangeWidthBeforeFit(getWidth());
    }
    // The window moves first, so it never hangs off the screen at its new size.
    if (window.movable)
        if (auto* own = getTopLevelComponent())
            own->setTopLeftPosition(own->getPosition() + place.getPosition() - window.editor.getPosition());
    setSize(place.getWidth(), place.getHeight());
}

// Defined with the editor, so the processor's own code never reaches into the editor.
juce::AudioProcessorEditor* TalvaneSeqProcessor::createEditor()
{
    return new TalvaneSeqEditor(*this);
}
