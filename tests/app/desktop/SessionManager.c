// SPDX-License-Identifier: MIT
// A session manager for the tests, speaking XSMP to one client at a time.
// It prints what the client does, one line each, and takes its orders from
// standard input:
//   printed:  listening SESSION_MANAGER-value | registered | interact-request
//             | interact-done CANCEL | save-done SUCCESS | closed
//   orders:   save (a shutdown, any interaction allowed) | die | cancel
//             (the shutdown called off)
// An interaction the client asks for is granted at once.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Runs the manager's side of the session protocol on libSM and libICE from one poll loop over
// standard input, the listening sockets and the accepted connections. What arrives on a connection
// goes through IceProcessMessages, which calls back into the functions that NewClient sets. Orders
// go the other way, from standard input through Order to Client, the client that connected last.
// CloseConnection and the loop in main both take entries out of Connections, so an index into it
// holds only until the next messages are processed.
static SmsConn Client;
static IceConn Connections[8];
static int ConnectionCount;

// Flushes each line, since stdout to a pipe is block buffered and a test waiting for the line
// would otherwise not see it.
static void Say(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

// Gives every client a fresh ID, whatever previous one it names. Returning 1 accepts the
// registration; 0 would have libSM answer that the previous ID is bad.
static Status RegisterClient(SmsConn connection, SmPointer data, char* previousId) {
    (void)data;
    (void)previousId; // libSM's to free
    char* id = SmsGenerateClientID(connection);
    SmsRegisterClientReply(connection, id);
    free(id);
    Say("registered");
    return 1;
}

static void InteractRequest(SmsConn connection, SmPointer data, int dialogType) {
    (void)data;
    (void)dialogType;
    Say("interact-request");
    // With one client there is no other interaction to wait for, so the permission needs no queue.
    SmsInteract(connection);
}

static void InteractDone(SmsConn connection, SmPointer data, Bool cancelShutdown) {
    (void)connection;
    (void)data;
    printf("interact-done %d\n", cancelShutdown ? 1 : 0);
    fflush(stdout);
}

static void SaveYourselfRequest(SmsConn connection, SmPointer data, int saveType, Bool shutdown,
                                int interactStyle, Bool fast, Bool global) {
    (void)data, (void)saveType, (void)shutdown, (void)interactStyle, (void)fast, (void)global;
    (void)connection;
}

static void SaveYourselfPhase2Request(SmsConn connection, SmPointer data) {
    (void)data;
    // Phase 2 is meant to start once the other clients have finished phase 1; with one client it
    // can start at once.
    SmsSaveYourselfPhase2(connection);
}

static void SaveYourselfDone(SmsConn connection, SmPointer data, Bool success) {
    (void)connection;
    (void)data;
    printf("save-done %d\n", success ? 1 : 0);
    fflush(stdout);
}

// Runs inside IceProcessMessages when the client closes its session connection in the orderly way.
static void CloseConnection(SmsConn connection, SmPointer data, int count, char** reasons) {
    (void)data;
    SmFreeReasons(count, reasons);
    // Fetched first, because SmsCleanUp frees the session connection it is read from.
    IceConn ice = SmsGetIceConnection(connection);
    SmsCleanUp(connection);
    // Without negotiation IceCloseConnection closes at once instead of asking the peer whether it
    // still needs the connection.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    // The last entry fills the gap, so the order of the list is not kept: removing the first of A,
    // B, C leaves C, B.
    for (int i = 0; i < ConnectionCount; ++i)
        if (Connections[i] == ice)
            Connections[i] = Connections[--ConnectionCount];
    if (connection == Client)
        Client = NULL;
    Say("closed");
}

static void SetProperties(SmsConn connection, SmPointer data, int count, SmProp** properties) {
    (void)connection;
    (void)data;
    // The callback owns both the properties and the array that holds them, so each is freed before
    // the array.
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    free(properties);
}

static void DeleteProperties(SmsConn connection, SmPointer data, int count, char** names) {
    (void)connection;
    (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

static void GetProperties(SmsConn connection, SmPointer data) {
    (void)data;
    // SetProperties keeps nothing, so the answer is an empty list.
    SmsReturnProperties(connection, 0, NULL);
}

static Status NewClient(SmsConn connection, SmPointer data, unsigned long* mask,
                        SmsCallbacks* callbacks, char** failureReason) {
    (void)data;
    (void)failureReason;
    Client = connection;
    // Also leaves every manager_data NULL, which is what the callbacks then receive as data.
    memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
            SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

// Only processes of this machine reach the test's sockets.
static Bool AnyHost(char* hostName) {
    (void)hostName;
    return True;
}

// Does nothing while no client is connected. An unknown order sends no message.
static void Order(const char* line) {
    if (Client == NULL)
        return;
    if (strcmp(line, "save") == 0)
        SmsSaveYourself(Client, SmSaveBoth, True, SmInteractStyleAny, False);
    else if (strcmp(line, "die") == 0)
        SmsDie(Client);
    else if (strcmp(line, "cancel") == 0)
        SmsShutdownCancelled(Client);
    // libICE buffers what it sends; without the flush the order could stay here while the loop
    // sleeps in poll.
    IceFlush(SmsGetIceConnection(Client));
}

int main(void) {
    char error[256];
    if (!SmsInitialize("tallyvane-tests", "1", NewClient, NULL, AnyHost, sizeof error, error)) {
        fprintf(stderr, "session manager: %s\n", error);
        return 1;
    }
    int listenerCount = 0;
    IceListenObj* listeners = NULL;
    if (!IceListenForConnections(&listenerCount, &listeners, sizeof error, error)) {
        fprintf(stderr, "session manager: %s\n", error);
        return 1;
    }
    // The host check of the ICE listeners is separate from the one given to SmsInitialize, which
    // covers the session protocol on top of them.
    for (int i = 0; i < listenerCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char* networkIds = IceComposeNetworkIdList(listenerCount, listeners);
    // Printed only once the sockets listen, so a client may connect as soon as the line is read.
    printf("listening %s\n", networkIds);
    fflush(stdout);
    free(networkIds);

    char line[64];
    size_t lineLength = 0;
    for (;;) {
        // Room for standard input, up to 8 listeners and up to 8 connections, the limits kept
        // where each is added.
        struct pollfd watched[1 + 8 + 8];
        int count = 0;
        watched[count++] = (struct pollfd){STDIN_FILENO, POLLIN, 0};
        for (int i = 0; i < listenerCount && i < 8; ++i)
            watched[count++] = (struct pollfd){IceGetListenConnectionNumber(listeners[i]), POLLIN, 0};
        // Splits the array: with 2 listeners it is 3, so watched[1] and watched[2] are the
        // listeners and watched[3] is Connections[0].
        const int firstConnection = count;
        for (int i = 0; i < ConnectionCount; ++i)
            watched[count++] = (struct pollfd){IceConnectionNumber(Connections[i]), POLLIN, 0};
        if (poll(watched, (nfds_t)count, -1) < 0)
            return 1;
        if (watched[0].revents) {
            char c;
            // One byte per round, read without stdio, so that no input waits in a buffer poll
            // cannot see.
            if (read(STDIN_FILENO, &c, 1) != 1)
                return 0; // the test has gone
            if (c == '\n') {
                line[lineLength] = '\0';
                Order(line);
                lineLength = 0;
            } else if (lineLength + 1 < sizeof line) {
                // Keeps at most 63 characters, leaving room for the NUL; the rest of a longer line
                // is dropped.
                line[lineLength++] = c;
            }
        }
        for (int i = 1; i < firstConnection; ++i) {
            if (!watched[i].revents)
                continue;
            IceAcceptStatus status;
            // A new connection is appended behind those already polled, so the indexes used below
            // still match; it is polled from the next round on.
            IceConn connection = IceAcceptConnection(listeners[i - 1], &status);
            if (connection != NULL && ConnectionCount < 8)
                Connections[ConnectionCount++] = connection;
        }
        for (int i = firstConnection; i < count; ++i) {
            if (!watched[i].revents)
                continue;
            IceConn connection = Connections[i - firstConnection];
            // An accepted connection stays pending until the ICE setup messages have been
            // exchanged, which takes further rounds of this loop.
            if (IceConnectionStatus(connection) == IceConnectPending) {
                IceProcessMessages(connection, NULL, NULL);
                continue;
            }
            // Reached when the peer goes away without an orderly close. After CloseConnection the
            // result is a different one, so "closed" is not printed twice.
            if (IceProcessMessages(connection, NULL, NULL) == IceProcessMessagesIOError) {
                for (int j = 0; j < ConnectionCount; ++j)
                    if (Connections[j] == connection)
                        Connections[j] = Connections[--ConnectionCount];
                IceSetShutdownNegotiation(connection, False);
                IceCloseConnection(connection);
                Say("closed");
            }
            // Other connections with input lose nothing: poll reports them again in the next
            // round.
            break; // the list may have changed
        }
    }
}
