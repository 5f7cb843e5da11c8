// SPDX-License-Identifier: MIT
#include "tests/e2e/support/x_client.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "tests/e2e/support/wait.h"

namespace inkveil::e2e {
namespace {

/// The connections of XClients, whose X errors are ignored, and the handler that was there
/// before for everyone else's.
struct ErrorRouting {
    // Guards both fields: route_x_error may run on any thread that uses an Xlib connection, while
    // connect and DisplayCloser change the list.
    std::mutex mutex;
    // Connections opened by XClient::connect; each is added after XOpenDisplay succeeds and
    // removed by DisplayCloser once XCloseDisplay returns.
    std::vector<Display*> own;
    // Filled once, by the first connect, with whatever handler XSetErrorHandler replaced; null
    // leaves foreign errors dropped.
    XErrorHandler previous = nullptr;
};

// A function-local static, built on first call, so the first connect and the handler never see it
// half-made.
ErrorRouting& error_routing() {
    static ErrorRouting routing;
    return routing;
}

/// Xlib's default handler ends the process on any error; a test asks about windows that may
/// vanish at any moment, so errors on its own connections only make the call at hand fail,
/// which it reports. Errors on other connections of the process, such as GDK's in the page
/// harness, go to the handler that was there before, so that GDK's error traps still work.
int route_x_error(Display* display, XErrorEvent* event) {
    auto& routing = error_routing();
    XErrorHandler previous = nullptr;
    {
        const std::lock_guard lock(routing.mutex);
        // An error on one of our own connections is swallowed here; the failing request's own
        // return value is what the caller then sees.
        if (std::ranges::find(routing.own, display) != routing.own.end()) return 0;
        // Copied under the lock and called after it is released, so a slow or re-entrant previous
        // handler does not hold the mutex.
        previous = routing.previous;
    }
    return previous ? previous(display, event) : 0;
}

// Frees buffers that Xlib allocated, such as property data, child lists and atom names.
struct XFreeDeleter {
    void operator()(void* data) const {
        if (data) XFree(data);
    }
};

/// A window property as read: its type, format and items.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, XFreeDeleter> data;

    // Format-8 items are bytes, so count is the byte length; a property of any other format gives
    // an empty string.
    std::string bytes() const {
        return format == 8 ? std::string(reinterpret_cast<const char*>(data.get()), count)
                           : std::string();
    }
    /// Format-32 items, which Xlib hands out as longs.
    std::vector<unsigned long> items32() const {
        // Format-8 and format-16 properties give no items.
        if (format != 32) return {};
        // Xlib stores each 32-bit item in a long, so the buffer holds count longs, not count
        // 32-bit words.
        const auto* items = reinterpret_cast<const unsigned long*>(data.get());
        return std::vector<unsigned long>(items, items + count);
    }
};

// Reads at most 1 << 20 32-bit units (4 MiB) in one request; remaining is not consulted. Returns
// nullopt when the request fails, e.g. on a vanished window, or when the property is unset.
std::optional<Property> read_property(Display* display, Window window, Atom name) {
    Property property;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, AnyPropertyType,
                           &property.type, &property.format, &property.count, &remaining,
                           &data) != Success)
        return std::nullopt;
    // Ownership is taken before the None check, so the buffer is freed on every return path.
    property.data.reset(data);
    // Xlib reports an unset property as Success with type None.
    if (property.type == None) return std::nullopt;
    return property;
}

// A Latin-1 byte is its own code point, so bytes of 0x80 and up become two UTF-8 bytes: 0xE9 gives
// 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
std::string latin1_to_utf8(const std::string& text) {
    std::string result;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// Children in XQueryTree order, bottom of the stacking order first. When the query fails, the
// result is empty and *parent is left as it was.
std::vector<Window> children(Display* display, Window window, Window* parent = nullptr) {
    Window root = None;
    Window parent_window = None;
    Window* list = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent_window, &list, &count)) return {};
    // The list is freed once its contents are copied into the vector.
    std::unique_ptr<Window, XFreeDeleter> owned(list);
    if (parent) *parent = parent_window;
    return std::vector<Window>(list, list + count);
}

