// Writes the fuzzer's seed states: real saves of a few differently set processors.
// Usage: tvq_fuzz_corpus [folder], by default fuzz/corpus under the working directory.

#include "FuzzProcessor.h"

namespace
{
// Takes the bytes through the call a host uses to save, so each seed is in the form that
// setStateInformation is given back.
void write(TalvaneSeqProcessor& proc, const juce::File& file)
{
    juce::MemoryBlock blob;
    proc.getStateInformation(blob);
    file.replaceWithData(blob.getData(), blob.getSize());
}

// A fixed seed gives the same values on every run, so the corpus can be made again as long as the
// parameters keep their order and ranges.
void setEveryParameter(TalvaneSeqProcessor& proc, int seed)
{
    juce::Random random(seed);
    for (auto* p : proc.getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*>(p);
        const auto& range = ranged.getNormalisableRange();
        const int lo = juce::roundToInt(range.start), hi = juce::roundToInt(range.end);
        // nextInt(n) gives 0 to n - 1, so the + 1 lets hi itself come up: a range of 0 to 3 calls
        // nextInt(4).
        setAsGesture(ranged, lo + random.nextInt(hi - lo + 1));
    }
}
} // namespace

int main(int argc, char** argv)
{
    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                 : juce::File::getCurrentWorkingDirectory().getChildFile("fuzz/corpus");
    folder.createDirectory();

    {
        FuzzProcessor fresh;
        write(*fresh.proc, folder.getChildFile("fresh.state"));
    }
    {
        FuzzProcessor busy;
        auto& p = *busy.proc;
        setEveryParameter(p, 1);
        // These names match the ports that FuzzProcessor plugs in, so this seed names devices that
        // exist there.
        p.setOutputPort("Talvane Out");
        p.setInputPort("Talvane In");
        p.selected = 2;
        p.channel = 3;
        p.c4 = 60;
        p.lfo = 1;
        p.returnToBase = false;
        p.offset = -12.5f;
        p.editorWidth = 1200;
        p.widthBeforeFit = 900;
        write(p, folder.getChildFile("busy-device.state"));
    }
    {
        FuzzProcessor track;
        auto& p = *track.proc;
        setEveryParameter(p, 2);
        p.setOutputPort(TalvaneSeqProcessor::trackPort);
        p.selected = 4;
        p.lfo = 2;
        p.offset = 37.75f;
        p.editorWidth = 1600;
        write(p, folder.getChildFile("busy-track.state"));
    }
    return 0;
}
