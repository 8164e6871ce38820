#include "helpers/TestProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>

// A project whose stored state is damaged near its end, opened in a VST3 host: the built plug-in
// takes or refuses the state and the host lives on. The damage sits where JUCE's VST3 wrapper
// keeps a trailer of its own behind our data: eight zero bytes, a value tree, its size as a
// little-endian int64 and the marker "JUCEPrivateData".
namespace
{
const char* const kMarker = "JUCEPrivateData";
constexpr size_t kMarkerBytes = 15;
constexpr size_t kSizeBytes = 8;

struct HostRun
{
    int exitCode = -1; // as the shell saw it: 128 + the signal when one ended the host
    juce::String output;
};

// JUCE's ChildProcess reports a host killed by a signal as having exited with 0, so the host
// runs under a shell that prints its real exit status last. Each run gets a home folder of its
// own: a loaded state remembers its ports there, and the next run would start from them.
HostRun runHost(const juce::File& folder, const juce::StringArray& args)
{
    const auto home = folder.getChildFile("home-" + juce::Uuid().toString());
    home.createDirectory();
    juce::StringArray command{"/bin/sh",
                              "-c",
                              "\"$@\"; echo \"exit $?\"",
                              "sh",
                              "/usr/bin/env",
                              "HOME=" + home.getFullPathName(),
                              TVQ_PLUGIN_HOST_PATH};
    command.addArray(args);

    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    juce::ChildProcess child;
    HostRun run;
    if (child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = child.readAllProcessOutput().trim();
        child.waitForProcessToFinish(60000);
        const auto last = run.output.fromLastOccurrenceOf("\n", false, false);
        if (last.startsWith("exit "))
            run.exitCode = last.fromFirstOccurrenceOf(" ", false, false).getIntValue();
    }
    previous.setAsCurrentWorkingDirectory();
    home.deleteRecursively();
    return run;
}

juce::int64 storedSize(const juce::MemoryBlock& state)
{
    return static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(
        static_cast<const char*>(state.getData()) + state.getSize() - kMarkerBytes - kSizeBytes));
}

void setStoredSize(juce::MemoryBlock& state, juce::int64 size)
{
    auto* at = static_cast<char*>(state.getData()) + state.getSize() - kMarkerBytes - kSizeBytes;
    const auto little = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint64>(size));
    std::memcpy(at, &little, kSizeBytes);
}

bool endsWithMarker(const juce::MemoryBlock& state)
{
    return state.getSize() >= kMarkerBytes &&
           std::memcmp(static_cast<const char*>(state.getData()) + state.getSize() - kMarkerBytes, kMarker,
                       kMarkerBytes) == 0;
}

// Our own data in a component state: everything before the wrapper's trailer, or nothing when
// the trailer is not as the wrapper writes it.
juce::MemoryBlock ourPart(const juce::MemoryBlock& state)
{
    if (!endsWithMarker(state) || state.getSize() < kMarkerBytes + 2 * kSizeBytes) return {};
    const auto size = storedSize(state);
    const auto room = static_cast<juce::int64>(state.getSize() - kMarkerBytes - 2 * kSizeBytes);
    if (size < 0 || size > room) return {};
    return juce::MemoryBlock(state.getData(), static_cast<size_t>(room - size));
}

std::map<juce::String, int> parametersIn(const juce::MemoryBlock& ours)
{
    std::map<juce::String, int> values;
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary(ours.getData(), static_cast<int>(ours.getSize())))
        for (auto* p : xml->getChildWithTagNameIterator("P"))
            values[p->getStringAttribute("id")] = p->getIntAttribute("v");
    return values;
}

class DamagedProject : public ::testing::Test
{
protected:
    // One saved project for all cases: a state with some settings away from the defaults, as
    // the built plug-in saves it through the host (trailer included), and the state of a
    // plug-in that loaded nothing.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        const auto& dir = folder->folder;

        juce::ChildProcess render;
        ASSERT_TRUE(render.start(juce::StringArray{
            TVQ_RENDER_PATH, "--bars", "1", "--out", dir.getChildFile("demo.mid").getFullPathName(),
            "--write-state", dir.getChildFile("demo.state").getFullPathName()}));
        const auto rendered = render.readAllProcessOutput();
        render.waitForProcessToFinish(60000);
        ASSERT_TRUE(dir.getChildFile("demo.state").loadFileAsData(ours)) << rendered;

        const auto saved =
            runHost(dir, {"--load-state", TVQ_VST3_PATH, "--state", "demo.state", "--out", "intact"});
        ASSERT_EQ(saved.exitCode, 0) << saved.output;
        ASSERT_TRUE(dir.getChildFile("intact").loadFileAsData(intact));

        dir.getChildFile("empty").create();
        const auto nothing =
            runHost(dir, {"--load-state", TVQ_VST3_PATH, "--state", "empty", "--out", "defaults"});
        ASSERT_EQ(nothing.exitCode, 0) << nothing.output;
        ASSERT_TRUE(dir.getChildFile("defaults").loadFileAsData(defaults));
    }

    static void TearDownTestSuite() { folder.reset(); }

    // Hands `state` to the built plug-in and returns the host's run and the state it saves after.
    static std::pair<HostRun, juce::MemoryBlock> load(const juce::MemoryBlock& state)
    {
        const auto& dir = folder->folder;
        // JUCE deletes a file it is to fill with nothing.
        const auto given = dir.getChildFile("given");
        given.replaceWithData(state.getData(), state.getSize());
        given.create();
        const auto after = dir.getChildFile("after");
        after.deleteFile();
        auto run = runHost(dir, {"--load-state", TVQ_VST3_PATH, "--state", "given", "--out", "after"});
        juce::MemoryBlock saved;
        after.loadFileAsData(saved);
        return {run, saved};
    }

    static inline std::unique_ptr<TemporaryFolder> folder;
    static inline juce::MemoryBlock ours, intact, defaults;
};

