// libFuzzer target: any bytes a host might hand back as a saved state.

#include "FuzzProcessor.h"
#include "patterns/PatternFile.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
FuzzProcessor* fuzzed = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Built once and kept: states load on top of each other, as in a host that reopens projects.
    static FuzzProcessor processor;
    fuzzed = &processor;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;

    // The same bytes as a pattern file someone opens: read, and if read, loaded as a user would.
    const auto contents = PatternFile::read(
        fuzzed->proc->parameters(),
        juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (contents.problem.isEmpty())
    {
        if (contents.isBank)
            fuzzed->proc->patterns().replaceAll(contents.slots, contents.current);
        else
            fuzzed->proc->patterns().replaceCurrent(contents.pattern);
    }

    fuzzed->proc->setStateInformation(data, static_cast<int>(size));

    // Whatever loaded must save again and read back to the same state.
    juce::MemoryBlock saved;
    fuzzed->proc->getStateInformation(saved);
    fuzzed->proc->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock again;
    fuzzed->proc->getStateInformation(again);
    if (saved != again) __builtin_trap();
    return 0;
}