// Accepts only a name without modifiers: "a" gives its keysym, while "ctrl+a" is an error.
std::expected<KeySym, std::string> single_key(std::string_view name) {
    const auto parsed = KeyCombo::parse(name);
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->modifiers.empty())
        return std::unexpected("one key expected, not \"" + std::string(name) + "\"");
    return parsed->key;
}

}  // namespace

TitleMatch TitleMatch::regex(std::string pattern) {
    TitleMatch match;
    // Compiled before the move on the next line, which would leave pattern empty; std::regex
    // throws std::regex_error on an invalid pattern.
    match.m_pattern.emplace(pattern, std::regex::ECMAScript);
    match.m_text = std::move(pattern);
    return match;
}

bool TitleMatch::matches(const std::string& title) const {
    // regex_match must cover the whole title, so /Ink/ does not match "Inkveil"; without a pattern
    // the comparison is exact equality.
    return m_pattern ? std::regex_match(title, *m_pattern) : title == m_text;
}

std::string TitleMatch::describe() const {
    return m_pattern ? "matching /" + m_text + "/" : "titled \"" + m_text + "\"";
}

void XClient::DisplayCloser::operator()(Display* display) const {
    // Unregistered only after closing, so an error that arrives during XCloseDisplay is still
    // recognised as ours and swallowed.
    XCloseDisplay(display);
    auto& routing = error_routing();
    const std::lock_guard lock(routing.mutex);
    std::erase(routing.own, display);
}

std::expected<XClient, std::string> XClient::connect(const std::string& display_name) {
    // The handler is installed once per process, at the first connect, keeping whichever handler
    // was set before (Xlib's default or a toolkit's).
    static std::once_flag handler_installed;
    std::call_once(handler_installed, [] {
        auto& routing = error_routing();
        const std::lock_guard lock(routing.mutex);
        routing.previous = XSetErrorHandler(route_x_error);
    });
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return std::unexpected("cannot open display " + display_name);
    {
        auto& routing = error_routing();
        const std::lock_guard lock(routing.mutex);
        // Registered before the XTest check: if that check fails, destroying client closes the
        // connection and DisplayCloser removes it again.
        routing.own.push_back(display);
    }
    XClient client(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Every input method sends its events through XTest, so a server without it is refused at
    // connect.
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
        return std::unexpected("display " + display_name + " has no XTEST extension");
    return client;
}

Window XClient::root() const {
    return DefaultRootWindow(display());
}

Rect XClient::screen() const {
    const int number = DefaultScreen(display());
    return {0, 0, DisplayWidth(display(), number), DisplayHeight(display(), number)};
}

void XClient::sync() const {
    // False keeps queued events; the call waits until the server has handled every request, so any
    // errors have been reported by the time it returns.
    XSync(display(), False);
}

Atom XClient::atom(const char* name) const {
    // Creates the atom if it does not exist yet; this costs a round trip on every call.
    return XInternAtom(display(), name, False);
}

// Iterative pre-order depth-first search with an explicit stack; the root itself is examined too,
// though it is never skipped for visibility.
std::vector<Window> XClient::find_windows(const TitleMatch& match, Visibility visibility) const {
    std::vector<Window> found;
    std::vector<Window> pending = {root()};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        // An unviewable window has no viewable descendants: skip its subtree.
        if (visibility == Visibility::Viewable && window != root() && !is_viewable(window))
            continue;
        // A window without a format-8 title is not reported, but its children are still searched.
        if (const auto name = title(window); name && match.matches(*name)) found.push_back(window);
        // A window that vanished meanwhile yields no children, so the search carries on past it.
        const auto below = children(display(), window);
        // Reversed, so that the stack yields them in tree order.
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return found;
}

std::optional<Window> XClient::find_window(const TitleMatch& match, Visibility visibility) const {
    const auto found = find_windows(match, visibility);
    if (found.empty()) return std::nullopt;
    // In tree order an ancestor comes before its descendants, and siblings lower in the stacking
    // order come first.
    return found.front();
}

std::expected<Window, std::string> XClient::wait_for_window_mapped(const TitleMatch& match,
                                                                   Deadline deadline) const {
    // Set inside the predicate, so the id found by the last successful poll survives the wait.
    std::optional<Window> window;
    const auto result = wait_until(
        "a viewable window " + match.describe(),
        [&] { return (window = find_window(match, Visibility::Viewable)).has_value(); }, deadline);
    if (window) return *window;
    // On timeout, the number of matching windows in any state tells "never created" apart from
    // "created but not mapped".
    return std::unexpected(std::string(result.message()) + "; unmapped windows with that title: " +
                           std::to_string(find_windows(match, Visibility::Any).size()));
}

testing::AssertionResult XClient::wait_for_mapped(Window window, Deadline deadline) const {
    return wait_until(
        "window " + std::to_string(window) + " to become viewable",
        [&] { return is_viewable(window); }, deadline);
}

testing::AssertionResult XClient::wait_for_unmapped(Window window, Deadline deadline) const {
    // A destroyed window counts as not viewable too, because is_viewable fails on it.
    return wait_until(
        "window " + std::to_string(window) + " to stop being viewable",
        [&] { return !is_viewable(window); }, deadline);
}

// _NET_WM_NAME is returned as is; WM_NAME is converted from Latin-1 only when typed STRING, and
// other types such as UTF8_STRING are returned raw.
std::optional<std::string> XClient::title(Window window) const {
    if (const auto name = read_property(display(), window, atom("_NET_WM_NAME"));
        name && name->format == 8)
        return name->bytes();
    const auto name = read_property(display(), window, XA_WM_NAME);
    if (!name || name->format != 8) return std::nullopt;
    return name->type == XA_STRING ? latin1_to_utf8(name->bytes()) : name->bytes();
}

// The position comes from translating the window's (0, 0) into root coordinates, so a reparented
// window gets its absolute place; the size excludes the border.
std::optional<Rect> XClient::geometry(Window window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display(), window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display(), window, root(), 0, 0, &x, &y, &child))
        return std::nullopt;
    return Rect{x, y, attributes.width, attributes.height};
}

