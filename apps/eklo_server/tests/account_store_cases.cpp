/*
 * Runs one set of AccountStore cases over whichever back end the test parameter supplies, so that
 * the back ends must agree in their answers. Each case gets a store of its own under a random key,
 * and closing it and opening the same key again shows what was really kept. Times are passed in as
 * small plain numbers, so expiry is tested without a clock or any waiting. The last cases use
 * several threads to check what one thread sees of another's open and finished writes.
 */
#include "apps/eklo_server/tests/account_store_cases.h"

#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"

#include <QThread>
#include <chrono>
#include <future>
#include <thread>

namespace eklo::server::test {

void AccountStoreTest::SetUp() {
    // Six random bytes give twelve hex digits, so cases that share one database server do not meet
    // each other's data.
    key = QStringLiteral("eklo_server_test_") + QString::fromLatin1(random_bytes(6).toHex());
    store = GetParam().open(key);
    // A fatal failure here makes GoogleTest skip the case body, so the cases can use `store`
    // without checking it.
    ASSERT_TRUE(store);
}

void AccountStoreTest::TearDown() {
    // The store is closed first, since `drop` removes the data it was open on. An empty `drop`
    // must not be called: an empty std::function throws.
    store.reset();
    if (GetParam().drop) GetParam().drop(key);
}

void AccountStoreTest::reopen() {
    // Closed before the next open: a plain assignment would open the second store while the first
    // was still alive.
    store.reset();
    store = GetParam().open(key);
}

TEST_P(AccountStoreTest, NamesAreUniqueWithoutCase) {
    const qint64 id = store->create_user("Anna", "anna@example.org", "", 100);
    EXPECT_GT(id, 0);
    // The refused name must leave the first row as it was; the look-ups below still find the same
    // id and the spelling "Anna".
    EXPECT_THROW(store->create_user("aNNA", "", "", 100), eklo::core::IntegrityError);
    ASSERT_TRUE(store->find_user_by_name("ANNA"));
    EXPECT_EQ(store->find_user_by_name("anna")->user_id, id);
    EXPECT_EQ(store->find_user_by_name("anna")->username, "Anna");
    EXPECT_EQ(store->find_user_by_email("Anna@Example.org")->user_id, id);
    EXPECT_TRUE(store->find_user_by_name("anna")->password_hash.isEmpty());
    EXPECT_FALSE(store->find_user_by_email(""));
    EXPECT_NE(store->create_user("boris", "", "x", 100), id);

    // This is a copy of the stored record. Changes to it reach the store only through
    // update_rights, which is why the checks below fetch the user again.
    UserRecord u = *store->find_user(id);
    EXPECT_TRUE(u.reader);
    EXPECT_FALSE(u.all_books);
    u.all_books = true;
    u.study_web = true;
    store->update_rights(u);
    EXPECT_TRUE(store->find_user(id)->all_books);
    EXPECT_TRUE(store->find_user(id)->study_web);
    EXPECT_FALSE(store->find_user(id)->disabled);
}

TEST_P(AccountStoreTest, TransactionKeepsAllOrNothing) {
    const qint64 id = store->create_user("anna", "", "", 100);
    // The exception must do two things: undo the grants made before it, and still reach the
    // caller.
    EXPECT_THROW(store->transaction([&] {
        store->grant_books(id, {1, 2});
        throw eklo::core::RuntimeError("stop");
    }),
                 eklo::core::RuntimeError);
    EXPECT_TRUE(store->granted_books(id).empty());
    store->transaction([&] { store->grant_books(id, {1, 2}); });
    // Book 2 is granted already. Granting it again is no error and adds no second entry, so {1, 2}
    // and {2, 3} make {1, 2, 3}.
    store->grant_books(id, {2, 3});
    EXPECT_EQ(store->granted_books(id), (std::set<qint64>{1, 2, 3}));
    reopen();
    EXPECT_EQ(store->granted_books(id), (std::set<qint64>{1, 2, 3}));
    store->revoke_books(id, {2});
    EXPECT_EQ(store->granted_books(id), (std::set<qint64>{1, 3}));
}

TEST_P(AccountStoreTest, SessionsAndOneTimeTokensExpireAndAreSingleUse) {
    const qint64 id = store->create_user("anna", "", "", 100);
    store->add_session("s1", id, "desktop", 100, 200);
    // The expiry time itself is already too late: a session that ends at 200 is found at 199 but
    // not at 200.
    EXPECT_TRUE(store->find_session("s1", 199));
    EXPECT_FALSE(store->find_session("s1", 200));
    EXPECT_TRUE(store->revoke_session("s1"));
    EXPECT_FALSE(store->revoke_session("s1"));
    // 150 lies before the expiry, so it is the revocation that hides the session.
    EXPECT_FALSE(store->find_session("s1", 150));

    store->add_one_time_token("t1", id, OneTimePurpose::Reset, 500);
    // A try with the wrong purpose or at the expiry time must not use the token up, or the good
    // try at 499 would fail.
    EXPECT_FALSE(store->consume_one_time_token("t1", OneTimePurpose::Setup, 100));
    EXPECT_FALSE(store->consume_one_time_token("t1", OneTimePurpose::Reset, 500));
    EXPECT_EQ(store->consume_one_time_token("t1", OneTimePurpose::Reset, 499), id);
    EXPECT_FALSE(store->consume_one_time_token("t1", OneTimePurpose::Reset, 100));
    // A new token withdraws the user's earlier unused one.
    store->add_one_time_token("t2", id, OneTimePurpose::Reset, 500);
    store->add_one_time_token("t3", id, OneTimePurpose::Reset, 500);
    EXPECT_FALSE(store->consume_one_time_token("t2", OneTimePurpose::Reset, 100));
    EXPECT_TRUE(store->consume_one_time_token("t3", OneTimePurpose::Reset, 100));
    // Unless told not to; then they go when withdrawn.
    store->add_one_time_token("t4", id, OneTimePurpose::Reset, 500);
    // The last argument, false, keeps the earlier tokens, so t4, t5 and t6 are all valid until the
    // withdrawal below.
    store->add_one_time_token("t5", id, OneTimePurpose::Reset, 500, false);
    store->add_one_time_token("t6", id, OneTimePurpose::Reset, 500, false);
    EXPECT_TRUE(store->consume_one_time_token("t5", OneTimePurpose::Reset, 100));
    store->withdraw_one_time_tokens(id, OneTimePurpose::Reset);
    EXPECT_FALSE(store->consume_one_time_token("t4", OneTimePurpose::Reset, 100));
    EXPECT_FALSE(store->consume_one_time_token("t6", OneTimePurpose::Reset, 100));

    store->add_session("s2", id, "phone", 100, 300);
    store->add_download_ticket("d1", DownloadTicket{id, 7, 300});
    store->purge_expired(300);
    // The look-ups ask at 100, before the expiry at 300, so an empty answer means the purge
    // removed the rows rather than that they are merely out of date.
    EXPECT_FALSE(store->find_session("s2", 100));
    EXPECT_FALSE(store->find_download_ticket("d1", 100));
}

TEST_P(AccountStoreTest, LoansSubscriptionsAndProgress) {
    const qint64 id = store->create_user("anna", "", "", 100);
    EXPECT_FALSE(store->subscription(id));
    store->set_subscription(id, Subscription{"basic", 1000, 3, 14, 2});
    // A user has one subscription; setting another replaces the whole of it.
    store->set_subscription(id, Subscription{"plus", 2000, 5, 21, 1});
    EXPECT_EQ(store->subscription(id)->plan, "plus");
    EXPECT_EQ(store->subscription(id)->max_loans, 5);

    const Loan a = store->create_loan(id, 4, 100, 500);
    const Loan b = store->create_loan(id, 5, 100, 400);
    EXPECT_NE(a.loan_id, b.loan_id);
    auto active = store->active_loans(id, 100);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].book_id, 5); // by due time
    // Loan b now falls due at 600 and loan a has ended at 150, so at 200 only b is active, and at
    // 600 b no longer is.
    store->update_loan(b.loan_id, 600, 1);
    store->end_loan(a.loan_id, 150);
    active = store->active_loans(id, 200);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].renewals, 1);
    EXPECT_TRUE(store->active_loans(id, 600).empty());

    ProgressItem p{3, "12-3", "failed", std::nullopt, 2, "2026-01-01T00:00:00"};
    store->put_progress(id, p);
    p.status = "solved";
    p.first = "failed";
    // User, book and key are the same as before, so this overwrites the one row instead of adding
    // a second.
    store->put_progress(id, p);
    const auto stored = store->find_progress(id, 3, "12-3");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, "solved");
    EXPECT_EQ(*stored->first, "failed");
    EXPECT_EQ(store->progress(id).size(), 1u);
    EXPECT_FALSE(store->find_progress(id, 3, "12-4"));
}

