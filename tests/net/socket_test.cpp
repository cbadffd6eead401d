// The socket queue readers, C_tcp_socket's state machine over scripted fake peers and the connection
// manager fake, and a few exchanges with real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/platform/clock.h"
#include "base/platform/net_connection_manager_fake.h"
#include "net/connection/net_connection.h"
#include "net/connection/tcp_socket.h"
#include "support/temp_dir.h"

namespace {

// The queue readers alone, with chunks queued by the test.
class C_queue_socket : public C_socket {
public:
    // Pending is the state the readers are tested in; the tests expect it to stay so unless a line
    // grows too long.
    C_queue_socket() : C_socket(false) { status_ = NET_PENDING; }
    // One call makes one chunk, which lets a test place a chunk border anywhere, even between CR
    // and LF.
    void Queue(const std::string& s) { QueueChunk(s.data(), int32_t(s.size())); }
    void Connect(const char*, int32_t) override {}
    bool BeginReceive() override { return false; }
    void Send(const void*, int32_t, bool) override {}
    void EndReceive() override {}
    bool IsSsl() const override { return false; }
    bool SslHandshake() override { return false; }
};

// Goes by the count, since bytes taken with ReadBytes may hold zeros and need no terminator.
std::string Text(const C_buffer<char>& b) {
    return std::string(b.Data(), size_t(b.Count()));
}

// Makes line ends visible, so that a failure message shows exactly where the chunks were cut.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
}

std::string DescribeChunks(const std::vector<std::string>& chunks) {
    std::string out;
    for (const std::string& c : chunks)
        out += "[" + Escape(c) + "]";
    return out;
}

// A line ends at CR LF and nowhere else. In the last row the first CR is followed by another CR,
// so it is text, and the line that comes out is a single "\r".
TEST(SocketQueue, ReadLineTable) {
    struct S_row {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::string rest;
    };
    const S_row rows[] = {
        {{"abc\r\n"}, {"abc"}, ""},
        {{"abc\r", "\ndef\r\n"}, {"abc", "def"}, ""}, // CR and LF in different chunks
        {{"a\nb\r\n"}, {"a\nb"}, ""},                 // a bare LF stays in the line
        {{"\r\n"}, {""}, ""},
        {{"ab\r\ncd"}, {"ab"}, "cd"}, // a chunk used in part keeps its rest
        {{"x\r\ny\r", "\n", "z"}, {"x", "y"}, "z"},
        {{"no end\r"}, {}, "no end\r"},
        {{"\r", "\r\n"}, {"\r"}, ""},
    };
    for (const S_row& r : rows) {
        C_queue_socket s;
        for (const std::string& c : r.chunks)
            s.Queue(c);
        std::vector<std::string> lines;
        C_buffer<char> out;
        while (s.ReadLine(out)) {
            // The buffer holds the text and a terminating 0.
            ASSERT_GE(out.Count(), 1);
            EXPECT_EQ(out[out.Count() - 1], 0);
            lines.push_back(std::string(out.Data(), size_t(out.Count() - 1)));
        }
        EXPECT_EQ(lines, r.lines) << DescribeChunks(r.chunks);
        C_buffer<char> rest;
        // ReadBytes with 0 takes all that is left and returns false on an empty queue, so its
        // result must agree with whether a rest is expected.
        EXPECT_EQ(s.ReadBytes(rest, 0), !r.rest.empty()) << DescribeChunks(r.chunks);
        EXPECT_EQ(Text(rest), r.rest) << DescribeChunks(r.chunks);
        EXPECT_EQ(s.GetStatus(), NET_PENDING);
    }
}

TEST(SocketQueue, ReadLineScansAgainOnlyAfterNewData) {
    C_queue_socket s;
    s.Queue("abc");
    C_buffer<char> out;
    EXPECT_FALSE(s.ReadLine(out));
    // The earlier scan found no end in "abc". The new chunk completes that line, and "next" stays
    // queued without an end.
    s.Queue("\r\nnext");
    ASSERT_TRUE(s.ReadLine(out));
    EXPECT_STREQ(out.Data(), "abc");
    EXPECT_FALSE(s.ReadLine(out));
    // Taking bytes counts as new data: the queue is scanned again.
    s.Queue("\r\n");
    C_buffer<char> two;
    // The queue holds "next" and CR LF. Taking "ne" shifts the rest to the front, so a scan
    // position kept from before would be two bytes off; the line must come out as "xt".
    ASSERT_TRUE(s.ReadBytes(two, 2));
    EXPECT_EQ(Text(two), "ne");
    ASSERT_TRUE(s.ReadLine(out));
    EXPECT_STREQ(out.Data(), "xt");
}

