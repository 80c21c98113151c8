// The engine of the work done side by side: parts in order on any number of threads, a bounded
// number under way, errors carried back, and no hand-over lost.
#include "inorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A hand-over not told leaves a thread asleep for ever: the run ends as failed instead.
void WithinAMinute(const std::function<void()>& body) {
    // The body runs on a thread of its own so that this one can give up on it. The future's
    // destructor would block on a stuck body, so a plain return is no way out.
    auto run = std::async(std::launch::async, body);
    if (run.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "a thread waits for ever: a hand-over was not told";
        // _Exit runs no destructors, so it does not wait for the stuck thread, but it need not
        // flush stdio either.
        std::fflush(stdout);
        std::_Exit(1);
    }
    run.get();
}

// Now and then a step takes long enough for the threads waiting on it to fall asleep.
void Dawdle(std::size_t i, std::size_t every) {
    // With every at 13, indexes 12, 25, 38 and so on sleep; with 1, each index does.
    if (i % every == every - 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

constexpr std::size_t ThreadCounts[] = {0, 1, 2, 4, 16};

} // namespace

TEST(InOrder, PartsComeBackInTheirOrderAFewAtATimeOnAnyNumberOfThreads) {
    WithinAMinute([] {
        for (const std::size_t threads : ThreadCounts) {
            for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{2},
                                            std::size_t{7}, std::size_t{300}}) {
                for (const std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(parts) +
                                 " parts, window " + std::to_string(window));
                    // One slot per part of the window, with no lock: part i uses slot i % window,
                    // and only the engine's hand-over keeps worker and caller from touching it at
                    // once.
                    std::vector<std::size_t> slots(window);
                    std::vector<std::atomic<int>> done(parts);
                    std::atomic<std::size_t> given{0}; // parts the caller has moved past
                    std::atomic<bool> tooFarAhead{false};
                    InOrder engine({parts, threads, window, [&](std::size_t i) {
                                        // With window 3 and given 5, parts 5 to 7 may be in work;
                                        // part 8 would be too early, as it shares slot 2 with part
                                        // 5.
                                        tooFarAhead = tooFarAhead || i >= given + window;
                                        Dawdle(i, 13);
                                        // The value names its part: with window 3, slot 0 holds 1
                                        // for part 0 and 10 for part 3, so a slot read too early
                                        // or overwritten shows.
                                        slots[i % window] = 3 * i + 1;
                                        ++done[i];
                                    }});
                    std::size_t expected = 0;
                    while (const std::optional<std::size_t> i = engine.Next()) {
                        ASSERT_EQ(*i, expected);
                        ASSERT_EQ(slots[*i % window], 3 * *i + 1);
                        Dawdle(*i, 17);
                        // Moved on only once the slot has been read, and before the next call of
                        // Next(), which may let a further part start in that slot.
                        given = ++expected;
                    }
                    EXPECT_EQ(expected, parts);
                    EXPECT_FALSE(tooFarAhead);
                    for (const std::atomic<int>& times : done) {
                        EXPECT_EQ(times, 1);
                    }
                    // At most one thread per part, and none for a single part: 16 threads asked
                    // for give 7 with 7 parts and 0 with 1.
                    EXPECT_EQ(engine.Threads(), parts > 1 ? std::min(threads, parts) : 0);
                }
            }
        }
    });
}

TEST(InOrder, HandedPartsAreTakenInTheirOrderOnAThreadOfTheirOwn) {
    WithinAMinute([] {
        for (const std::size_t threads : ThreadCounts) {
            for (const bool working : {true, false}) {
                SCOPED_TRACE(std::to_string(threads) + " threads" + (working ? "" : ", no work"));
                constexpr std::size_t Window = 4;
                constexpr std::size_t Parts = 400;
                std::vector<std::size_t> slots(Window);
                std::vector<std::size_t> taken;
                InOrder::Step work;
                if (working) {
                    work = [&](std::size_t i) {
                        Dawdle(i, 11);
                        // Doubling tells whether the work ran once before the taking: part 5 goes
                        // in as 6 and must come out as 12, or as 6 without work.
                        slots[i % Window] *= 2;
                    };
                }
                InOrder engine({InOrder::Handed, threads, Window, work, [&](std::size_t i) {
                                    // The last ones slowly, so that the end waits for them.
                                    Dawdle(i, i + Window >= Parts ? 1 : 7);
                                    // No lock guards taken: the engine must run this step for one
                                    // part at a time, in order.
                                    taken.push_back(slots[i % Window]);
                                }});
                for (std::size_t i = 0; i < Parts; ++i) {
                    const std::size_t part = engine.Blank();
                    ASSERT_EQ(part, i);
                    slots[part % Window] = part + 1;
                    Dawdle(i, 19);
                    engine.Hand();
                }
                // Waits for the last takes; before it returns, taken may still be growing on
                // another thread.
                engine.Finish();
                ASSERT_EQ(taken.size(), Parts);
                for (std::size_t i = 0; i < Parts; ++i) {
                    ASSERT_EQ(taken[i], (i + 1) * (working ? 2 : 1));
                }
                EXPECT_TRUE(engine.Taking());
                EXPECT_EQ(engine.Threads(), working ? threads : 0);
            }
        }
    });
}

TEST(InOrder, AnErrorReachesTheCallerWhereItWaitsAndTheThreadsStop) {
    WithinAMinute([] {
        for (const std::size_t threads : ThreadCounts) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            {
                InOrder engine({50, threads, 4, [](std::size_t i) {
                                    if (i == 5) {
                                        throw std::runtime_error("part 5");
                                    }
                                }});
                std::size_t got = 0;
                try {
                    // Later parts may have run already, yet the error comes in its part's turn: 0
                    // to 4 are returned first, so got ends at 5.
                    while (engine.Next()) {
                        ++got;
                    }
                    ADD_FAILURE() << "no error";
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "part 5");
                }
                EXPECT_EQ(got, 5u);
                // The error is thrown once; after it, the engine reads as finished.
                EXPECT_EQ(engine.Next(), std::nullopt);
            }
            for (const bool inWork : {true, false}) {
                const auto failAt3 = [](std::size_t i) {
                    if (i == 3) {
                        throw std::runtime_error("part 3");
                    }
                };
                InOrder engine({InOrder::Handed, threads, 2, inWork ? failAt3 : InOrder::Step{},
                                inWork ? InOrder::Step{[](std::size_t) {}} : failAt3});
                // The error may surface in Blank(), Hand() or Finish(), depending on how far the
                // threads are, so the whole run is inside.
                EXPECT_THROW(
                    {
                        for (std::size_t i = 0; i < 100; ++i) {
                            engine.Blank();
                            engine.Hand();
                        }
                        engine.Finish();
                    },
                    std::runtime_error);
            }
        }
    });
}
