/*
 * Drives the session store through opening, closing, address reuse, limits and forgetting, on a
 * clock the tests move by hand. Each test has its own store, so addresses start again at 10.8.0.2.
 * To see closed sessions forgotten, a test advances _now and then opens another session, since
 * that is what starts a sweep. Closing an id also serves as a probe: Closed, AlreadyClosed or
 * Unknown tells what the store still remembers about it for that owner.
 */
#include "session_store.h"

#include <gtest/gtest.h>

#include <set>

namespace quillmere::devbackend {
namespace {

using namespace std::chrono_literals;
using Result = SessionStore::CloseResult;

class SessionStoreTest : public ::testing::Test {
protected:
    // Drops the list of sessions that were closed to make room; tests that need it call
    // _store.open themselves. The result is empty when no address is left.
    std::optional<Session> open(const std::string& owner) {
        return _store.open(owner, "s", "K", "e").session;
    }

    // Declared before the store because the store's clock function reads it, and members are
    // initialised in the order of declaration.
    SessionStore::Clock::time_point _now = SessionStore::Clock::time_point(1000s);
    SessionStore _store{[this] { return _now; }};
};

TEST_F(SessionStoreTest, OpenGivesFreshKeysAndTheFirstFreeAddress) {
    const auto a = _store.open("u", "s1", "SERVERKEY", "h:51820");
    const auto b = _store.open("u", "s1", "SERVERKEY", "h:51820");
    ASSERT_TRUE(a.session && b.session);
    EXPECT_EQ(a.session->address, "10.8.0.2/32");
    EXPECT_EQ(b.session->address, "10.8.0.3/32");
    EXPECT_NE(a.session->id, b.session->id);
    EXPECT_NE(a.session->clientKeys.privateKey(), b.session->clientKeys.privateKey());
    EXPECT_EQ(a.session->serverPublicKey, "SERVERKEY");
    EXPECT_EQ(a.session->endpoint, "h:51820");
    EXPECT_TRUE(a.closed.empty());
    EXPECT_EQ(_store.openSessions().size(), 2u);
}

TEST_F(SessionStoreTest, CloseAnswersClosedThenAlreadyClosed) {
    const auto s = open("u");
    // Only the close that ends the session hands it back, so a caller can act on its address once
    // and not a second time.
    const auto first = _store.close("u", s->id);
    EXPECT_EQ(first.result, Result::Closed);
    ASSERT_TRUE(first.session);
    EXPECT_EQ(first.session->id, s->id);
    EXPECT_EQ(first.session->address, s->address);
    const auto second = _store.close("u", s->id);
    EXPECT_EQ(second.result, Result::AlreadyClosed);
    EXPECT_FALSE(second.session);
    EXPECT_EQ(_store.close("u", "sess_none").result, Result::Unknown);
    EXPECT_TRUE(_store.openSessions().empty());
}

TEST_F(SessionStoreTest, OtherUsersSessionsCountAsUnknown) {
    const auto s = open("owner");
    EXPECT_EQ(_store.close("intruder", s->id).result, Result::Unknown);
    EXPECT_EQ(_store.openSessions().size(), 1u);
    EXPECT_EQ(_store.close("owner", s->id).result, Result::Closed);
    // The owner would now get AlreadyClosed. Another user gets Unknown before and after the close,
    // and so cannot learn that the id exists.
    EXPECT_EQ(_store.close("intruder", s->id).result, Result::Unknown);
}

TEST_F(SessionStoreTest, ClosedAddressesAreReusedAndThePoolIsBounded) {
    std::vector<Session> sessions;
    // Both ends count, hence the + 1: hosts 2 to 254 make 253 addresses.
    const int capacity = SessionStore::kLastHost - SessionStore::kFirstHost + 1;
    // Spread over enough users that none of them reaches the per-user limit.
    const auto ownerOf = [](int i) {
        // Integer division puts neighbours under one owner: with a limit of five, 0 to 4 belong to
        // u0 and 5 to 9 to u1.
        return "u" + std::to_string(static_cast<std::size_t>(i) / SessionStore::kMaxOpenPerOwner);
    };
    for (int i = 0; i < capacity; ++i) {
        auto s = open(ownerOf(i));
        ASSERT_TRUE(s) << i;
        sessions.push_back(*s);
    }
    std::set<std::string> addresses;
    for (const auto& s : sessions) {
        addresses.insert(s.address);
    }
    EXPECT_EQ(addresses.size(), static_cast<std::size_t>(capacity));
    EXPECT_TRUE(addresses.count("10.8.0.254/32"));
    // The newcomer has no session of their own to give up, so the open is refused and nobody
    // else's session is closed for it.
    const auto full = _store.open("newcomer", "s", "K", "e");
    EXPECT_FALSE(full.session);
    EXPECT_TRUE(full.closed.empty());

    // Frees one address in the middle of a full pool, so the next open can get no other.
    ASSERT_EQ(_store.close(sessions[10].owner, sessions[10].id).result, Result::Closed);
    const auto again = open("newcomer");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->address, sessions[10].address);
}

TEST_F(SessionStoreTest, CloseAllClosesOnlyTheOwnersSessions) {
    const auto a = open("u");
    const auto b = open("u");
    const auto c = open("v");
    std::set<std::string> closed;
    for (const auto& session : _store.closeAll("u")) {
        EXPECT_EQ(session.owner, "u");
        closed.insert(session.id);
    }
    EXPECT_EQ(closed, (std::set<std::string>{a->id, b->id}));
    ASSERT_EQ(_store.openSessions().size(), 1u);
    EXPECT_EQ(_store.openSessions()[0].id, c->id);
    // Sessions closed in bulk are remembered just like those closed one by one.
    EXPECT_EQ(_store.close("u", a->id).result, Result::AlreadyClosed);
    EXPECT_TRUE(_store.closeAll("u").empty());
}

TEST_F(SessionStoreTest, AnOwnerAtTheLimitLosesTheirOldestSession) {
    std::vector<Session> mine;
    for (std::size_t i = 0; i < SessionStore::kMaxOpenPerOwner; ++i) {
        mine.push_back(*open("u"));
    }
    const auto theirs = open("v");

    // The owner's five sessions hold hosts 2 to 6 and the other user holds 7. The oldest is closed
    // before an address is picked, so the new session gets host 2 and not 8.
    const auto next = _store.open("u", "s", "K", "e");
    ASSERT_TRUE(next.session);
    ASSERT_EQ(next.closed.size(), 1u);
    EXPECT_EQ(next.closed[0].id, mine[0].id);
    // The freed address is the lowest free one again.
    EXPECT_EQ(next.session->address, mine[0].address);
    EXPECT_EQ(_store.close("u", mine[0].id).result, Result::AlreadyClosed);

    std::set<std::string> open;
    for (const auto& session : _store.openSessions()) {
        open.insert(session.id);
    }
    // The indexes 1 to 4 fit a limit of exactly five; another value of kMaxOpenPerOwner needs this
    // list changed as well.
    EXPECT_EQ(open, (std::set<std::string>{mine[1].id, mine[2].id, mine[3].id, mine[4].id,
                                           next.session->id, theirs->id}));
}

TEST_F(SessionStoreTest, ClosedSessionsAreForgottenAfterTheRetention) {
    const auto s = open("u");
    ASSERT_EQ(_store.close("u", s->id).result, Result::Closed);

    _now += SessionStore::kClosedRetention - 1s;
    // One second of the retention is left, so even if this open sweeps, the closed session has to
    // stay.
    open("v");
    EXPECT_EQ(_store.close("u", s->id).result, Result::AlreadyClosed);

    // The next sweep comes an interval after the last one.
    _now += SessionStore::kSweepInterval;
    open("v");
    EXPECT_EQ(_store.close("u", s->id).result, Result::Unknown);
}

}  // namespace
}  // namespace quillmere::devbackend
