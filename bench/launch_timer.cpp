// Starts a program and prints how many milliseconds pass until its window with the given title is
// on screen: mapped, and then drawn for the first time. Then ends the program.
// Usage: launch_timer TITLE PROGRAM [ARGUMENT]...
// Prints two numbers: milliseconds to the map, and to the first drawing inside the window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool HasTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    const bool same =
        XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
    if (name != nullptr) {
        XFree(name);
    }
    return same;
}

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: launch_timer TITLE PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0;
    int damageError = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "launch_timer: no X display with the DAMAGE extension\n");
        return 1;
    }
    // Everything drawn on the screen is damage to the root window.
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    Clock::time_point mapped{};
    XRectangle area{};
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (mapped == Clock::time_point{} && event.type == MapNotify &&
            HasTitle(display, event.xmap.window, argv[1])) {
            mapped = Clock::now();
            XWindowAttributes attributes;
            XGetWindowAttributes(display, event.xmap.window, &attributes);
            area = {static_cast<short>(attributes.x), static_cast<short>(attributes.y),
                    static_cast<unsigned short>(attributes.width),
                    static_cast<unsigned short>(attributes.height)};
        } else if (mapped != Clock::time_point{} && event.type == damageEvent + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (damage.area.x < area.x + area.width && area.x < damage.area.x + damage.area.width &&
                damage.area.y < area.y + area.height &&
                area.y < damage.area.y + damage.area.height) {
                break;
            }
        }
    }
    const auto drawn = Clock::now();
    std::printf("%.2f %.2f\n", Milliseconds(start, mapped), Milliseconds(start, drawn));
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
