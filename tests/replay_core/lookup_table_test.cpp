// The replay's table of what it worked out per message format: a key once
// in is found on every later lookup, however the keys' addresses collide,
// and keys beyond its room still get their own value.
#include <gtest/gtest.h>

#include <cstdint>

#include "replay_core/lookup_table.h"

namespace {

TEST(LookupTable, KeptKeysAreNeverWorkedOutAgain) {
    // Keys 64 bytes apart, as literals of one section may be: their low
    // bits agree.
    static char keys[700][64];
    replay::lookup_table<const char*, int, 1024> table;
    int made = 0;
    const auto look = [&](int i) {
        const char* key = keys[i];
        return table.find(key, replay::mix_word(reinterpret_cast<uintptr_t>(key)),
                          [&](const char* asked) {
                              EXPECT_EQ(asked, key);
                              ++made;
                              return i * 3;
                          });
    };
    for (int round = 0; round < 3; ++round) {
        made = 0;
        for (int i = 0; i < 700; ++i) {
            ASSERT_EQ(look(i), i * 3);
        }
        // The first 512 keys fill the table to half; the rest are made on
        // every lookup.
        EXPECT_EQ(made, round == 0 ? 700 : 700 - 512);
    }
    EXPECT_EQ(table.size(), 512u);
}

}  // namespace
