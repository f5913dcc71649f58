// The ring that carries events between the message thread and the audio thread (the looper's
// commands and retired clips, the notes played on the screen).

#include "common/SpscRing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

TEST (SpscRing, HoldsItsCapacityInOrderAcrossTheWrap)
{
    SpscRing<int, 5> ring;
    int out = -1;
    EXPECT_FALSE (ring.pop (out));
    EXPECT_EQ (out, -1);

    EXPECT_EQ (ring.room(), 5);
    int next = 0, expected = 0;
    for (int round = 0; round < 7; ++round)   // the counts run past the slot count many times
    {
        while (ring.push (next))
        {
            ++next;
            EXPECT_EQ (ring.room(), 5 - (next - expected));
        }
        EXPECT_EQ (next - expected, 5);   // full at exactly its capacity, the refused item not kept
        EXPECT_EQ (ring.room(), 0);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (ring.pop (out));
            EXPECT_EQ (out, expected++);
        }
    }
    while (ring.pop (out))
        EXPECT_EQ (out, expected++);
    EXPECT_EQ (expected, next);
    EXPECT_TRUE (ring.isEmpty());
}

TEST (SpscRing, OneProducerAndOneConsumerLoseAndReorderNothing)
{
    struct Item { std::uint32_t sequence, check; };
    SpscRing<Item, 64> ring;
    constexpr std::uint32_t count = 200000;

    std::thread producer ([&ring] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        for (std::uint32_t i = 0; i < count && std::chrono::steady_clock::now() < deadline;)
            if (ring.push ({ i, i * 2654435761u }))
                ++i;
            else
                std::this_thread::yield();
    });

    std::uint32_t received = 0;
    bool intact = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (received < count && std::chrono::steady_clock::now() < deadline)
    {
        Item item {};
        if (! ring.pop (item))
        {
            std::this_thread::yield();
            continue;
        }
        intact = intact && item.sequence == received && item.check == received * 2654435761u;
        ++received;
    }
    producer.join();
    EXPECT_EQ (received, count);
    EXPECT_TRUE (intact);
}
