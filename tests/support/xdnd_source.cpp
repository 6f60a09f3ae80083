/*
 * Plays the source side of an XDND drop over a display connection opened for that one drop. The
 * paths become a URI list, and a 1x1 window that is never mapped sends the enter and position
 * messages. After that the target's replies drive an event loop: an accepting status brings the
 * drop message, a selection request is answered with the list, and the finished message ends it.
 * The source window has to own the selection before the first message goes out, because the target
 * fetches the data through it. One deadline covers the whole loop.
 */
#include "xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

constexpr long kNewestVersion = 5;

struct Atoms {
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)), enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)), status(XInternAtom(d, "XdndStatus", False)),
          leave(XInternAtom(d, "XdndLeave", False)), drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)), selection(XInternAtom(d, "XdndSelection", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)), uriList(XInternAtom(d, "text/uri-list", False)),
          stamp(XInternAtom(d, "SPOOLWAVE_TEST_STAMP", False)) {}
    Atom aware, enter, position, status, leave, drop, finished, selection, copy, uriList, stamp;
};

// file: URIs, one a line, with every byte outside the unreserved set escaped.
std::string uriList(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) {
        list += "file://";
        for (unsigned char c : path) {
            if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
                list += static_cast<char>(c);
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                list += escaped;
            }
        }
        list += "\r\n";
    }
    return list;
}

class Session {
public:
    explicit Session(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~Session() {
        if (d_ == nullptr)
            return;
        if (source_ != None)
            XDestroyWindow(d_, source_);
        XCloseDisplay(d_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool drop(Window target, int x, int y, const std::string& data, std::chrono::milliseconds timeout) {
        if (d_ == nullptr)
            return false;
        const Atoms atoms(d_);
        // A window that takes no drops gives -1, which min passes through; otherwise the older of
        // the two versions is spoken.
        const long version = std::min(kNewestVersion, awareVersion(target, atoms));
        if (version < 0)
            return false;
        Window child = None;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(d_, target, DefaultRootWindow(d_), x, y, &rootX, &rootY, &child);

        source_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        // Selected before serverTime runs, which would otherwise wait for a property event that
        // never comes.
        XSelectInput(d_, source_, PropertyChangeMask);
        const Time time = serverTime(atoms);
        XSetSelectionOwner(d_, atoms.selection, source_, time);

        // The version sits in the top byte, so 5 gives 83886080. The low bit stays clear, which
        // says that the types offered are all in this message.
        send(target, atoms.enter, {static_cast<long>(source_), version << 24, static_cast<long>(atoms.uriList), 0, 0});
        // Root coordinates, with x in the high 16 bits and y in the low ones: (300, 200) packs to
        // 19661000.
        send(target, atoms.position,
             {static_cast<long>(source_), 0, (static_cast<long>(rootX) << 16) | rootY, static_cast<long>(time),
              static_cast<long>(atoms.copy)});

        const auto deadline = std::chrono::steady_clock::now() + timeout;
        XEvent event;
        while (nextEvent(deadline, &event)) {
            if (event.type == SelectionRequest) {
                answer(event.xselectionrequest, atoms, data);
            } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
                // Bit 0 says whether the target would take a drop at this point. After a refusal
                // it is sent a leave, so that it can end its side of the drag.
                if ((event.xclient.data.l[1] & 1) == 0) {
                    send(target, atoms.leave, {static_cast<long>(source_), 0, 0, 0, 0});
                    return false;
                }
                send(target, atoms.drop, {static_cast<long>(source_), 0, static_cast<long>(time), 0, 0});
            } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
                // Only from version 5 does the finished message carry a success bit; before that,
                // its arrival is all there is to go on.
                return version < 5 || (event.xclient.data.l[1] & 1) != 0;
            }
        }
        return false;
    }

private:
    // The protocol version the window speaks, or -1 if it takes no drops.
    long awareVersion(Window window, const Atoms& atoms) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        long version = -1;
        // Xlib hands back format 32 data as an array of C longs, even where a long has 64 bits,
        // hence the cast below. A missing property leaves the version at -1.
        if (XGetWindowProperty(d_, window, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                               &value) == Success &&
            value != nullptr && count == 1 && format == 32)
            version = *reinterpret_cast<long*>(value);
        if (value != nullptr)
            XFree(value);
        return version;
    }

    // A timestamp from the server, as a property change on our own window carries.
    Time serverTime(const Atoms& atoms) {
        // Appending zero bytes leaves the property's contents alone yet still raises
        // PropertyNotify, whose time is the server's.
        XChangeProperty(d_, source_, atoms.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        do
            XWindowEvent(d_, source_, PropertyChangeMask, &event);
        while (event.xproperty.atom != atoms.stamp);
        return event.xproperty.time;
    }

    void send(Window target, Atom type, const std::array<long, 5>& data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        std::copy(data.begin(), data.end(), event.xclient.data.l);
        XSendEvent(d_, target, False, NoEventMask, &event);
        XFlush(d_);
    }

    void answer(const XSelectionRequestEvent& request, const Atoms& atoms, const std::string& data) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor it was refused. It is replaced only for the one type on offer,
        // and after the data has been stored, since the requestor reads the property once
        // notified.
        reply.xselection.property = None;
        if (request.selection == atoms.selection && request.target == atoms.uriList) {
            XChangeProperty(d_, request.requestor, request.property, atoms.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(d_, request.requestor, False, NoEventMask, &reply);
        XFlush(d_);
    }

    bool nextEvent(std::chrono::steady_clock::time_point deadline, XEvent* event) {
        // XPending also counts events Xlib has already read from the socket; polling without
        // asking it first could sleep while one sat in the queue. The result of poll can be
        // ignored because the loop checks both the queue and the deadline again.
        while (XPending(d_) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                   std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd readable{ConnectionNumber(d_), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(left.count()));
        }
        XNextEvent(d_, event);
        return true;
    }

    // Null if the display could not be opened; drop then returns false and the destructor has
    // nothing to close.
    Display* d_;
    Window source_ = None;
};

}  // namespace

bool dropFiles(const std::string& display, unsigned long window, int x, int y, const std::vector<std::string>& paths,
               std::chrono::milliseconds timeout) {
    Session session(display);
    return session.drop(window, x, y, uriList(paths), timeout);
}
