/*
 * Tests the channel, the borrow cell, the enumeration table, the shared byte buffer, and the UTF-8
 * and path conversions. The conversion tests share two tables: narrow_cases feeds bytes to the
 * narrow decode and to the UTF-16 conversion, while wide_cases feeds 16-bit text to the opposite
 * direction and, on Windows, to file names. Text outside ASCII is spelled as hex escapes or code
 * units, so the expectations do not depend on the source file's encoding.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/borrow_cell.hpp"
#include "support/channel.hpp"
#include "support/enum_table.hpp"
#include "support/path_text.hpp"
#include "support/shared_bytes.hpp"
#include "support/utf8.hpp"

namespace {

TEST(Channel, DeliversInOrderFromManyThreadsAndEndsWhenSendersGo) {
    auto [tx, rx] = support::make_channel<int>();
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        // Each thread captures its own copy of the sender, which goes away with the thread's
        // callable.
        producers.emplace_back([sender = tx, t] {
            for (int i = 0; i < 1000; ++i) {
                ASSERT_TRUE(sender.send(t * 1000 + i));
            }
        });
    }
    { auto drop = std::move(tx); }
    // -1 lies below the first remainder, 0, so each thread's first value passes the order check.
    std::vector<int> last(4, -1);
    int count = 0;
    // Ends when recv yields nothing, expected once every sender is gone. That is why the block
    // above moves tx into a local and drops it before the loop.
    while (auto v = rx.recv()) {
        // 2017 is item 17 of thread 2: the quotient picks the thread, and the remainder must rise.
        int t = *v / 1000;
        EXPECT_GT(*v % 1000, last[t]);  // per-sender order is kept
        last[t] = *v % 1000;
        ++count;
    }
    // Destroying a std::thread that is still joinable terminates the process.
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
    // The receiver was moved into the block above and destroyed at its end.
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, ReceiverAssignedOverEndsItsOldChannel) {
    auto [old_tx, rx] = support::make_channel<int>();
    auto [new_tx, other_rx] = support::make_channel<int>();
    EXPECT_TRUE(old_tx.send(1));
    // rx gives up the first channel, with 1 still unread, and takes over the second. The sends
    // below tell the two apart.
    rx = std::move(other_rx);
    EXPECT_FALSE(old_tx.send(2));
    EXPECT_TRUE(new_tx.send(3));
    EXPECT_EQ(rx.try_recv(), 3);
}

TEST(BorrowCell, SharedBorrowsCoexistAndCopiesShareTheValue) {
    auto cell = support::BorrowCell<int>::make(5);
    auto copy = cell;
    {
        // Two shared borrows through different handles are held at once; the block ends both
        // before the mutable borrow that follows.
        auto a = cell.borrow();
        auto b = copy.borrow();
        EXPECT_EQ(*a + *b, 10);
    }
    *copy.borrow_mut() = 7;
    // The mutable borrow was a temporary that ended with its statement, so this one meets no
    // conflict.
    EXPECT_EQ(*cell.borrow(), 7);
    EXPECT_FALSE(cell.is_borrowed());
}

TEST(BorrowCell, BorrowOutlivingEveryCellKeepsTheValueAlive) {
    // Counts destructions through a pointer to an outside variable, which can still be read after
    // the value is gone.
    struct Probe {
        Probe(int* d, int v) : destroyed(d), value(v) {}
        ~Probe() { ++*destroyed; }
        int* destroyed;
        int value;
    };
    int destroyed = 0;
    std::optional<support::Ref<Probe>> reader;
    std::optional<support::RefMut<Probe>> writer;
    {
        auto cell = support::BorrowCell<Probe>::make(&destroyed, 4);
        reader.emplace(cell.borrow());
    }
    // The only cell has left its scope, so just the borrow in `reader` keeps the probe alive.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ((*reader)->value, 4);
    reader.reset();
    EXPECT_EQ(destroyed, 1);
    {
        auto cell = support::BorrowCell<Probe>::make(&destroyed, 5);
        writer.emplace(cell.borrow_mut());
    }
    (*writer)->value = 6;
    // Still the 1 from the first probe; the second lives until `writer` is reset.
    EXPECT_EQ(destroyed, 1);
    writer.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(BorrowCellDeathTest, ConflictingBorrowsStop) {
    auto cell = support::BorrowCell<int>::make(1);
    // The statement dies in a child process, so its borrows leave this process's cell free for the
    // second case.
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

enum class Shade : std::uint8_t { Light, Mid, Dark };

TEST(EnumTableDeathTest, ReadsEachValueAndStopsOutsideTheTable) {
    // The first argument names the last enumerator: Dark is 2, hence three entries.
    static constexpr support::EnumTable<Shade::Dark, std::string_view> kNames{{"light", "mid", "dark"}};
    static_assert(kNames[Shade::Mid] == "mid");
    EXPECT_EQ(kNames[Shade::Dark], "dark");
    EXPECT_EQ(kNames.size(), 3u);
    // 3 fits the enumeration's underlying type, so the cast itself is well defined and only the
    // table lookup is tested.
    const auto stray = static_cast<Shade>(3);  // as from a corrupted or wider value
    EXPECT_DEATH((void)kNames[stray], "enumeration value outside its table");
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
    // A default handle never calls next_id, whose first result is 1, so 0 marks the handle without
    // a buffer.
    EXPECT_EQ(support::SharedBytes().id(), 0u);
}

struct NarrowCase {
    std::string_view bytes;
    bool valid;
    std::string_view replaced;
};

// F4 90 80 80 fails at 90, above the 8F limit after F4; the other three bytes are then stray
// continuations, making four replacements. The last entry's literals are split because the b would
// otherwise be read as another hex digit of the escape.
constexpr NarrowCase narrow_cases[] = {
    {"plain", true, "plain"},
    {"\xC3\xA9\xF0\x9F\x98\x80", true, "\xC3\xA9\xF0\x9F\x98\x80"},
    {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two subparts
    {"\xE2\x82", false, "\xEF\xBF\xBD"},                              // truncated: one subpart
    {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    {"a\xE2\x82"
     "b",
     false,
     "a\xEF\xBF\xBD"
     "b"},
};

TEST(Utf8, ValidityAndReplacementPerMaximalSubpart) {
    for (const auto& c : narrow_cases) {
        EXPECT_EQ(support::is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(support::utf8_with_replacement(c.bytes), c.replaced);
    }
}

// Built from 16-bit units, as Windows' wide strings are.
std::wstring wide(std::initializer_list<char16_t> units) {
    // Each unit becomes one wchar_t and pairs are not combined, so unpaired surrogates reach the
    // tested code even where wchar_t is 32 bits wide.
    return std::wstring(units.begin(), units.end());
}

// Owns its text, which is built at run time, while `replaced` views a string literal.
struct WideCase {
    std::wstring text;
    std::string_view replaced;
    bool valid;
};

std::vector<WideCase> wide_cases() {
    return {
        {wide({u'a', 0x00E9, 0x4E16}), "a\xC3\xA9\xE4\xB8\x96", true},
        {wide({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", true},           // a pair
        {wide({0xD800, u'x'}), "\xEF\xBF\xBDx", false},               // high alone
        {wide({u'x', 0xDC00}), "x\xEF\xBF\xBD", false},               // low alone
        {wide({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD", false},  // reversed
        {wide({0xD800}), "\xEF\xBF\xBD", false},                      // at the end
    };
}

TEST(Utf8, WideTextWithUnpairedSurrogatesReplacedOrRefused) {
    for (const auto& c : wide_cases()) {
        EXPECT_EQ(support::utf8_with_replacement(std::wstring_view(c.text)), c.replaced);
        EXPECT_EQ(support::utf8_from_utf16(c.text),
                  c.valid ? std::optional<std::string>(c.replaced) : std::nullopt);
    }
}

// The same subparts become U+FFFD on the way to UTF-16, and a character past U+FFFF a pair.
TEST(Utf8, ToWideTextReplacingAsTheNarrowDecodeDoes) {
    for (const auto& c : narrow_cases) {
        // The replacements are themselves valid U+FFFD, so the strict conversion back must succeed
        // even for the invalid inputs.
        EXPECT_EQ(support::utf8_from_utf16(support::utf16_with_replacement(c.bytes)), c.replaced);
    }
    // Sequences of one to four bytes and a truncated one: five characters in six units, since the
    // fourth takes a pair.
    EXPECT_EQ(support::utf16_with_replacement("a\xC3\xA9\xE4\xB8\x96\xF0\x9F\x98\x80\xE2\x82"),
              wide({u'a', 0x00E9, 0x4E16, 0xD83D, 0xDE00, 0xFFFD}));
    EXPECT_EQ(support::utf16_with_replacement(""), L"");
}

// Names outside ASCII keep every character both ways; the narrow path constructor of the Windows
// toolchain would take each byte of them as one character.
TEST(PathText, Utf8TextAndPathsBothWays) {
    const std::string names[] = {
        "donn\xC3\xA9"
        "es/\xC3\xA9.txt",
        "\xE6\x97\xA5\xE6\x9C\xAC/"
        "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
        "C:\\Users\\Jos\xC3\xA9\\kv", "\xF0\x9F\x98\x80", ""};
    for (const std::string& name : names) {
        const std::filesystem::path path = support::utf8_path(name);
        EXPECT_EQ(support::path_utf8(path), name);
        EXPECT_EQ(support::path_utf8_for_display(path), name);
    }
#ifdef _WIN32
    EXPECT_EQ(support::utf8_path("donn\xC3\xA9"
                                 "es/\xC3\xA9.txt")
                  .native(),
              wide({u'd', u'o', u'n', u'n', 0x00E9, u'e', u's', u'/', 0x00E9, u'.', u't', u'x', u't'}));
    EXPECT_EQ(support::utf8_path("\xF0\x9F\x98\x80").native(), wide({0xD83D, 0xDE00}));
    // FF can begin no sequence, so it becomes one U+FFFD and the original byte cannot be recovered
    // from the path.
    EXPECT_EQ(support::utf8_path("a\xFF").native(), wide({u'a', 0xFFFD}));
    const std::filesystem::path joined =
        support::utf8_path("Jos\xC3\xA9") / support::utf8_path("\xC3\xA9.txt");
    // Joining inserts the preferred separator, a backslash on Windows.
    EXPECT_EQ(joined.native(), wide({u'J', u'o', u's', 0x00E9, u'\\', 0x00E9, u'.', u't', u'x', u't'}));
#else
    EXPECT_EQ(support::utf8_path("a\xFF").native(), "a\xFF");
#endif
}

TEST(PathText, NamesThatAreNotUnicodeGiveNothingInsteadOfThrowing) {
#ifdef _WIN32
    for (const auto& c : wide_cases()) {
        // Built from wide text directly, since utf8_path would replace the unpaired surrogates
        // this test needs.
        const std::filesystem::path name(L"C:\\folder\\" + c.text);
        const auto text = support::path_utf8(name);
        if (c.valid) {
            EXPECT_EQ(text, "C:\\folder\\" + std::string(c.replaced));
        } else {
            EXPECT_EQ(text, std::nullopt);
        }
        EXPECT_EQ(support::path_utf8_for_display(name), "C:\\folder\\" + std::string(c.replaced));
    }
#else
    EXPECT_EQ(support::path_utf8(support::utf8_path("/tmp/\xC3\xA9t\xC3\xA9")), "/tmp/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(support::path_utf8(support::utf8_path("/tmp/\xFF")), std::nullopt);
    // These bytes spell the surrogate D800, which UTF-8 does not allow.
    EXPECT_EQ(support::path_utf8(support::utf8_path("/tmp/\xED\xA0\x80")), std::nullopt);
    EXPECT_EQ(support::path_utf8_for_display(support::utf8_path("/tmp/\xFFx")), "/tmp/\xEF\xBF\xBDx");
#endif
    // An empty path gives an empty string, which is distinct from nothing.
    EXPECT_EQ(support::path_utf8(std::filesystem::path()), "");
}

}  // namespace
