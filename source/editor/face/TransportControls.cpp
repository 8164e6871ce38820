/*
 * Wires the play button, tempo cell and clock button to the processor's own transport and shows
 * its state again through refresh(). On the internal clock the user drives play and tempo; on MIDI
 * clock both are disabled and show what the clock does. refresh() changes the controls without
 * running their callbacks, so calling it doesn't alter the transport.
 */
#include "editor/face/TransportControls.h"

#include "editor/access/KeyboardButton.h"
#include "editor/face/FaceLayout.h"
#include "editor/look/Look.h"
#include "processor/PluginProcessor.h"

namespace ui
{
TransportControls::TransportControls(TalvaneSeqProcessor& processor)
    : proc(processor)
{
    setKind(play, limeOn, true);
    setKind(clock, plain, false);
    // A click leaves the keyboard with the face, so the space bar plays whatever was clicked last.
    keyboardButton(play);
    keyboardButton(clock);
    play.setExplicitFocusOrder(1);
    tempo.setExplicitFocusOrder(2);
    clock.setExplicitFocusOrder(3);
    tempo.setTitle("tempo");
    play.onClick = [this] { togglePlay(); };
    clock.onClick = [this]
    {
        const History::ScopedAction action(proc.history());
        const bool toMidi = proc.ownTransport().clockSource() == ClockSource::internal;
        proc.ownTransport().setClockSource(toMidi ? ClockSource::midiIn : ClockSource::internal);
        // Switching hands the transport over stopped; the clock's start message starts it.
        proc.ownTransport().setPlay(false);
        refresh();
    };
    play.setTooltip("Play from bar 1, or stop. Space bar does the same.");
    clock.setTooltip("Where the tempo comes from: the tempo cell, or MIDI clock on the MIDI input.");

    // Hundredths of a beat per minute: the arrows and dragging move whole ones and keep the rest.
    tempo.caption = "tempo";
    tempo.lo = juce::roundToInt(OwnTransport::kMinBpm * 100.0);
    tempo.hi = juce::roundToInt(OwnTransport::kMaxBpm * 100.0);
    tempo.stepSize = 100;
    tempo.textSize = 26.0f;
    tempo.arrowZone = 32.0f;
    // Shows only the decimals needed: 12000 takes none, 12050 one (120.5) and 12345 two (123.45).
    tempo.textOf = [](int v) { return juce::String(v / 100.0, v % 100 == 0 ? 0 : (v % 10 == 0 ? 1 : 2)); };
    // Typed in beats per minute, with decimals if need be.
    tempo.parse = [](const juce::String& typed) -> std::optional<int>
    {
        // Takes digits with at most one point, so a sign or a letter is refused. The first and
        // last point are at the same index when there is one, and both are -1 when there is none.
        // "97.5" becomes 9750.
        if (typed.isEmpty() || typed.length() > 9 || !typed.containsOnly("0123456789.") ||
            typed.indexOfChar('.') != typed.lastIndexOfChar('.'))
            return std::nullopt;
        return juce::roundToInt(typed.getDoubleValue() * 100.0);
    };
    tempo.onChange = [this](int v) { proc.ownTransport().setBpm(v / 100.0); };
    tempo.history = &proc.history();
    tempo.setTooltip("Tempo in beats per minute, 20 to 300. Following MIDI clock it shows the clock's.");
    refresh();
}

void TransportControls::addTo(juce::Component& group)
{
    // The casts give the braced list a single element type; without them the loop doesn't compile.
    for (juce::Component* c : {static_cast<juce::Component*>(&play), static_cast<juce::Component*>(&tempo),
                               static_cast<juce::Component*>(&clock)})
        group.addAndMakeVisible(c);
}

// The layout is in face coordinates but setBounds() takes the parent's: x 500 in a group at x 480
// becomes 20.
void TransportControls::place(juce::Point<int> origin)
{
    play.setBounds(faceLayout::playButton.rect() - origin);
    tempo.setBounds(faceLayout::tempoCell.rect() - origin);
    clock.setBounds(faceLayout::clockButton.rect() - origin);
}

void TransportControls::togglePlay()
{
    // Checked here too, because a caller other than the button isn't held back by the button being
    // disabled.
    if (proc.ownTransport().clockSource() != ClockSource::internal) return;
    proc.ownTransport().setPlay(!proc.ownTransport().playRequested());
    refresh();
}

void TransportControls::refresh()
{
    const bool internal = proc.ownTransport().clockSource() == ClockSource::internal;
    // On MIDI clock the button follows what is really playing, not what was requested.
    const bool on = internal ? proc.ownTransport().playRequested() : proc.playState().playing();
    play.setToggleState(on, juce::dontSendNotification);
    play.setButtonText(on ? "stop" : "play");
    play.setEnabled(internal);
    clock.setButtonText(internal ? "internal" : "midi in");
    clock.setTitle(internal ? "tempo from the tempo cell" : "tempo from midi clock");
    const double bpm = internal ? proc.ownTransport().bpm() : proc.ownTransport().bpmNow();
    const int shown = juce::jlimit(tempo.lo, tempo.hi, juce::roundToInt(bpm * 100.0));
    // A cell being dragged keeps the user's value.
    if (shown != tempo.value && !tempo.dragging)
    {
        tempo.value = shown;
        tempo.repaint();
    }
    tempo.setEnabled(internal);
}
} // namespace ui
