#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/borrow_cell.hpp"
#include "support/channel.hpp"
#include "support/shared_bytes.hpp"

namespace {

TEST(Channel, DeliversInOrderFromManyThreadsAndEndsWhenSendersGo) {
    auto [tx, rx] = support::make_channel<int>();
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([sender = tx, t] {
            for (int i = 0; i < 1000; ++i) {
                ASSERT_TRUE(sender.send(t * 1000 + i));
            }
        });
    }
    { auto drop = std::move(tx); }
    std::vector<int> last(4, -1);
    int count = 0;
    while (auto v = rx.recv()) {
        int t = *v / 1000;
        EXPECT_GT(*v % 1000, last[t]);  // per-sender order is kept
        last[t] = *v % 1000;
        ++count;
    }
    for (auto& p : producers) {
        p.join();
    }
    EXPECT_EQ(count, 4000);
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
    auto pair = support::make_channel<int>();
    auto tx = pair.first;
    EXPECT_TRUE(tx.send(1));
    { auto rx = std::move(pair.second); }
    EXPECT_FALSE(tx.send(2));
}

TEST(BorrowCell, SharedBorrowsCoexistAndCopiesShareTheValue) {
    auto cell = support::BorrowCell<int>::make(5);
    auto copy = cell;
    {
        auto a = cell.borrow();
        auto b = copy.borrow();
        EXPECT_EQ(*a + *b, 10);
    }
    *copy.borrow_mut() = 7;
    EXPECT_EQ(*cell.borrow(), 7);
    EXPECT_FALSE(cell.is_borrowed());
}

TEST(BorrowCellDeathTest, ConflictingBorrowsStop) {
    auto cell = support::BorrowCell<int>::make(1);
    EXPECT_DEATH(
        {
            auto r = cell.borrow();
            auto w = cell.borrow_mut();
        },
        "already borrowed");
    EXPECT_DEATH(
        {
            auto w = cell.borrow_mut();
            auto r = cell.borrow();
        },
        "already mutably borrowed");
}

TEST(SharedBytes, CopiesShareStorage) {
    auto a = support::SharedBytes::copy_of(std::string_view("abc"));
    auto b = a;
    EXPECT_TRUE(a.same_buffer(b));
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b.bytes()[2], 'c');
    EXPECT_TRUE(support::SharedBytes().empty());
}

TEST(SharedBytes, IdsAreUniquePerBufferAndSharedByCopies) {
    const auto a = support::SharedBytes::copy_of(std::string_view("abc"));
    const auto b = support::SharedBytes::copy_of(std::string_view("abc"));
    const auto copy = a;
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(copy.id(), a.id());
    EXPECT_NE(a.id(), 0u);
    EXPECT_EQ(support::SharedBytes().id(), 0u);
}

}  // namespace
