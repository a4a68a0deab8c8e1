#include "session_store.h"

#include <gtest/gtest.h>

#include <set>

namespace quillmere::devbackend {
namespace {

using Result = SessionStore::CloseResult;

TEST(SessionStoreTest, OpenGivesFreshKeysAndTheFirstFreeAddress) {
    SessionStore store;
    const auto a = store.open("u", "s1", "SERVERKEY", "h:51820");
    const auto b = store.open("u", "s1", "SERVERKEY", "h:51820");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->address, "10.8.0.2/32");
    EXPECT_EQ(b->address, "10.8.0.3/32");
    EXPECT_NE(a->id, b->id);
    EXPECT_NE(a->clientKeys.privateKey(), b->clientKeys.privateKey());
    EXPECT_EQ(a->serverPublicKey, "SERVERKEY");
    EXPECT_EQ(a->endpoint, "h:51820");
    EXPECT_EQ(store.openSessions().size(), 2u);
}

TEST(SessionStoreTest, CloseAnswersClosedThenAlreadyClosed) {
    SessionStore store;
    const auto s = store.open("u", "s1", "K", "e");
    const auto first = store.close("u", s->id);
    EXPECT_EQ(first.result, Result::Closed);
    ASSERT_TRUE(first.session);
    EXPECT_EQ(first.session->id, s->id);
    EXPECT_EQ(first.session->address, s->address);
    const auto second = store.close("u", s->id);
    EXPECT_EQ(second.result, Result::AlreadyClosed);
    EXPECT_FALSE(second.session);
    EXPECT_EQ(store.close("u", "sess_none").result, Result::Unknown);
    EXPECT_TRUE(store.openSessions().empty());
}

TEST(SessionStoreTest, OtherUsersSessionsCountAsUnknown) {
    SessionStore store;
    const auto s = store.open("owner", "s1", "K", "e");
    EXPECT_EQ(store.close("intruder", s->id).result, Result::Unknown);
    EXPECT_EQ(store.openSessions().size(), 1u);
    EXPECT_EQ(store.close("owner", s->id).result, Result::Closed);
    EXPECT_EQ(store.close("intruder", s->id).result, Result::Unknown);
}

TEST(SessionStoreTest, ClosedAddressesAreReusedAndThePoolIsBounded) {
    SessionStore store;
    std::vector<Session> sessions;
    const int capacity = SessionStore::kLastHost - SessionStore::kFirstHost + 1;
    for (int i = 0; i < capacity; ++i) {
        auto s = store.open("u", "s", "K", "e");
        ASSERT_TRUE(s) << i;
        sessions.push_back(*s);
    }
    std::set<std::string> addresses;
    for (const auto& s : sessions) {
        addresses.insert(s.address);
    }
    EXPECT_EQ(addresses.size(), static_cast<std::size_t>(capacity));
    EXPECT_TRUE(addresses.count("10.8.0.254/32"));
    EXPECT_FALSE(store.open("u", "s", "K", "e"));

    ASSERT_EQ(store.close("u", sessions[10].id).result, Result::Closed);
    const auto again = store.open("u", "s", "K", "e");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->address, sessions[10].address);
}

TEST(SessionStoreTest, CloseAllClosesOnlyTheOwnersSessions) {
    SessionStore store;
    const auto a = store.open("u", "s", "K", "e");
    const auto b = store.open("u", "s", "K", "e");
    const auto c = store.open("v", "s", "K", "e");
    std::set<std::string> closed;
    for (const auto& session : store.closeAll("u")) {
        EXPECT_EQ(session.owner, "u");
        closed.insert(session.id);
    }
    EXPECT_EQ(closed, (std::set<std::string>{a->id, b->id}));
    ASSERT_EQ(store.openSessions().size(), 1u);
    EXPECT_EQ(store.openSessions()[0].id, c->id);
    EXPECT_EQ(store.close("u", a->id).result, Result::AlreadyClosed);
    EXPECT_TRUE(store.closeAll("u").empty());
}

}  // namespace
}  // namespace quillmere::devbackend