bool XClient::is_viewable(Window window) const {
    XWindowAttributes attributes;
    // A failed query, such as one on a destroyed window, counts as not viewable.
    return XGetWindowAttributes(display(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Only properties typed ATOM are read; an atom whose name cannot be fetched is skipped.
std::vector<std::string> XClient::atom_list(Window window, const char* property) const {
    const auto value = read_property(display(), window, atom(property));
    if (!value || value->type != XA_ATOM) return {};
    std::vector<std::string> names;
    for (const unsigned long item : value->items32()) {
        std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display(), item));
        if (name) names.emplace_back(name.get());
    }
    return names;
}

// _MOTIF_WM_HINTS holds flags, functions and decorations, in that order. The decorations field
// counts only when flag bit 1 is set: items {2, 0, 0, ...} give 0, while flags 0 give nullopt.
std::optional<unsigned long> XClient::motif_decorations(Window window) const {
    constexpr unsigned long kDecorationsFlag = 1UL << 1;
    const auto value = read_property(display(), window, atom("_MOTIF_WM_HINTS"));
    if (!value) return std::nullopt;
    const auto items = value->items32();
    if (items.size() < 3 || !(items[0] & kDecorationsFlag)) return std::nullopt;
    return items[2];
}

// WM_CLASS holds two NUL-terminated strings. For "inkveil\0Inkveil\0", separator is 7 and end is
// 15, so the class is substr(8, 7). Without any NUL, the whole text is the instance and the class
// is empty.
std::optional<WmClass> XClient::wm_class(Window window) const {
    const auto value = read_property(display(), window, XA_WM_CLASS);
    if (!value || value->format != 8) return std::nullopt;
    const std::string bytes = value->bytes();
    const auto separator = bytes.find('\0');
    if (separator == std::string::npos) return WmClass{bytes, {}};
    const auto end = bytes.find('\0', separator + 1);
    return WmClass{
        bytes.substr(0, separator),
        bytes.substr(separator + 1, end == std::string::npos ? end : end - separator - 1)};
}

// Takes the first format-32 item without checking the type; a property of any other format has no
// items and gives nullopt.
std::optional<Window> XClient::window_property(Window window, const char* property) const {
    const auto value = read_property(display(), window, atom(property));
    if (!value) return std::nullopt;
    const auto items = value->items32();
    if (items.empty() || items.front() == None) return std::nullopt;
    return items.front();
}

std::optional<Window> XClient::active_window() const {
    return window_property(root(), "_NET_ACTIVE_WINDOW");
}

std::optional<Window> XClient::input_focus() const {
    Window focus = None;
    int revert = 0;
    // PointerRoot means the focus follows the pointer, so no window can be named.
    XGetInputFocus(display(), &focus, &revert);
    if (focus == None || focus == PointerRoot) return std::nullopt;
    if (focus == root()) return focus;
    // The window manager sets WM_STATE on the client windows it manages.
    const Atom wm_state = atom("WM_STATE");
    const auto has_state = [&](Window window) {
        return read_property(display(), window, wm_state).has_value();
    };
    // Up towards the root: the nearest ancestor that is a client window.
    Window top = focus;
    // The walk ends at the root, or when a parent query fails and leaves parent as None; top is
    // then the last window below the root, either a frame or a client.
    for (Window window = focus; window != None && window != root();) {
        if (has_state(window)) return window;
        top = window;
        Window parent = None;
        // Only the parent is wanted; the child list is discarded.
        children(display(), window, &parent);
        window = parent;
    }
    // Focus on a window manager's frame: the client window is below it.
    std::deque<Window> pending = {top};
    while (!pending.empty()) {
        const Window window = pending.front();
        pending.pop_front();
        if (has_state(window)) return window;
        for (const Window child : children(display(), window)) pending.push_back(child);
    }
    // No WM_STATE anywhere, as without a window manager: the child of the root is taken as the
    // client.
    return top;
}

std::vector<Window> XClient::stacking_order() const {
    // The property lists client windows, but the fallback lists the root's children, which are
    // frames when a window manager reparents.
    if (const auto value = read_property(display(), root(), atom("_NET_CLIENT_LIST_STACKING"))) {
        const auto items = value->items32();
        return std::vector<Window>(items.begin(), items.end());
    }
    return children(display(), root());
}

std::expected<KeyCode, std::string> XClient::keycode(KeySym keysym) const {
    const KeyCode code = XKeysymToKeycode(display(), keysym);
    // XKeysymToKeycode gives 0 when no key of the current mapping produces the keysym.
    if (code != 0) return code;
    const char* name = XKeysymToString(keysym);
    return std::unexpected("no key of this keyboard produces " +
                           (name ? std::string(name) : std::to_string(keysym)));
}

testing::AssertionResult XClient::send_key(KeySym keysym, bool press) const {
    const auto code = keycode(keysym);
    if (!code) return testing::AssertionFailure() << code.error();
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is sent at
    // once.
    XTestFakeKeyEvent(display(), *code, press ? True : False, CurrentTime);
    sync();
    return testing::AssertionSuccess();
}

testing::AssertionResult XClient::key(std::string_view combo) const {
    const auto parsed = KeyCombo::parse(combo);
    if (!parsed) return testing::AssertionFailure() << parsed.error();
    return key(*parsed);
}

// Modifiers come first and the key last. The first keysym without a key ends the call, before any
// event is sent.
std::expected<std::vector<KeyCode>, std::string> XClient::keycodes(const KeyCombo& combo) const {
    std::vector<KeyCode> codes;
    for (const KeySym keysym : combo.modifiers) {
        const auto code = keycode(keysym);
        if (!code) return std::unexpected(code.error());
        codes.push_back(*code);
    }
    const auto code = keycode(combo.key);
    if (!code) return std::unexpected(code.error());
    codes.push_back(*code);
    return codes;
}

testing::AssertionResult XClient::key(const KeyCombo& combo) const {
    // keycodes resolves every code before press sends an event, so a failed press leaves nothing
    // held.
    if (auto pressed = press(combo); !pressed) return pressed;
    return release(combo);
}

testing::AssertionResult XClient::press(const KeyCombo& combo) const {
    const auto codes = keycodes(combo);
    if (!codes) return testing::AssertionFailure() << codes.error();
    // Every key goes down before a single sync.
    for (const KeyCode code : *codes) XTestFakeKeyEvent(display(), code, True, CurrentTime);
    sync();
    return testing::AssertionSuccess();
}

testing::AssertionResult XClient::release(const KeyCombo& combo) const {
    const auto codes = keycodes(combo);
    if (!codes) return testing::AssertionFailure() << codes.error();
    // Reverse order: ctrl+shift+m is pressed as Ctrl, Shift, m and released as m, Shift, Ctrl.
    for (auto code = codes->rbegin(); code != codes->rend(); ++code)
        XTestFakeKeyEvent(display(), *code, False, CurrentTime);
    sync();
    return testing::AssertionSuccess();
}

testing::AssertionResult XClient::tap(KeySym keysym) const {
    const auto code = keycode(keysym);
    if (!code) return testing::AssertionFailure() << code.error();
    KeyCombo combo{.modifiers = {}, .key = keysym};
    // A keysym on the second level of its key ("exclam", "ISO_Left_Tab") is typed with Shift.
    if (XkbKeycodeToKeysym(display(), *code, 0, 0) != keysym &&
        XkbKeycodeToKeysym(display(), *code, 0, 1) == keysym)
        combo.modifiers.push_back(XK_Shift_L);
    return key(combo);
}

testing::AssertionResult XClient::type(std::string_view text) const {
    for (const char c : text) {
        // Checked one character at a time, so "ab\t" types a and b and then fails at the tab.
        if (c != '\n' && (c < 0x20 || c > 0x7e))
            return testing::AssertionFailure()
                   << "only printable ASCII and line feeds can be typed";
        // Printable ASCII keysyms have the character's own code.
        if (auto tapped = tap(c == '\n' ? XK_Return : static_cast<KeySym>(c)); !tapped)
            return tapped;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult XClient::press_key(KeySym keysym) const {
    return send_key(keysym, true);
}

testing::AssertionResult XClient::release_key(KeySym keysym) const {
    return send_key(keysym, false);
}

testing::AssertionResult XClient::press_key(std::string_view name) const {
    const auto keysym = single_key(name);
    if (!keysym) return testing::AssertionFailure() << keysym.error();
    return send_key(*keysym, true);
}

testing::AssertionResult XClient::release_key(std::string_view name) const {
    const auto keysym = single_key(name);
    if (!keysym) return testing::AssertionFailure() << keysym.error();
    return send_key(*keysym, false);
}

void XClient::move_pointer(int x, int y) const {
    // Absolute coordinates on the default screen.
    XTestFakeMotionEvent(display(), DefaultScreen(display()), x, y, CurrentTime);
    sync();
}

void XClient::button_down(unsigned button) const {
    XTestFakeButtonEvent(display(), button, True, CurrentTime);
    sync();
}

void XClient::button_up(unsigned button) const {
    XTestFakeButtonEvent(display(), button, False, CurrentTime);
    sync();
}

// There is no pacing between the press and the release.
void XClient::click(Point point, unsigned button) const {
    move_pointer(point);
    pace_input();
    button_down(button);
    button_up(button);
}

void XClient::drag(std::span<const Point> path, unsigned button) const {
    // An empty path sends nothing; a one-point path presses and releases with no moves in between.
    if (path.empty()) return;
    move_pointer(path.front());
    pace_input();
    button_down(button);
    for (const Point point : path.subspan(1)) {
        pace_input();
        move_pointer(point);
    }
    pace_input();
    button_up(button);
}

bool XClient::wait_for_event(Deadline deadline) const {
    // Events that Xlib has already read into its queue do not show on the socket, so poll alone
    // could wait while an event is ready.
    if (XPending(display()) > 0) return true;
    pollfd connection{ConnectionNumber(display()), POLLIN, 0};
    // A timeout or an error, including a signal interrupting poll, gives false.
    if (::poll(&connection, 1, deadline.remaining_ms()) <= 0) return false;
    // The bytes that arrived may be replies or errors rather than events, so the queue is checked
    // again.
    return XPending(display()) > 0;
}

Screenshot XClient::capture_root() const {
    return capture(screen());
}

Screenshot XClient::capture(Rect area) const {
    // Flushes pending input and property requests first, so the image shows their effect.
    sync();
    return Screenshot::capture(display(), root(), area);
}

}  // namespace inkveil::e2e
