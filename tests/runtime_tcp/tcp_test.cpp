// The TCP client library against plain sockets on 127.0.0.1: connecting and its failures, events
// delivered during event processing, closing from either side, and handle lifetimes.
#include "runtime/core/eventloop.h"
#include "runtime/tcp/tcpsupp.h"
#include "tests/runtime_tcp/loopback_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace tcptest;

namespace {
struct Event {
    unsigned handle;
    int type;
    int err;
};

// Passed as callback data, so the tests also see that the library hands it back.
struct Recorder {
    std::vector<Event> events;
    std::string received;
    bool readOnData = true;
    bool disconnectOnData = false;

    int count(int type, unsigned handle) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
            return e.type == type && e.handle == handle;
        }));
    }
    int countFor(unsigned handle) const {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.handle == handle; }));
    }
};

// Records the event before acting on it, so an event that closes its own conversation is still
// counted. Closing takes precedence over reading. One call reads at most 256 bytes; with neither
// flag set, the bytes stay unread in the conversation.
int recordingCallback(unsigned handle, int type, int err, void* data) {
    auto* r = static_cast<Recorder*>(data);
    r->events.push_back({handle, type, err});
    if (type == TCP_DATAREADY) {
        if (r->disconnectOnData) {
            DisconnectFromTCPServer(handle);
        } else if (r->readOnData) {
            char buf[256];
            int n = ClientTCPRead(handle, buf, sizeof buf, 1000);
            if (n > 0)
                r->received.append(buf, static_cast<std::size_t>(n));
        }
    }
    return 0;
}

// Checks the condition before each round and once more at the end, so a condition met in the last
// round, just past the deadline, still counts. If it already holds, no events are processed at
// all.
bool pumpUntil(const std::function<bool()>& done, double seconds = 3.0) {
    const double start = Timer();
    while (!done() && Timer() - start < seconds)
        ProcessSystemEvents();
    return done();
}

// Runs event processing for a fixed time, for tests that must show that nothing more is delivered.
void pumpFor(double seconds) {
    const double start = Timer();
    while (Timer() - start < seconds)
        ProcessSystemEvents();
}

class TcpConversation : public ::testing::Test {
  protected:
    // Connects to the listener and accepts the far end.
    unsigned connect() {
        unsigned h = 0;
        int rc = ConnectToTCPServer(&h, listener.port(), "127.0.0.1", recordingCallback, &rec, 3000);
        EXPECT_EQ(rc, 0);
        peer = listener.accept();
        EXPECT_GE(peer, 0);
        opened.push_back(h);
        return h;
    }
    // A conversation a test leaves open must not call a recorder that is gone.
    void TearDown() override {
        for (unsigned h : opened)
            DisconnectFromTCPServer(h);
        CloseFd(peer);
    }

    Listener listener;
    Recorder rec;
    int peer = -1;
    std::vector<unsigned> opened;
};

TEST_F(TcpConversation, ConnectsWritesAndDeliversConnectAndDataToTheCallback) {
    const unsigned h = connect();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(OpenTCPConversationCount(), 1);
    // Events wait for event processing: nothing is delivered inside the connect itself.
    EXPECT_TRUE(rec.events.empty());

    EXPECT_EQ(ClientTCPWrite(h, "hello", 5, 3000), 5);
    EXPECT_EQ(ReceiveSome(peer, 2000, 5), "hello");

    // The explicit length keeps the zero byte: built from the bare literal, the string would end
    // after 0x55.
    SendAll(peer, std::string("\x55\x00\x01", 3));
    // TCP may split the three bytes over several events, so the test waits for the total and later
    // asks for at least one data event. The connect event and the data can both be pending by now,
    // yet the connect must come first.
    ASSERT_TRUE(pumpUntil([&] { return rec.received.size() >= 3; }));
    EXPECT_EQ(rec.received, std::string("\x55\x00\x01", 3));
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.front().type, TCP_CONNECT);
    EXPECT_EQ(rec.events.front().handle, h);
    EXPECT_EQ(rec.count(TCP_CONNECT, h), 1);
    EXPECT_GE(rec.count(TCP_DATAREADY, h), 1);

    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
}

