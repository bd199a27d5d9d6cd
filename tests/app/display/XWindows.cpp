// Kept apart from the tests: Xlib's macros (None, Status, ...) clash with other headers.
#include "tests/app/display/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <unistd.h>

namespace {

// The title of the window, or "" when it has none yet.
std::string WindowTitle(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::string title;
    // Asks for at most 1024 units of 32 bits, so 4096 bytes of title. A window without the
    // property also gives Success, but leaves data null, and the title stays empty.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // count is in items of the property's format; UTF8_STRING has 8-bit items, so it is the
        // length in bytes.
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) {
        XFree(data);
    }
    return title;
}

} // namespace

// Looks again every 20 ms until the deadline. A display that can't be opened fails at once,
// without another try, and a timeout of 0 returns false without looking. An empty text matches any
// shown window, even one without a title.
bool WaitForWindow(const std::string& displayName, const std::string& text, int timeoutMs)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // Only direct children of the root are listed, so a window that a window manager has put
        // into a frame of its own is not found by its title.
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes{};
                found = XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable &&
                        WindowTitle(display, children[i]).find(text) != std::string::npos;
            }
            XFree(children);
        }
        if (!found) {
            usleep(20000);
        }
    }
    XCloseDisplay(display);
    return found;
}
