// SPDX-License-Identifier: MIT
// What the tests do to windows on an X server without a window manager:
//   x-windows list        one line per top-level window: id, 1 when it is
//                         mapped (else 0), its title
//   x-windows close ID    the close request a window manager sends
//                         (WM_DELETE_WINDOW)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

// Lists or closes windows by talking to the X server directly through xcb. main connects, finds
// the root window of the display's default screen and hands over to List or Close, whose result
// becomes the exit status. Every request is waited for before the next is sent, which costs round
// trips but keeps the replies in step. Atom creates a name the server does not know yet, and gives
// XCB_ATOM_NONE when the request fails.
static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

// Children of the root come in stacking order, bottom first. A window destroyed after the tree was
// read gives no replies and is printed as unmapped with an empty title.
static int List(xcb_connection_t* connection, xcb_window_t root) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), NULL);
    if (tree == NULL)
        return 1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), NULL);
        // The length counts 4-byte units, so up to 4096 bytes of the title are read.
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY,
                             0, 1024),
            NULL);
        const int mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // The property value has no NUL at its end, so its length bounds the print.
        printf("%u %d %.*s\n", children[i], mapped, name ? xcb_get_property_value_length(name) : 0,
               name ? (const char*)xcb_get_property_value(name) : "");
        free(attributes);
        free(name);
    }
    free(tree);
    return 0;
}

// Returns 1 when the server reports an error, such as for an ID that is no window. 0 means the
// event was sent, not that the window has closed.
static int Close(xcb_connection_t* connection, xcb_window_t window) {
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the data five 32-bit values, which the server swaps for a client of the
    // other byte order.
    event.format = 32;
    event.window = window;
    event.type = Atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           (const char*)&event));
    const int failed = error != NULL;
    free(error);
    return failed;
}

int main(int argc, char** argv) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(NULL, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "x-windows: no X display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For a display such as :0.1 screenNumber is 1, and one step reaches the second screen.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    // Stays 2 for wrong usage; 1 is left for a request that failed.
    int status = 2;
    // Base 0 in strtoul takes the decimal IDs that list prints as well as hexadecimal ones with
    // 0x.
    if (argc == 2 && strcmp(argv[1], "list") == 0)
        status = List(connection, screens.data->root);
    else if (argc == 3 && strcmp(argv[1], "close") == 0)
        status = Close(connection, (xcb_window_t)strtoul(argv[2], NULL, 0));
    else
        fprintf(stderr, "usage: x-windows list | close ID\n");
    xcb_disconnect(connection);
    return status;
}
