/* close-window TITLE SECONDS: waits up to SECONDS for a top-level X11 window named TITLE and asks it
 * to close, the way a window manager does when its close box is clicked (a WM_DELETE_WINDOW client
 * message). Exit 0 when the request was sent, 1 when no such window appeared, 2 without a display.
 * The package check uses it on a virtual display to close an installed station as a user would. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int hasTitle(Display* dpy, Window w, const char* title) {
    XTextProperty prop;
    int same = 0;
    if (XGetWMName(dpy, w, &prop) && prop.value) {
        same = prop.nitems == strlen(title) && memcmp(prop.value, title, prop.nitems) == 0;
        XFree(prop.value);
    }
    return same;
}

static Window findWindow(Display* dpy, Window under, const char* title, int depth) {
    Window root, parent, *children = NULL, found = 0;
    unsigned int n = 0;
    if (hasTitle(dpy, under, title)) return under;
    if (depth > 3 || !XQueryTree(dpy, under, &root, &parent, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; ++i) found = findWindow(dpy, children[i], title, depth + 1);
    if (children) XFree(children);
    return found;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: close-window TITLE SECONDS\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "close-window: no X display\n");
        return 2;
    }
    const double seconds = atof(argv[2]);
    struct timespec start, now, pause = {0, 100 * 1000 * 1000};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        Window w = findWindow(dpy, DefaultRootWindow(dpy), argv[1], 0);
        if (w) {
            XEvent ev;
            memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, w, False, NoEventMask, &ev);
            XFlush(dpy);
            XCloseDisplay(dpy);
            return 0;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > seconds) break;
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "close-window: no window \"%s\" within %s s\n", argv[1], argv[2]);
    XCloseDisplay(dpy);
    return 1;
}