TEST_F(TcpConversation, DataReadyIsRaisedAgainWhileBytesStayUnread) {
    rec.readOnData = false;
    const unsigned h = connect();
    SendAll(peer, "abcd");
    ASSERT_TRUE(pumpUntil([&] { return rec.count(TCP_DATAREADY, h) >= 1; }));

    // No new bytes arrive, yet every round of event processing raises the event again.
    const int before = rec.count(TCP_DATAREADY, h);
    // Three rounds must add at least three events, one for each call.
    for (int i = 0; i < 3; ++i)
        ProcessSystemEvents();
    EXPECT_GE(rec.count(TCP_DATAREADY, h), before + 3);

    char buf[16];
    ASSERT_EQ(ClientTCPRead(h, buf, sizeof buf, 1000), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Once the direct read has emptied the conversation, the count must stand still.
    const int afterRead = rec.count(TCP_DATAREADY, h);
    pumpFor(0.2);
    EXPECT_EQ(rec.count(TCP_DATAREADY, h), afterRead);
}

// A burst far larger than one read of the callback: the event comes again as long as bytes wait in
// the system, every byte arrives once and in order, and a read that must not wait finds nothing
// once they are all taken.
TEST_F(TcpConversation, ABurstLargerThanOneReadArrivesWholeAndInOrder) {
    const unsigned h = connect();
    std::string burst;
    for (int i = 0; i < 60000; ++i)
        burst.push_back(static_cast<char>('a' + (i * 7 + i / 251) % 26));
    SendAll(peer, burst);
    ASSERT_TRUE(pumpUntil([&] { return rec.received.size() >= burst.size(); }));
    EXPECT_TRUE(rec.received == burst) << "received " << rec.received.size() << " bytes, not the burst";
    EXPECT_GE(rec.count(TCP_DATAREADY, h), static_cast<int>(burst.size() / 256));
    char buf[8];
    EXPECT_EQ(ClientTCPRead(h, buf, sizeof buf, 0), -11);
    // Bytes that come later are read by the next event, and by a read that waits for them.
    SendAll(peer, "z");
    ASSERT_TRUE(pumpUntil([&] { return rec.received.size() == burst.size() + 1; }));
    EXPECT_EQ(rec.received.back(), 'z');
    SendAll(peer, "w");
    EXPECT_EQ(ClientTCPRead(h, buf, sizeof buf, 2000), 1);
    EXPECT_EQ(buf[0], 'w');
}

// Waiting for the disconnect rather than for the data makes the order visible: were the disconnect
// delivered first, the loop would stop with nothing received.
TEST_F(TcpConversation, PeerCloseDeliversRemainingDataThenDisconnectAndReleasesTheHandle) {
    const unsigned h = connect();
    ASSERT_EQ(SetTCPDisconnectMode(h, TCP_DISCONNECT_AUTO), 0);
    SendAll(peer, "xy");
    CloseFd(peer);
    peer = -1;

    ASSERT_TRUE(pumpUntil([&] { return rec.count(TCP_DISCONNECT, h) == 1; }));
    EXPECT_EQ(rec.received, "xy");
    EXPECT_EQ(rec.events.back().type, TCP_DISCONNECT);
    EXPECT_EQ(rec.events.back().err, 0);

    // Released by the library: the handle is dead and raises nothing more.
    EXPECT_EQ(OpenTCPConversationCount(), 0);
    char buf[4];
    // After the automatic release, read, write and disconnect all answer -12, the code for a
    // handle that is not open.
    EXPECT_EQ(ClientTCPRead(h, buf, sizeof buf, 100), -12);
    EXPECT_EQ(ClientTCPWrite(h, "z", 1, 100), -12);
    EXPECT_EQ(DisconnectFromTCPServer(h), -12);
    const std::size_t n = rec.events.size();
    pumpFor(0.1);
    EXPECT_EQ(rec.events.size(), n);
}

// Counterpart of the automatic mode: the disconnect event arrives, but the conversation stays
// counted until it is closed explicitly. The callback leaves the byte unread so that it can be
// fetched after that event.
TEST_F(TcpConversation, ManualModeKeepsTheConversationUntilTheStationClosesIt) {
    rec.readOnData = false;
    const unsigned h = connect();
    ASSERT_EQ(SetTCPDisconnectMode(h, TCP_DISCONNECT_MANUAL), 0);
    SendAll(peer, "q");
    CloseFd(peer);
    peer = -1;

    ASSERT_TRUE(pumpUntil([&] { return rec.count(TCP_DISCONNECT, h) == 1; }));
    EXPECT_EQ(OpenTCPConversationCount(), 1);
    // What arrived before the close can still be read; after that the conversation is over.
    char buf[4];
    ASSERT_EQ(ClientTCPRead(h, buf, sizeof buf, 100), 1);
    EXPECT_EQ(buf[0], 'q');
    // With the handle still open but the connection over, the code is -14, not the -12 of a
    // released handle.
    EXPECT_EQ(ClientTCPRead(h, buf, sizeof buf, 100), -14);
    EXPECT_EQ(ClientTCPWrite(h, "z", 1, 100), -14);
    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
}

TEST_F(TcpConversation, LocalCloseRaisesNoEventsAndLaterCallsFail) {
    const unsigned h = connect();
    // The connect event has to be delivered first; a close before any event processing would drop
    // it, and the count of 1 below would not hold.
    ASSERT_TRUE(pumpUntil([&] { return rec.count(TCP_CONNECT, h) == 1; }));
    // These bytes are sent while the conversation is open but no events are processed before the
    // close, so they must never reach the callback.
    SendAll(peer, "late");
    ASSERT_EQ(DisconnectFromTCPServer(h), 0);
    CloseFd(peer);
    peer = -1;

    pumpFor(0.3);
    EXPECT_EQ(rec.countFor(h), 1); // the connect event only
    char buf[8];
    EXPECT_EQ(ClientTCPRead(h, buf, sizeof buf, 100), -12);
    EXPECT_EQ(ClientTCPWrite(h, "x", 1, 100), -12);
    EXPECT_EQ(SetTCPDisconnectMode(h, TCP_DISCONNECT_AUTO), -12);
    EXPECT_EQ(DisconnectFromTCPServer(h), -12);
}

// The station may close a conversation from inside its own receive callback.
TEST_F(TcpConversation, CloseFromInsideTheCallbackEndsAllEvents) {
    rec.disconnectOnData = true;
    const unsigned h = connect();
    SendAll(peer, "first");
    ASSERT_TRUE(pumpUntil([&] { return rec.count(TCP_DATAREADY, h) >= 1; }));
    // Both the second message and the peer's close come after the callback has closed the
    // conversation, so neither may raise an event: the data count stays at 1 and the disconnect
    // count at 0.
    SendAll(peer, "second");
    CloseFd(peer);
    peer = -1;
    pumpFor(0.3);
    EXPECT_EQ(rec.count(TCP_DATAREADY, h), 1);
    EXPECT_EQ(rec.count(TCP_DISCONNECT, h), 0);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
}

TEST_F(TcpConversation, HandleValuesAreNeverReused) {
    std::vector<unsigned> seen;
    for (int i = 0; i < 4; ++i) {
        const unsigned h = connect();
        CloseFd(peer);
        peer = -1;
        seen.push_back(h);
        // Rounds 0 and 2 close locally, rounds 1 and 3 wait for the peer's close to be noticed, so
        // both ways of releasing a handle are covered. No mode is set here, and the handle is
        // still released on disconnect.
        if (i % 2 == 0) {
            EXPECT_EQ(DisconnectFromTCPServer(h), 0);
        } else {
            ASSERT_TRUE(pumpUntil([&] { return rec.count(TCP_DISCONNECT, h) == 1; }));
        }
        EXPECT_EQ(OpenTCPConversationCount(), 0);
    }
    std::sort(seen.begin(), seen.end());
    // unique only finds neighbouring duplicates, hence the sort; it returns the end when all four
    // values differ.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0u), 0);
    // A handle that was never handed out.
    EXPECT_EQ(ClientTCPWrite(0, "x", 1, 100), -12);
}

TEST_F(TcpConversation, ReadWithNothingArrivingTimesOut) {
    const unsigned h = connect();
    char buf[8];
    const double start = Timer();
    EXPECT_EQ(ClientTCPRead(h, buf, sizeof buf, 200), -11);
    const double waited = Timer() - start;
    // The lower bound allows some timer slack below the requested 200 ms and shows that the call
    // really waited; the upper bound leaves room for a busy machine.
    EXPECT_GE(waited, 0.15);
    EXPECT_LT(waited, 2.0);
    // The conversation survives a read time-out.
    SendAll(peer, "ok");
    EXPECT_EQ(ClientTCPRead(h, buf, sizeof buf, 2000), 2);
}

TEST_F(TcpConversation, TooManyConversationsAreRefused) {
    std::vector<unsigned> handles;
    std::vector<int> peers;
    int rc = 0;
    while (rc == 0 && handles.size() < 200) {
        unsigned h = 0;
        rc = ConnectToTCPServer(&h, listener.port(), "127.0.0.1", recordingCallback, &rec, 3000);
        if (rc == 0) {
            handles.push_back(h);
            peers.push_back(listener.accept());
        }
    }
    EXPECT_EQ(rc, -6);
    EXPECT_EQ(handles.size(), 64u);
    // Closing one makes room again.
    EXPECT_EQ(DisconnectFromTCPServer(handles.front()), 0);
    unsigned h = 0;
    EXPECT_EQ(ConnectToTCPServer(&h, listener.port(), "127.0.0.1", recordingCallback, &rec, 3000), 0);
    peers.push_back(listener.accept());
    opened = handles;
    opened.push_back(h);
    for (int fd : peers)
        CloseFd(fd);
}

// Measures one second of event processing with an open, silent connection. At least 50 calls in
// that second means an average of at most about 20 ms each, so the loop must neither spin nor
// block.
TEST_F(TcpConversation, IdleConversationLeavesTheProcessorIdle) {
    rec.readOnData = false;
    connect();
    const double cpuStart = ProcessCpuSeconds();
    const double start = Timer();
    double longest = 0;
    int calls = 0;
    while (Timer() - start < 1.0) {
        const double t = Timer();
        ProcessSystemEvents();
        longest = std::max(longest, Timer() - t);
        ++calls;
    }
    // Wide margins for a shared, busy machine: a spinning loop burns the whole second, a blocking
    // one makes a single call last until the next event (never, here).
    EXPECT_LT(ProcessCpuSeconds() - cpuStart, 0.3);
    EXPECT_LT(longest, 0.5);
    EXPECT_GE(calls, 50);
}

// Port numbers just outside 1 to 65535 and an empty or null host give -9, while a valid address
// with nobody listening gives -2.
TEST(TcpConnect, FailuresMapToTheLibraryCodes) {
    Recorder rec;
    RefusingPort refusing;
    Listener listener;
    struct Case {
        const char* what;
        int port;
        const char* host;
        int expected;
    } cases[] = {
        {"port 0", 0, "127.0.0.1", -9},
        {"port 65536", 65536, "127.0.0.1", -9},
        {"negative port", -1, "127.0.0.1", -9},
        {"empty host", listener.port(), "", -9},
        {"no host", listener.port(), nullptr, -9},
        {"refused", refusing.port(), "127.0.0.1", -2},
    };
    for (const auto& c : cases) {
        // An arbitrary non-zero marker: if a failing connect wrote to the handle, even a 0, the
        // comparison below would show it.
        unsigned h = 4711;
        EXPECT_EQ(ConnectToTCPServer(&h, c.port, c.host, recordingCallback, &rec, 3000), c.expected)
            << c.what;
        EXPECT_EQ(h, 4711u) << c.what << ": the handle is stored only on success";
    }
    unsigned h = 0;
    EXPECT_EQ(ConnectToTCPServer(nullptr, listener.port(), "127.0.0.1", recordingCallback, &rec, 3000), -9);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
    // A host name from the hosts file resolves without any query leaving the machine.
    EXPECT_EQ(ConnectToTCPServer(&h, listener.port(), "localhost", recordingCallback, &rec, 3000), 0);
    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
    // Even the successful connect leaves no trace in the recorder, because it was closed before
    // its connect event could be delivered.
    pumpFor(0.05);
    EXPECT_TRUE(rec.events.empty());
}

// A listener with backlog 0 takes one connection into its accept queue; with that taken, further
// connection requests are dropped, so the connect runs into its time-out.
TEST(TcpConnect, UnansweredConnectTimesOut) {
    Listener listener(0);
    const int filler = ConnectPlain(listener.port());
    ASSERT_GE(filler, 0);
    unsigned h = 0;
    const double start = Timer();
    EXPECT_EQ(ConnectToTCPServer(&h, listener.port(), "127.0.0.1", recordingCallback, nullptr, 300), -11);
    const double waited = Timer() - start;
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 2.0);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
    CloseFd(filler);
}
// A connect begun without waiting returns at once however the far end answers: accepted, it
// becomes an ordinary conversation; refused, its state says so and the handle goes; unanswered,
// it stays pending until it is abandoned.
TEST(TcpConnect, ABegunConnectReturnsAtOnceAndTellsHowItWent) {
    Recorder rec;
    Listener listener;
    unsigned h = 0;
    double start = Timer();
    ASSERT_EQ(BeginConnectToTCPServer(&h, listener.port(), "127.0.0.1", recordingCallback, &rec), 0);
    EXPECT_EQ(ClientTCPWrite(h, "x", 1, 0), -12) << "no writes before the connect completed";
    ASSERT_TRUE(pumpUntil([&] { return TCPConnectState(h) != 0; }));
    EXPECT_EQ(TCPConnectState(h), 1);
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(ClientTCPWrite(h, "hello", 5, 3000), 5);
    EXPECT_EQ(ReceiveSome(peer, 2000, 5), "hello");
    SendAll(peer, "abc");
    ASSERT_TRUE(pumpUntil([&] { return rec.received.size() >= 3; }));
    EXPECT_EQ(rec.events.front().type, TCP_CONNECT);
    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
    CloseFd(peer);

    RefusingPort refusing;
    // On the loopback the refusal may come with the connect itself, or else with its state.
    h = 0;
    int state = BeginConnectToTCPServer(&h, refusing.port(), "127.0.0.1", recordingCallback, &rec);
    for (const double begun = Timer(); state == 0 && Timer() - begun < 3.0;) {
        ProcessSystemEvents();
        state = TCPConnectState(h);
    }
    EXPECT_EQ(state, -2);
    EXPECT_EQ(TCPConnectState(h), -12) << "a failed attempt leaves no handle";
    EXPECT_EQ(BeginConnectToTCPServer(&h, 0, "127.0.0.1", recordingCallback, &rec), -9);

    Listener full(0);
    const int filler = ConnectPlain(full.port());
    ASSERT_GE(filler, 0);
    start = Timer();
    ASSERT_EQ(BeginConnectToTCPServer(&h, full.port(), "127.0.0.1", recordingCallback, &rec), 0);
    pumpFor(0.3);
    EXPECT_EQ(TCPConnectState(h), 0) << "still pending";
    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
    EXPECT_LT(Timer() - start, 1.0);
    EXPECT_EQ(OpenTCPConversationCount(), 0);
    CloseFd(filler);
}
} // namespace
