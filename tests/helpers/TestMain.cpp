// The main of every JUCE-linked test executable: a message manager for timers, attachments
// and components, then GoogleTest.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <dlfcn.h>

namespace
{
/** JUCE forgives the X server's errors only in an app; a test is none. On an X server with no
    window manager some of the atoms JUCE asks windows for do not exist, and Xlib's own handler
    would end the test at the first window put on the screen. */
void forgiveXErrors()
{
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr) return;
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
        set([](void*, void*) { return 0; });
}
} // namespace
#endif

int main(int argc, char** argv)
{
#if JUCE_LINUX
    forgiveXErrors();
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