TEST_F(DamagedProject, AnIntactStateCarriesTheWrappersTrailerAndLoadsAsSaved)
{
    ASSERT_FALSE(intact.isEmpty());
    ASSERT_TRUE(endsWithMarker(intact));
    const auto valueTreeBytes = storedSize(intact);
    EXPECT_GT(valueTreeBytes, 0) << "the wrapper keeps the host's bypass in its value tree";
    EXPECT_EQ(ourPart(intact).getSize(), ours.getSize()) << "our data, then the wrapper's trailer";
    EXPECT_EQ(parametersIn(ourPart(intact)), parametersIn(ours));
    ASSERT_EQ(parametersIn(ours).size(), 385u);
    ASSERT_NE(parametersIn(ourPart(defaults)), parametersIn(ours))
        << "the saved project must differ from a new one";

    const auto [run, saved] = load(intact);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("state loaded")) << run.output;
    EXPECT_EQ(saved, intact) << "loading and saving again changes nothing";
}

TEST_F(DamagedProject, DamageNearTheEndNeverCrashesTheHost)
{
    enum class After
    {
        asSaved, // our data loaded: the damage was in the wrapper's trailer only
        asNew,   // nothing loaded: the plug-in is as a new instance
    };
    ASSERT_TRUE(endsWithMarker(intact));
    const auto size = static_cast<juce::int64>(intact.getSize());
    const auto trueSize = storedSize(intact);
    const auto damagedSize = [](juce::int64 stored)
    { return [stored](juce::MemoryBlock& s) { setStoredSize(s, stored); }; };
    const auto cut = [](size_t bytes)
    { return [bytes](juce::MemoryBlock& s) { s.setSize(s.getSize() - bytes); }; };
    const auto flip = [](size_t fromEnd)
    {
        return [fromEnd](juce::MemoryBlock& s)
        { static_cast<char*>(s.getData())[s.getSize() - fromEnd] ^= static_cast<char>(0xA5); };
    };
    const auto replaceWith = [](const juce::MemoryBlock& data)
    { return [data](juce::MemoryBlock& s) { s = data; }; };
    juce::MemoryBlock markerOnly(kMarker, kMarkerBytes), sizeAndMarker(kSizeBytes, true), oursAndMarker(ours);
    sizeAndMarker.append(kMarker, kMarkerBytes);
    oursAndMarker.append(kMarker, kMarkerBytes);

    struct Case
    {
        const char* what;
        std::function<void(juce::MemoryBlock&)> damage;
        const char* says;
        After after;
    };
    const Case cases[] = {
        {"size with a high byte flipped", damagedSize(trueSize | (juce::int64{1} << 40)), "state loaded",
         After::asSaved},
        {"size the largest int64", damagedSize(std::numeric_limits<juce::int64>::max()), "state loaded",
         After::asSaved},
        {"size -1", damagedSize(-1), "state loaded", After::asSaved},
        {"size -1000", damagedSize(-1000), "state loaded", After::asSaved},
        {"size the whole state", damagedSize(size), "state loaded", After::asSaved},
        {"size reaching 4 bytes before the state",
         damagedSize(size - static_cast<juce::int64>(kMarkerBytes + kSizeBytes) - 4), "state loaded",
         After::asSaved},
        {"size 3 too big: our data cut short", damagedSize(trueSize + 3), "state loaded", After::asNew},
        {"size 3 too small", damagedSize(trueSize - 3), "state loaded", After::asSaved},
        {"size zero", damagedSize(0), "state loaded", After::asSaved},
        {"cut inside the marker", cut(4), "state loaded", After::asSaved},
        {"cut inside the size", cut(kMarkerBytes + 3), "state loaded", After::asSaved},
        {"cut inside the value tree", cut(kMarkerBytes + kSizeBytes + 5), "state loaded", After::asSaved},
        {"marker's last byte flipped", flip(1), "state loaded", After::asSaved},
        {"size's top byte flipped", flip(kMarkerBytes + 1), "state loaded", After::asSaved},
        {"value tree's last byte flipped", flip(kMarkerBytes + kSizeBytes + 1), "state loaded",
         After::asSaved},
        {"value tree's first byte flipped", flip(kMarkerBytes + kSizeBytes + static_cast<size_t>(trueSize)),
         "state loaded", After::asSaved},
        {"empty", replaceWith({}), "state refused", After::asNew},
        {"the marker alone", replaceWith(markerOnly), "state loaded", After::asNew},
        {"a zero size and the marker, nothing before", replaceWith(sizeAndMarker), "state loaded",
         After::asNew},
        {"our data and the marker, no size", replaceWith(oursAndMarker), "state loaded", After::asSaved},
    };

    const auto asSaved = parametersIn(ours);
    const auto asNew = parametersIn(ourPart(defaults));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto state = intact;
        c.damage(state);
        const auto [run, saved] = load(state);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        if (run.exitCode != 0) continue; // the other cases still run: each shows its own damage
        EXPECT_TRUE(run.output.contains(c.says)) << run.output;

        // What the plug-in holds after is the saved project or a new one, never a mix.
        EXPECT_TRUE(endsWithMarker(saved)) << run.output;
        EXPECT_EQ(parametersIn(ourPart(saved)), c.after == After::asSaved ? asSaved : asNew);
    }
}
} // namespace