TEST_P(AccountStoreTest, LimitCountersOutliveTheStoreUntilTheyExpire) {
    store->put_limit_counter("login", "a", LimitCounter{100, 1, 0, 1000});
    store->put_limit_counter("login", "a", LimitCounter{100, 5, 160, 1000}); // replaces
    store->put_limit_counter("login", "b", LimitCounter{100, 1, 0, 300});
    // Counters are told apart by kind and key together: "a" under "reset" is not the "a" under
    // "login".
    store->put_limit_counter("reset", "a", LimitCounter{100, 2, 0, 1000});
    store->put_limit_counter("reset", "c", LimitCounter{100, 1, 0, 1000});
    store->delete_limit_counter("reset", "c");
    reopen();
    const auto login = store->limit_counters("login", 200);
    ASSERT_EQ(login.size(), 2u);
    // The order of the counters is not assumed, so the one for "a" is picked by its key.
    const auto &a = login[0].first == "a" ? login[0].second : login[1].second;
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.blocked_until, 160);
    EXPECT_EQ(store->limit_counters("reset", 200).size(), 1u);
    // Expired ones are not given, and a purge drops them.
    EXPECT_EQ(store->limit_counters("login", 300).size(), 1u);
    store->purge_expired(1000);
    // Asking at time 0 would show any row still there, since none had expired by then.
    EXPECT_TRUE(store->limit_counters("login", 0).empty());
    EXPECT_TRUE(store->limit_counters("reset", 0).empty());
}