TEST(SocketQueue, ReadBytesTable) {
    struct S_row {
        int32_t max;
        bool ok;
        std::string taken, rest;
    };
    // A negative maximum takes nothing and fails, 0 takes everything, and one beyond the queue
    // takes what is there. With 3 the read crosses the chunk border, "he" plus "l", and leaves
    // "lo" of the second chunk.
    const S_row rows[] = {
        {-1, false, "", "hello"}, {0, true, "hello", ""}, {3, true, "hel", "lo"},
        {99, true, "hello", ""},  {2, true, "he", "llo"},
    };
    for (const S_row& r : rows) {
        C_queue_socket s;
        s.Queue("he");
        s.Queue("llo");
        C_buffer<char> out;
        EXPECT_EQ(s.ReadBytes(out, r.max), r.ok) << r.max;
        // After a refused read the buffer is not looked at; the queue size below shows that
        // nothing was lost.
        EXPECT_EQ(r.ok ? Text(out) : "", r.taken) << r.max;
        EXPECT_EQ(s.GetQueuedBytes(), int32_t(r.rest.size())) << r.max;
    }
    C_queue_socket empty;
    C_buffer<char> out;
    EXPECT_FALSE(empty.ReadBytes(out, 0));
}

TEST(SocketQueue, LongLineWithoutEndIsAnError) {
    // The limit itself is still allowed: kMaxQueuedLine bytes without a line end stay pending, and
    // one byte more turns the status into an error. This keeps a peer that never ends its line
    // from filling memory.
    for (int32_t size : {C_socket::kMaxQueuedLine, C_socket::kMaxQueuedLine + 1}) {
        C_queue_socket s;
        for (int32_t done = 0; done < size; done += 1000)
            s.Queue(std::string(size_t(std::min(1000, size - done)), 'h'));
        C_buffer<char> out;
        EXPECT_FALSE(s.ReadLine(out));
        EXPECT_EQ(s.GetStatus(), size > C_socket::kMaxQueuedLine ? NET_ERROR : NET_PENDING) << size;
    }
}

// A connection on the scripted connection manager, with a private home for the log and a fake clock.
class TcpSocketTest : public ::testing::Test {
protected:
    TcpSocketTest() {
        manager_.Attach(new C_fake_connection_manager);
        // The connection is made on the fake manager, so that must exist first. The 1000 is the
        // timeout in milliseconds which the clock tests reach in steps such as 999 and 1.
        connection_.Attach(CreateNetConnection(Cstr_w(), 1000, manager_));
    }

    // The cast holds because the constructor put a fake into manager_ and nothing replaces it.
    C_fake_connection_manager& Manager() { return *static_cast<C_fake_connection_manager*>(manager_.Get()); }

    // A socket connected to host:80 through a new peer that connects at once.
    C_smart_ptr<C_socket> Connected(std::shared_ptr<C_fake_peer>& peer, bool log = false) {
        // The peer has to be scripted before Connect, as the new socket is paired with it there or
        // in a later Poll.
        peer = Manager().AddPeer();
        C_smart_ptr<C_socket> s;
        s.Attach(CreateTcpSocket(connection_, false, false, log));
        s->Connect("example.org", 80);
        // The polling is done in the condition, so the body is empty. Three rounds are enough for
        // a peer that connects at once, and the bound keeps a broken state machine from hanging
        // the test.
        for (int i = 0; i < 3 && s->Poll() == NET_PENDING; ++i) {
        }
        EXPECT_EQ(s->GetStatus(), NET_DONE);
        return s;
    }
    // Connected, then "GET" sent and receiving.
    C_smart_ptr<C_socket> Receiving(std::shared_ptr<C_fake_peer>& peer, bool log = false) {
        C_smart_ptr<C_socket> s = Connected(peer, log);
        s->Send("GET", 3, false);
        // The send must be complete before receiving starts; the status has to be back at done
        // first.
        EXPECT_EQ(s->Poll(), NET_DONE);
        EXPECT_TRUE(s->BeginReceive());
        return s;
    }

    std::string Log() const { return test::TempDir::Read(dirs_.Home() / "Tuneloft.txt"); }

