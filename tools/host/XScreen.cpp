/*
 * Looks at windows through the X server: whether it can be reached, whether an embedded view is
 * cut off, and which pixels an area shows. The three queries each open a connection of their own
 * and close it on return. Failures come back as false or as text in the picture's error. The error
 * handler leaves its code in a variable that the picture reader puts into its message, so the
 * handler must be installed before a read for a refused request to be survived and reported.
 */
#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace xscreen
{
namespace
{
int lastErrorCode = 0;

// Xlib ignores the value returned here; returning at all is what lets the process go on.
int rememberError(Display*, XErrorEvent* event)
{
    lastErrorCode = event->error_code;
    return 0;
}

struct CloseDisplay
{
    void operator()(Display* d) const { XCloseDisplay(d); }
};

struct DestroyImage
{
    void operator()(XImage* i) const { XDestroyImage(i); }
};

int shiftOf(unsigned long mask)
{
    int shift = 0;
    // A mask of 0xff00 gives 8. The test for zero ends the loop when there is no set bit to find.
    while (mask != 0 && (mask & 1u) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// One channel of a pixel as 0..255, whatever its width in the visual.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // Without this, an absent channel would make the division below one by zero.
    if (mask == 0) return 0;
    const auto shift = shiftOf(mask);
    // The largest value the channel can hold: a five-bit channel has 31, so 16 becomes 16 * 255 /
    // 31 = 131 and 31 becomes 255.
    const auto max = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255u / max);
}
// Goes down the window tree depth first and stops at the first view past its parent's right or
// bottom edge. A child's position is relative to its parent: x 10 and width 400 in a parent 400
// wide reach 410, which is cut. A failed query counts as not cut.
bool cutsOff(Display* d, Window window)
{
    XWindowAttributes parent{};
    if (XGetWindowAttributes(d, window, &parent) == 0) return false;
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, window, &root, &parentOfParent, &children, &count) == 0) return false;
    bool cut = false;
    for (unsigned i = 0; i < count && !cut; ++i)
    {
        XWindowAttributes child{};
        // A child that is not viewable is skipped with all its descendants.
        if (XGetWindowAttributes(d, children[i], &child) == 0 || child.map_state != IsViewable) continue;
        cut = child.x + child.width > parent.width || child.y + child.height > parent.height ||
              cutsOff(d, children[i]);
    }
    // The list belongs to the caller of XQueryTree, so the loop ends through its condition, not by
    // a return that would leak it.
    if (children != nullptr) XFree(children);
    return cut;
}
} // namespace

void keepErrorsFromEndingTheProcess()
{
    XSetErrorHandler(rememberError);
}

bool available()
{
    const std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    return display != nullptr;
}

bool cutsOffAnEmbeddedWindow(unsigned long window)
{
    const std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    if (display == nullptr) return false;
    XSync(display.get(), False);
    return cutsOff(display.get(), window);
}

Picture read(unsigned long window, int x, int y, int width, int height, const std::string& displayName)
{
    Picture picture;
    const std::unique_ptr<Display, CloseDisplay> display(
        XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    if (display == nullptr)
    {
        picture.error = "cannot open the X display";
        return picture;
    }
    auto* d = display.get();
    XSync(d, False);
    // Reset only after the sync, so that errors of earlier requests on this connection are not
    // taken for one from the read.
    lastErrorCode = 0;

    // The server gives back only what is on the screen: the whole area must be there.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) == 0 || attributes.map_state != IsViewable)
    {
        picture.error = "the window is not on the screen";
        return picture;
    }
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, attributes.root, x, y, &rootX, &rootY, &child);
    const int screenWidth = attributes.screen->width, screenHeight = attributes.screen->height;
    if (width <= 0 || height <= 0 || rootX < 0 || rootY < 0 || rootX + width > screenWidth ||
        rootY + height > screenHeight)
    {
        picture.error = "the area " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                        std::to_string(rootX) + "," + std::to_string(rootY) + " is not all on the " +
                        std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + " screen";
        return picture;
    }

    const std::unique_ptr<XImage, DestroyImage> image(XGetImage(
        d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap));
    XSync(d, False);
    if (image == nullptr)
    {
        picture.error =
            "the X server did not give the picture (X error " + std::to_string(lastErrorCode) + ")";
        return picture;
    }

    // The size is set only once the image is there: after a failure it stays 0 by 0 with no
    // pixels.
    picture.width = width;
    picture.height = height;
    picture.argb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel(image.get(), column, row);
            picture.argb.push_back(0xff000000u | channel(pixel, image->red_mask) << 16 |
                                   channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask));
        }
    return picture;
}
} // namespace xscreen