TEST_P(AccountStoreTest, ServesManyThreadsAtOnce) {
    const qint64 id = store->create_user("anna", "", "", 100);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < 25; ++i) {
                ProgressItem item;
                // Each thread writes to a book of its own, so no two write the same row, and 8
                // threads with 25 keys each must leave 200 rows.
                item.book_id = t + 1;
                item.key = QStringLiteral("%1-1").arg(i);
                item.status = "solved";
                item.at = "2026";
                store->transaction([&] { store->put_progress(id, item); });
                (void)store->find_progress(id, item.book_id, item.key);
            }
        }));
    for (auto &t : threads) t->start();
    // All threads must have ended before the rows are counted, and before the QThread objects are
    // destroyed.
    for (auto &t : threads) t->wait();
    EXPECT_EQ(store->progress(id).size(), 200u);
}

TEST_P(AccountStoreTest, ReadersDoNotWaitForAnOpenTransaction) {
    const qint64 id = store->create_user("anna", "", "", 100);
    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread writer([&] {
        store->transaction([&] {
            store->grant_books(id, {1});
            // Signalled after the grant is written and before the commit; the transaction then
            // stays open until `release` is set.
            inside.set_value();
            released.wait();
        });
    });
    inside.get_future().wait();
    // Readers on other threads see the state before the transaction, without waiting for it.
    auto reader = std::async(std::launch::async, [&] {
        return std::make_pair(store->find_user(id).has_value(), store->granted_books(id).size());
    });
    // The limited wait turns a blocked reader into a failed check instead of a hang. The outcome
    // is only noted here, because the writer has to be released and joined first.
    const bool answered = reader.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    writer.join();
    EXPECT_TRUE(answered);
    // The user was there before the transaction, but the grant was not yet committed: (true, 0).
    EXPECT_EQ(reader.get(), std::make_pair(true, size_t(0)));
    // And after it, every thread sees its result.
    EXPECT_EQ(std::async(std::launch::async, [&] { return store->granted_books(id).size(); }).get(), 1u);
    EXPECT_EQ(store->granted_books(id).size(), 1u);
}

TEST_P(AccountStoreTest, AThreadsKeptStatementsSeeWhatOthersWroteSince) {
    const qint64 id = store->create_user("anna", "", "", 100);
    std::promise<void> read_once;
    std::promise<void> written;
    std::shared_future<void> written_seen = written.get_future().share();
    std::pair<bool, size_t> before;
    std::pair<bool, size_t> after;
    // One thread reads the same statements twice, on its own connection, around another's writes.
    std::thread reader([&] {
        // Both passes run the same two look-ups on one thread, so anything that thread keeps
        // between calls is used again.
        const auto look = [&] {
            return std::make_pair(store->find_session("digest", 200).has_value(), store->granted_books(id).size());
        };
        before = look();
        read_once.set_value();
        written_seen.wait();
        after = look();
    });
    // The writes must come after the first look, and the second look after them; the two promises
    // enforce that order.
    read_once.get_future().wait();
    store->add_session("digest", id, "phone", 100, 1000);
    store->grant_books(id, {1, 2});
    written.set_value();
    reader.join();
    // The join above makes the reader's results visible here.
    EXPECT_EQ(before, std::make_pair(false, size_t(0)));
    EXPECT_EQ(after, std::make_pair(true, size_t(2)));
}

} // namespace eklo::server::test
