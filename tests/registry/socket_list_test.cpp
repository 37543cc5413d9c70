/*
 * Exercises the linked list of command entries from an empty start through appending, removal by
 * address and port, lookup, printing and release. Entries come from Entry, with socket -1 unless a
 * test asks for another, and Ports walks the nodes to read the resulting order back. Tests that
 * leave entries in a list call clearAll themselves, so the release happens at a known point. The
 * last test gives the list real loopback connections and watches both the log and the far ends
 * while clearAll runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneLogger/SocketList.hpp"
#include "OrvaneLogger/frame.hpp"
#include "platform/programs.h"
#include "support/listener.h"
#include "support/test_support.h"

using namespace orvane::test;
namespace platform = orvane::platform;

namespace {

// The constructor and the lookups take a plain char*, hence the cast. The pointer lasts only as
// long as `s`: a temporary built from a literal lives to the end of the full expression, which
// covers a call but not a stored pointer.
char* Text(const std::string& s) {
    return const_cast<char*>(s.c_str());
}

// The caller owns the entry, and lists store their own copy, so it may be destroyed after the add.
// The default of -1 means there is no socket to close on release.
std::unique_ptr<OrvaneCmd> Entry(const std::string& ip, int32_t port, int32_t skt = -1) {
    auto entry = std::make_unique<OrvaneCmd>(Text(ip), port);
    entry->skt = skt;
    return entry;
}

// Follows `next` from head and never looks at tail, so a broken link shows up as missing ports;
// tests check tail separately.
std::vector<int32_t> Ports(SocketList<OrvaneCmd>& list) {
    std::vector<int32_t> ports;
    for (tcpNode<OrvaneCmd>* node = list.head; node != nullptr; node = node->next) {
        ports.push_back(node->entry.port);
    }
    return ports;
}

// Adds entries with ports 1, 2 and 3 on one address; each add returns the new count.
void FillThree(SocketList<OrvaneCmd>& list) {
    for (int32_t port = 1; port <= 3; ++port) {
        auto entry = Entry("10.0.0.1", port);
        // Counts match ports only if the list was empty at the start: port 1 must give 1. A list
        // that already held one entry would return 2 here and fail.
        EXPECT_EQ(list.add_Socket_Obj(*entry), static_cast<uint32_t>(port));
    }
}

// Each test starts with ports 1, 2, 3. A test may empty the list itself, because clearAll on an
// empty list does nothing.
class ThreeEntries : public ::testing::Test {
protected:
    void SetUp() override { FillThree(list_); }
    void TearDown() override { list_.clearAll(); }
    SocketList<OrvaneCmd> list_;
};

}  // namespace

TEST(SocketList, StartsEmpty) {
    SocketList<OrvaneCmd> list;
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    // -1 is the socket value of unconnected entries, yet with no entries there is nothing to
    // match.
    EXPECT_EQ(list.get_Socket_Obj(-1), nullptr);
}

TEST_F(ThreeEntries, AddAppendsInOrder) {
    EXPECT_EQ(Ports(list_), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(list_.head->entry.port, 1);
    EXPECT_EQ(list_.tail->entry.port, 3);
    EXPECT_EQ(list_.tail->next, nullptr);
    // The address of a node's entry is the address of the node.
    EXPECT_EQ(static_cast<void*>(&list_.head->entry), static_cast<void*>(list_.head));
}

TEST_F(ThreeEntries, RemoveInEveryPosition) {
    struct Case {
        int32_t port;
        std::vector<int32_t> left;
    } cases[] = {{3, {1, 2}}, {1, {2, 3}}, {2, {1, 3}}};
    // SetUp has already filled the list, and FillThree expects its counts to start from 1.
    list_.clearAll();
    for (const Case& c : cases) {
        FillThree(list_);
        // A separate object with the same address and port is enough: removal compares values, not
        // identity.
        auto probe = Entry("10.0.0.1", c.port);
        EXPECT_EQ(list_.remove_Socket_Obj(*probe), 2u) << c.port;
        EXPECT_EQ(Ports(list_), c.left) << c.port;
        EXPECT_EQ(list_.head->entry.port, c.left.front());
        // Removing port 3 must move tail back to port 2; a stale tail would make the next add link
        // behind a removed node.
        EXPECT_EQ(list_.tail->entry.port, c.left.back());
        EXPECT_EQ(list_.tail->next, nullptr);
        // A following addition appends behind the new tail.
        auto extra = Entry("10.0.0.1", 9);
        EXPECT_EQ(list_.add_Socket_Obj(*extra), 3u);
        EXPECT_EQ(list_.tail->entry.port, 9);
        EXPECT_EQ(Ports(list_).back(), 9);
        list_.clearAll();
    }
}

TEST_F(ThreeEntries, RemoveNeedsAnEqualAddressAndPort) {
    auto otherAddress = Entry("10.0.0.01", 2);  // no parsing: a different address
    auto otherPort = Entry("10.0.0.1", 4);
    // Without a match the result is 0, not the unchanged count of 3.
    EXPECT_EQ(list_.remove_Socket_Obj(*otherAddress), 0u);
    EXPECT_EQ(list_.remove_Socket_Obj(*otherPort), 0u);
    EXPECT_EQ(Ports(list_), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_NE(list_.get_Socket_Obj(Text("10.0.0.1"), 2), nullptr);
    EXPECT_EQ(list_.get_Socket_Obj(Text("10.0.0.1"), 4), nullptr);
}

TEST(SocketList, RemovingTheOnlyEntryEmptiesTheList) {
    SocketList<OrvaneCmd> list;
    auto entry = Entry("10.0.0.2", 7);
    EXPECT_EQ(list.add_Socket_Obj(*entry), 1u);
    // Here 0 is the count left after a successful removal, the same value a failed one returns, so
    // the null head and tail below tell the two apart.
    EXPECT_EQ(list.remove_Socket_Obj(*entry), 0u);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.add_Socket_Obj(*entry), 1u);
    EXPECT_EQ(list.head, list.tail);
    list.clearAll();
}

TEST(SocketList, LookupBySocketTakesTheFirstMatch) {
    SocketList<OrvaneCmd> list;
    auto a = Entry("10.0.0.3", 1, 50), b = Entry("10.0.0.3", 2, 50);
    list.add_Socket_Obj(*a);
    list.add_Socket_Obj(*b);
    ASSERT_NE(list.get_Socket_Obj(50), nullptr);
    // Both entries carry socket 50; port 1 was added first and wins.
    EXPECT_EQ(list.get_Socket_Obj(50)->port, 1);
    EXPECT_EQ(list.get_Socket_Obj(51), nullptr);
    // Keep the made-up sockets from being closed by the release.
    for (auto* node = list.head; node; node = node->next) node->entry.skt = -1;
    list.clearAll();
}

TEST(SocketList, StoresACopy) {
    SocketList<OrvaneCmd> list;
    auto entry = Entry("10.0.0.4", 5);
    entry->sampleRate = 1234;
    list.add_Socket_Obj(*entry);
    EXPECT_EQ(entry->sampleRate, 1234);
    entry->sampleRate = 1;
    // Overwrites the source's characters in place, so a list entry sharing that buffer would
    // change too.
    std::strcpy(entry->ip, "changed");
    EXPECT_EQ(list.head->entry.sampleRate, 1234);
    EXPECT_STREQ(list.head->entry.ip, "10.0.0.4");
    // The copy shares the stopwatch of the entry it was made from.
    EXPECT_EQ(list.head->entry.timer, entry->timer);
    list.clearAll();
}

TEST(SocketList, AssignmentSharesTheNodes) {
    SocketList<OrvaneCmd> list;
    auto entry = Entry("10.0.0.5", 5);
    list.add_Socket_Obj(*entry);
    SocketList<OrvaneCmd> alias;
    // Copies the head and tail pointers, not the nodes. Only one of the two lists may release
    // them, which is why clearAll runs on `list` alone.
    alias = list;
    EXPECT_EQ(alias.head, list.head);
    EXPECT_EQ(alias.tail, list.tail);
    list.clearAll();
}

TEST(SocketList, PrintWritesTheLengthAndEachEntry) {
    SocketList<OrvaneCmd> list;
    EXPECT_EQ(CaptureStdout([&] { list.print(); }), "list length 0 \n");
    auto a = Entry("10.0.0.6", 9999), b = Entry("10.0.0.7", 10000);
    list.add_Socket_Obj(*a);
    list.add_Socket_Obj(*b);
    EXPECT_EQ(CaptureStdout([&] { list.print(); }),
              "list length 2 \n"
              "print ip 10.0.0.6, port 9999, skt -1 \n"
              "print ip 10.0.0.7, port 10000, skt -1 \n");
    list.clearAll();
}

TEST(SocketList, ClearAllReleasesEveryNodeInOrderAndClosesEachSocketOnce) {
    const std::string address = LoopbackAddress(0);
    Listener listener(address);
    ASSERT_TRUE(listener.ok());
    SocketList<OrvaneCmd> list;
    std::vector<platform::Socket> peers;
    for (int32_t i = 0; i < 5; ++i) {
        // The ports 100 to 104 are mere labels; the connection itself goes to the listener's port.
        auto entry = Entry(address, 100 + i, OpenTcp(Text(address), listener.port()));
        ASSERT_GE(entry->skt, 0);
        peers.push_back(listener.AcceptOne());
        list.add_Socket_Obj(*entry);
        entry->skt = -1;  // the list's copy owns the socket now
    }
    // Drops whatever the set-up logged, so the comparison below sees the release alone.
    ClearLog();
    list.clearAll();
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        // Three lines per entry, fifteen in all. The whole sequence is compared, so a second close
        // of a socket would add a line and fail.
        expected.insert(expected.end(), {"Orvane_Cmd ==>  Destructor",
                                         "OrvaneCmd ==>  Close Socket", "CloseTcp ==> tcp"});
    }
    std::vector<std::string> lines;
    for (const std::string& line : LogLines()) lines.push_back(line.substr(line.find(":: ") + 3));
    EXPECT_EQ(lines, expected);
    // Every peer sees its connection closed.
    for (platform::Socket peer : peers) {
        char byte;
        ASSERT_EQ(platform::WaitReadable(peer, 10000), 1);
        // Readable with 0 bytes received is how TCP reports that the other end has closed, as
        // opposed to data arriving.
        EXPECT_EQ(platform::Recv(peer, &byte, 1), 0);
        platform::CloseSocket(peer);
    }
    // Emptying an empty list does nothing.
    ClearLog();
    list.clearAll();
    EXPECT_TRUE(LogLines().empty());
}