    // Members are destroyed from the last to the first, so the directories outlive the connection
    // and the manager, and what those still do at their end happens inside the private home.
    test::ScopedProgramDir dirs_;
    C_fake_tick_scope clock_{5000};
    C_smart_ptr<platform::C_connection_manager> manager_;
    C_smart_ptr<C_net_connection> connection_;
};

// Reads a little-endian 32-bit field at a byte offset of the 64-byte connection request.
uint32_t Dword(const std::array<uint8_t, 64>& r, int at) {
    return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}

TEST_F(TcpSocketTest, ConnectWaitsForTheConnectionManagerThenReusesItsConnection) {
    // One status is used up per Poll: 0x01 keeps the socket waiting twice, then 0x10 means
    // connected, and that same Poll goes on to resolve the host and connect.
    Manager().statuses = {0x01, 0x01, 0x10};
    auto peer = Manager().AddPeer();
    C_smart_ptr<C_socket> s;
    s.Attach(CreateTcpSocket(connection_, false, false, true));
    s->Connect("example.org", 80);
    EXPECT_EQ(s->GetState(), SOCKET_WAITING_CONNECTION);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    EXPECT_EQ(s->Poll(), NET_DONE);
    EXPECT_TRUE(peer->connected);
    ASSERT_EQ(Manager().requests.size(), 1u);
    const auto& r = Manager().requests[0];
    // The request starts with its own size. Apart from the value at offset 12, the fields checked
    // here must be zero when no destination was named.
    EXPECT_EQ(Dword(r, 0), 64u);
    EXPECT_EQ(Dword(r, 4), 0u); // no destination
    EXPECT_EQ(Dword(r, 12), 0x8000u);
    for (int i : {8, 16, 20, 24, 40, 60})
        EXPECT_EQ(Dword(r, i), 0u) << i;

    // The second socket finds the connection still up, and the host already resolved.
    auto peer2 = Manager().AddPeer();
    C_smart_ptr<C_socket> s2;
    s2.Attach(CreateTcpSocket(connection_, false, false, true));
    s2->Connect("example.org", 80);
    // No Poll is needed here: with the connection up and the address known, Connect gets through
    // in one call. The request and resolve counts therefore stay at one.
    EXPECT_EQ(s2->GetStatus(), NET_DONE);
    EXPECT_EQ(Manager().requests.size(), 1u);
    EXPECT_EQ(Manager().resolved, std::vector<std::string>{"example.org"});
    // Letting go of both sockets writes their "~finished" lines, which the log comparison below
    // expects.
    s = nullptr;
    s2 = nullptr;
    // "Con st: 16" is status 0x10 in decimal. It appears for the second socket alone, because that
    // one checks a connection which already exists.
    EXPECT_EQ(Log(), "connecting to host: example.org\n"
                     "connecting to host: example.org\nCon st: 16\n~finished\n~finished\n");
    // The log can hold what was sent, so no one but its owner may read or write it. The mask
    // leaves just the nine permission bits to compare.
    EXPECT_EQ(std::filesystem::status(dirs_.Home() / "Tuneloft.txt").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(TcpSocketTest, ConnectionManagerFailures) {
    struct S_row {
        const char* name;
        std::vector<uint32_t> statuses;
        bool establish_fails, query_fails, released;
    };
    // The released column follows from the handle: once Establish has given one, any later failure
    // must release it, whereas a failed Establish leaves nothing to release.
    const S_row rows[] = {
        {"disconnected", {0x20}, false, false, true},    {"given up 0x22", {0x22}, false, false, true},
        {"given up 0x24", {0x24}, false, false, true},   {"query fails", {0x10}, false, true, true},
        {"establish fails", {0x10}, true, false, false},
    };
    for (const S_row& r : rows) {
        // Each row gets its own manager and connection, so no handle or count carries over from
        // the row before.
        C_smart_ptr<platform::C_connection_manager> m;
        m.Attach(new C_fake_connection_manager);
        auto& fake = *static_cast<C_fake_connection_manager*>(m.Get());
        fake.statuses = r.statuses;
        fake.establish_fails = r.establish_fails;
        fake.query_fails = r.query_fails;
        C_smart_ptr<C_net_connection> c;
        c.Attach(CreateNetConnection(Cstr_w(), 1000, m));
        C_smart_ptr<C_socket> s;
        s.Attach(CreateTcpSocket(c, false, false, false));
        s->Connect("h", 80);
        EXPECT_EQ(s->Poll(), NET_ERROR) << r.name;
        EXPECT_EQ(fake.released.size(), r.released ? 1u : 0u) << r.name;
        // A zero handle means no connection is held, so a later connect would have to establish a
        // new one. No socket may be created before the connection is up.
        EXPECT_EQ(c->GetHandle(), 0u) << r.name;
        EXPECT_EQ(fake.sockets_created, 0) << r.name;
    }
}

TEST_F(TcpSocketTest, DestinationIsChosenByExactDescription) {
    // Ids may be shorter than 16 bytes, as the first one is. The 16 bytes of the second run from 9
    // to 6, values the request is checked for below.
    Manager().destinations = {{{1, 2, 3}, u"Work"},
                              {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6}, u"The Internet"}};
    C_vector<C_net_destination> list;
    EnumNetDestinations(manager_, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list[1].description.EqualsText(u"The Internet"));
    EXPECT_EQ(list[1].index, 1);

    for (const char16_t* name : {u"The Internet", u"the internet", u"Nowhere"}) {
        // Cleared so that the size and index 0 below refer to this name's request.
        Manager().requests.clear();
        C_smart_ptr<C_net_connection> c;
        c.Attach(CreateNetConnection(Cstr_w(name), 1000, manager_));
        C_smart_ptr<C_socket> s;
        s.Attach(CreateTcpSocket(c, false, false, false));
        s->Connect("h", 80);
        ASSERT_EQ(Manager().requests.size(), 1u);
        const auto& r = Manager().requests[0];
        // Of the three names just the exact one starts with a capital T. It sets the field at
        // offset 4 to 1 and puts its id at offsets 24 to 39. The other two, one differing in case
        // alone, still lead to a request, but without a destination.
        bool exact = name[0] == u'T';
        EXPECT_EQ(Dword(r, 4), exact ? 1u : 0u);
        EXPECT_EQ(r[24], exact ? 9 : 0);
        EXPECT_EQ(r[39], exact ? 6 : 0);
    }
}

TEST_F(TcpSocketTest, TheSystemConnectionManagerListsTheInternetAlwaysConnected) {
    C_vector<C_net_destination> list;
    EnumNetDestinations(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list[0].description.EqualsText(u"The Internet"));
    C_smart_ptr<platform::C_connection_manager> system;
    system.Attach(platform::CreateConnectionManager());
    platform::T_connection_handle h = 0;
    uint8_t request[64] = {};
    // A request of all zeros is accepted here. The handle must not be 0, as that value stands for
    // no connection.
    ASSERT_TRUE(system->Establish(request, h));
    uint32_t status = 0;
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(system->QueryStatus(h, status));
    EXPECT_EQ(status, platform::kConnectionConnected);
}

TEST_F(TcpSocketTest, ConnectInProgressIsFinishedByPoll) {
    auto peer = Manager().AddPeer();
    // A result of 0 means the connect is in progress, and writable tells when it has finished.
    peer->connect_result = 0;
    peer->writable = false;
    C_smart_ptr<C_socket> s;
    s.Attach(CreateTcpSocket(connection_, false, false, false));
    s->Connect("example.org", 8080);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    // The state already says connected while the status is still pending, so the state alone does
    // not prove that data can be sent.
    EXPECT_EQ(s->GetState(), SOCKET_CONNECTED);
    // Nothing can be sent or received before the connect is through.
    s->Send("x", 1, false);
    EXPECT_EQ(s->GetStatus(), NET_ERROR);
    EXPECT_TRUE(peer->sent.empty());

    auto peer2 = Manager().AddPeer();
    peer2->connect_result = 0;
    peer2->writable = false;
    // The same socket can connect again after an error; this time it takes the second peer.
    s->Connect("example.org", 8080);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    // Unlike the early Send above, an early BeginReceive is refused without spoiling the connect:
    // the next Poll still finishes it.
    EXPECT_FALSE(s->BeginReceive());
    peer2->writable = true;
    EXPECT_EQ(s->Poll(), NET_DONE);
    EXPECT_TRUE(peer2->connected);
}

TEST_F(TcpSocketTest, FailedConnectLogsTheErrorAndForgetsTheAddress) {
    // -1 fails at once, 0 through the connect in progress.
    for (int how : {-1, 0}) {
        // Clears the list of lookups but not the addresses the connection remembers, which carry
        // over into the second round.
        Manager().resolved.clear();
        auto peer = Manager().AddPeer();
        peer->connect_result = how;
        peer->connect_error = int(std::errc::connection_refused);
        C_smart_ptr<C_socket> s;
        s.Attach(CreateTcpSocket(connection_, false, false, true));
        s->Connect("example.org", 80);
        EXPECT_EQ(s->Poll(), NET_ERROR) << how;
        EXPECT_FALSE(s->BeginReceive()) << how;
        // The next connect resolves the host again rather than trusting a dead address.
        auto peer2 = Manager().AddPeer();
        s->Connect("example.org", 80);
        EXPECT_EQ(s->Poll(), NET_DONE) << how;
        // In the first round both connects resolve: nothing is known at first, and the failure
        // drops the address. The second round starts with the address left by the success before
        // it, so its first connect needs no lookup and the one after the failure is the single
        // entry.
        EXPECT_EQ(Manager().resolved.size(), how < 0 ? 2u : 1u) << how;
    }
    const std::string connecting = "connecting to host: example.org\n";
    const std::string refused = "connect error: " + std::to_string(int(std::errc::connection_refused)) + "\n";
    const std::string reuse = "Con st: 16\n";
    // The very first connect has no status line since it had to establish the connection; the
    // three after it reuse that one. In the second round the status line comes before the refusal
    // for the same reason.
    EXPECT_EQ(Log(), connecting + refused + connecting + reuse + "~finished\n" + connecting + reuse +
                         refused + connecting + reuse + "~finished\n");
}

TEST_F(TcpSocketTest, PendingConnectTimesOutOnTheClock) {
    auto peer = Manager().AddPeer();
    peer->connect_result = 0;
    peer->writable = false;
    C_smart_ptr<C_socket> s;
    s.Attach(CreateTcpSocket(connection_, false, false, false));
    s->Connect("example.org", 80);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    // Time stands still between these calls, so the limit is tested to the millisecond: 999 is
    // still pending and 1000 is a timeout.
    clock_.Advance(999);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    clock_.Advance(1);
    EXPECT_EQ(s->Poll(), NET_TIMEOUT);
    // A host that did not answer is resolved again next time.
    Manager().AddPeer();
    s->Connect("example.org", 80);
    EXPECT_EQ(s->Poll(), NET_DONE);
    EXPECT_EQ(Manager().resolved.size(), 2u);
}

TEST_F(TcpSocketTest, ResolutionAndSocketFailures) {
    Manager().unknown_hosts = {"nowhere.invalid"};
    C_smart_ptr<C_socket> s;
    s.Attach(CreateTcpSocket(connection_, false, false, false));
    s->Connect("nowhere.invalid", 80);
    EXPECT_EQ(s->Poll(), NET_ERROR);
    // An unknown host must fail before any socket is made.
    EXPECT_EQ(Manager().sockets_created, 0);

    auto peer = Manager().AddPeer();
    peer->open_fails = true;
    s->Connect("example.org", 80);
    EXPECT_EQ(s->Poll(), NET_ERROR);

    C_smart_ptr<C_socket> secure;
    secure.Attach(CreateTcpSocket(connection_, true, false, false));
    EXPECT_TRUE(secure->IsSsl());
    secure->Connect("example.org", 443);
    EXPECT_EQ(secure->Poll(), NET_ERROR);
}

TEST_F(TcpSocketTest, PartialSendsAreContinuedUntilAllIsSent) {
    std::shared_ptr<C_fake_peer> peer;
    C_smart_ptr<C_socket> s = Connected(peer);
    // The peer takes three bytes and then no more until its capacity is set again, so the socket
    // has to remember how much has gone out.
    peer->send_capacity = 3;
    s->SendString(Cstr_c("GET /index.html"), false);
    EXPECT_EQ(peer->sent, "GET");
    EXPECT_EQ(s->GetStatus(), NET_PENDING);
    EXPECT_EQ(s->Poll(), NET_PENDING); // the system takes nothing for a while
    // Six more bytes make nine, "GET /inde". The later -1 lifts the limit, and the last six follow
    // in one Poll.
    peer->send_capacity = 6;
    EXPECT_EQ(s->Poll(), NET_PENDING);
    EXPECT_EQ(peer->sent, "GET /inde");
    peer->send_capacity = -1;
    EXPECT_EQ(s->Poll(), NET_DONE);
    EXPECT_EQ(peer->sent, "GET /index.html");
    // The text has 15 bytes. Sent in three pieces, they must be counted once and not again for
    // each attempt.
    EXPECT_EQ(connection_->bytes_sent_run, 15u);
    EXPECT_EQ(connection_->total_bytes_sent, 15u);

    peer->send_error = int(std::errc::broken_pipe);
    s->Send("x", 1, false);
    EXPECT_EQ(s->GetStatus(), NET_ERROR);
}

TEST_F(TcpSocketTest, ReceivedDataIsQueuedAndTheCloseComesAfterIt) {
    std::shared_ptr<C_fake_peer> peer;
    C_smart_ptr<C_socket> s = Receiving(peer);
    // A non-zero start value shows that arriving data sets the idle time back to 0.
    connection_->idle_ms = 500;
    peer->Deliver("HTTP/1.1 200 OK\r\nHea");
    peer->Deliver("der: x\r\n");
    peer->Deliver("tail");
    peer->CloseFromPeer();
    // One Poll takes in all three pieces and notices the close, 20 + 8 + 4 = 32 bytes. It still
    // answers pending, because a caller that stopped at closed would lose the queued data.
    EXPECT_EQ(s->Poll(), NET_PENDING);
    EXPECT_TRUE(s->HasPeerClosed());
    EXPECT_EQ(connection_->idle_ms, 0);
    EXPECT_EQ(connection_->bytes_received_run, 32u);
    C_buffer<char> out;
    ASSERT_TRUE(s->ReadLine(out));
    EXPECT_STREQ(out.Data(), "HTTP/1.1 200 OK");
    ASSERT_TRUE(s->ReadLine(out));
    EXPECT_STREQ(out.Data(), "Header: x");
    // "tail" has no line end, so it can be fetched with ReadBytes only. Once that has emptied the
    // queue, the next Poll may report the close.
    EXPECT_FALSE(s->ReadLine(out));
    // Data still queued: not closed yet.
    EXPECT_EQ(s->Poll(), NET_PENDING);
    ASSERT_TRUE(s->ReadBytes(out, 0));
    EXPECT_EQ(Text(out), "tail");
    EXPECT_EQ(s->Poll(), NET_CLOSED);
    EXPECT_FALSE(s->ReadBytes(out, 0));
    EXPECT_FALSE(s->BeginReceive());
    s->Send("x", 1, false);
    EXPECT_EQ(s->GetStatus(), NET_ERROR);
}

TEST_F(TcpSocketTest, OneReceivePassReadsAtMost64KiB) {
    std::shared_ptr<C_fake_peer> peer;
    C_smart_ptr<C_socket> s = Receiving(peer);
    // 102400 bytes are waiting. The first Poll stops at 65536 and the second fetches the other
    // 36864, so a fast peer cannot keep one call busy without end.
    for (int i = 0; i < 100; ++i)
        peer->Deliver(std::string(1024, char('a' + i % 26)));
    EXPECT_EQ(s->Poll(), NET_PENDING);
    EXPECT_EQ(s->GetQueuedBytes(), C_tcp_socket::kMaxReceivePass);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    EXPECT_EQ(s->GetQueuedBytes(), 100 * 1024);
}

TEST_F(TcpSocketTest, ReaderReceivesOnceWhenTheQueueFallsShort) {
    std::shared_ptr<C_fake_peer> peer;
    C_smart_ptr<C_socket> s = Receiving(peer);
    peer->Deliver("one\r");
    // The pause ends one receive pass here, which puts CR and LF into different passes.
    peer->Pause();
    peer->Deliver("\ntwo\r\n");
    C_buffer<char> out;
    EXPECT_FALSE(s->ReadLine(out)); // one pass: "one\r" only
    // This call receives the second part, completing "one" across the two passes. "two" arrives
    // along with it and is then served from the queue.
    ASSERT_TRUE(s->ReadLine(out));
    EXPECT_STREQ(out.Data(), "one");
    ASSERT_TRUE(s->ReadLine(out));
    EXPECT_STREQ(out.Data(), "two");
    // Readers work only while receiving.
    s->EndReceive();
    EXPECT_EQ(s->GetStatus(), NET_DONE);
    peer->Deliver("late\r\n");
    // After EndReceive the reader no longer fetches anything, so the waiting line is not seen.
    EXPECT_FALSE(s->ReadLine(out));
}

TEST_F(TcpSocketTest, ReceiveFailures) {
    struct S_row {
        const char* name;
        int error;
        bool poll_fails;
        E_net_status expected;
    };
    // A timeout reported by the system becomes NET_TIMEOUT, other errors NET_ERROR. The last row
    // fails in the readiness check instead of in the read itself.
    const S_row rows[] = {
        {"timed out", int(std::errc::timed_out), false, NET_TIMEOUT},
        {"reset", int(std::errc::connection_reset), false, NET_ERROR},
        {"poll fails", int(std::errc::bad_file_descriptor), true, NET_ERROR},
    };
    for (const S_row& r : rows) {
        std::shared_ptr<C_fake_peer> peer;
        C_smart_ptr<C_socket> s = Receiving(peer);
        // Data ahead of the failure must not hide it: the same Poll has to return the failure.
        peer->Deliver("partial");
        if (r.poll_fails)
            peer->poll_error = r.error;
        else
            peer->Fail(r.error);
        EXPECT_EQ(s->Poll(), r.expected) << r.name;
    }
    // Nothing there yet is no failure.
    std::shared_ptr<C_fake_peer> peer;
    C_smart_ptr<C_socket> s = Receiving(peer);
    peer->Pause();
    EXPECT_EQ(s->Poll(), NET_PENDING);
}

TEST_F(TcpSocketTest, SilentPeerTimesOutAfterTheLastTraffic) {
    std::shared_ptr<C_fake_peer> peer;
    C_smart_ptr<C_socket> s = Receiving(peer);
    // The wait is counted from the last data, not from the start: the later 999 makes 1599 in all
    // and is still pending, and one more completes 1000 since the "x".
    clock_.Advance(600);
    peer->Deliver("x");
    EXPECT_EQ(s->Poll(), NET_PENDING);
    clock_.Advance(999);
    EXPECT_EQ(s->Poll(), NET_PENDING);
    clock_.Advance(1);
    EXPECT_EQ(s->Poll(), NET_TIMEOUT);
}

TEST_F(TcpSocketTest, EndReceiveDropsTheQueueAndBeginReceiveStartsAgain) {
    std::shared_ptr<C_fake_peer> peer;
    C_smart_ptr<C_socket> s = Receiving(peer);
    peer->Deliver("dropped");
    // The data has to be in the queue before EndReceive, or the test would not show that the queue
    // is emptied.
    s->Poll();
    s->EndReceive();
    EXPECT_EQ(s->GetQueuedBytes(), 0);
    EXPECT_TRUE(s->BeginReceive());
    peer->Deliver("kept\r\n");
    C_buffer<char> out;
    ASSERT_TRUE(s->ReadLine(out));
    EXPECT_STREQ(out.Data(), "kept");
}

TEST_F(TcpSocketTest, LogHoldsEveryPieceOfAnExchange) {
    std::shared_ptr<C_fake_peer> peer;
    {
        C_smart_ptr<C_socket> s = Connected(peer, true);
        s->SendString(Cstr_c("GET / HTTP/1.1\r\n\r\n"), false);
        s->Poll();
        // The last argument marks the text as confidential: the peer receives "secret", while the
        // log gets a fixed note in its place.
        s->Send("secret", 6, true);
        s->Poll();
        ASSERT_TRUE(s->BeginReceive());
        // The explicit length keeps the zero inside the string. In the log this piece ends at that
        // zero, so "cd" is missing there.
        peer->Deliver(std::string("ab\0cd", 5));
        peer->Deliver("ef\r\n");
        s->Poll();
    }
    EXPECT_EQ(peer->sent, "GET / HTTP/1.1\r\n\r\nsecret");
    // Received pieces are logged as they come, each with its own "< " and no added line break,
    // hence "< ab< ef". The block above has ended, so the socket's closing line is present too.
    EXPECT_EQ(Log(), "connecting to host: example.org\n> GET / HTTP/1.1\r\n\r\n> <login command sent>\n"
                     "< ab< ef\r\n~finished\n");
}

// Real sockets on loopback: a listener made by the test on a port the system picks.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves port 0, which asks the system to pick a free one; getsockname
        // then tells which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        // With a backlog the system completes a connect before accept is called, so one thread can
        // play both sides.
        listen(fd_, 4);
        socklen_t n = sizeof(a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        if (peer_ >= 0)
            close(peer_);
        if (fd_ >= 0)
            close(fd_);
    }
    int Port() const { return port_; }
    int Accept() { return peer_ = accept(fd_, nullptr, nullptr); }
    // Closes the accepted connection with a reset in place of the orderly close.
    void ResetPeer() {
        // Lingering switched on with a time of 0 makes close send a reset and drop unsent data.
        // The descriptor is set to -1 afterwards so that the destructor does not close it a second
        // time.
        linger reset{1, 0};
        setsockopt(peer_, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        close(peer_);
        peer_ = -1;
    }
    int Peer() const { return peer_; }

private:
    int fd_ = -1, peer_ = -1, port_ = 0;
};

// Polls until the status is no longer pending, within a generous bound.
E_net_status PollUntilSettled(C_socket& s) {
    // At least five seconds of sleeping in all. A returned NET_PENDING means the bound was
    // reached.
    for (int i = 0; i < 5000; ++i) {
        E_net_status st = s.Poll();
        if (st != NET_PENDING)
            return st;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return NET_PENDING;
}

class TcpSocketLoopbackTest : public ::testing::Test {
protected:
    TcpSocketLoopbackTest() { connection_.Attach(CreateNetConnection(Cstr_w(), 10000)); }
    test::ScopedProgramDir dirs_;
    C_smart_ptr<C_net_connection> connection_;
};

TEST_F(TcpSocketLoopbackTest, ExchangeWithALocalPeer) {
    Listener listener;
    C_smart_ptr<C_socket> s;
    s.Attach(CreateTcpSocket(connection_, false, false, false));
    s->Connect("127.0.0.1", listener.Port());
    ASSERT_EQ(PollUntilSettled(*s), NET_DONE);
    ASSERT_GE(listener.Accept(), 0);
    s->SendString(Cstr_c("PING"), false);
    ASSERT_EQ(PollUntilSettled(*s), NET_DONE);
    char got[4];
    // MSG_WAITALL blocks until all four bytes are there, even if they arrive in pieces.
    ASSERT_EQ(recv(listener.Peer(), got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(got, 4), "PING");
    ASSERT_TRUE(s->BeginReceive());
    ASSERT_EQ(send(listener.Peer(), "PONG\r\nrest", 10, 0), 10);
    // Ends the peer's sending side, which the socket sees as a close once the ten bytes have been
    // read.
    shutdown(listener.Peer(), SHUT_WR);
    C_buffer<char> out;
    std::string line, rest;
    for (int i = 0; i < 5000 && s->Poll() == NET_PENDING; ++i) {
        // The line has to be taken first, since ReadBytes with 0 would swallow it along with the
        // rest. Poll reports closed only when the queue is empty, so the loop does not end with
        // data unread.
        if (line.empty() && s->ReadLine(out))
            line = out.Data();
        else if (!line.empty() && s->ReadBytes(out, 0))
            rest += Text(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(s->GetStatus(), NET_CLOSED);
    EXPECT_EQ(line, "PONG");
    EXPECT_EQ(rest, "rest");
    EXPECT_EQ(connection_->total_bytes_received, 10u);
    EXPECT_EQ(connection_->total_bytes_sent, 4u);
}

TEST_F(TcpSocketLoopbackTest, RefusedPortGivesErrorWithItsNumber) {
    // The listener is closed at the end of the inner block, which leaves a port that was just
    // valid and now has nobody listening.
    int port;
    {
        Listener listener;
        port = listener.Port();
    }
    C_smart_ptr<C_socket> s;
    s.Attach(CreateTcpSocket(connection_, false, false, true));
    s->Connect("127.0.0.1", port);
    EXPECT_EQ(PollUntilSettled(*s), NET_ERROR);
    // The socket is still alive here, so the log has no "~finished" line yet.
    EXPECT_EQ(test::TempDir::Read(dirs_.Home() / "Tuneloft.txt"),
              "connecting to host: 127.0.0.1\nconnect error: " +
                  std::to_string(int(std::errc::connection_refused)) + "\n");
}

TEST_F(TcpSocketLoopbackTest, SendToAResetPeerFailsWithoutKillingTheProgram) {
    Listener listener;
    C_smart_ptr<C_socket> s;
    s.Attach(CreateTcpSocket(connection_, false, false, false));
    s->Connect("localhost", listener.Port());
    ASSERT_EQ(PollUntilSettled(*s), NET_DONE);
    ASSERT_GE(listener.Accept(), 0);
    listener.ResetPeer();
    // Without MSG_NOSIGNAL one of these sends would raise SIGPIPE and end the test program.
    E_net_status st = NET_DONE;
    std::string block(65536, 'x');
    // The first sends may succeed, as the system accepts data before the reset is noticed. The
    // loop goes on until a send no longer ends in done.
    for (int i = 0; i < 50 && st == NET_DONE; ++i) {
        s->Send(block.data(), int32_t(block.size()), false);
        st = PollUntilSettled(*s);
    }
    EXPECT_EQ(st, NET_ERROR);
}

} // namespace
