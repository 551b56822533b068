#include "app/platform/heap_release.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstddef>

#include "app/platform/background.h"
#include "app/platform/clock.h"
#include "app/platform/ui_thread.h"

namespace qv::plat {

namespace {

// Blocks from this size up are mapped on their own and unmapped when freed.
// A quarter of a megabyte is above the messages, rows and small buffers that
// are allocated all the time (a map and an unmap each would cost more than
// they save), and below the picture planes of every stream from 640x480 up
// and the window's and the drawing view's pixel buffers.
constexpr int k_large_block_bytes = 256 * 1024;

// A closed player's threads end and drop their buffers within this after its
// screen has gone; one give-back after it catches all of them.
constexpr std::chrono::milliseconds k_give_back_delay{3000};

std::atomic<bool> g_give_back_pending{false};
std::atomic<int> g_give_backs{0};

}  // namespace

void keep_large_blocks_out_of_the_heap() {
    ::mallopt(M_MMAP_THRESHOLD, k_large_block_bytes);
}

void give_back_freed_heap_soon() {
    assert_ui_thread("give_back_freed_heap_soon");
    if (g_give_back_pending.exchange(true)) return;
    clock().schedule(k_give_back_delay, [] {
        g_give_back_pending = false;
        // Walking the arenas takes each arena's lock in turn: off the UI
        // thread, so a thread holding one never holds up the window.
        run_in_background([] {
            ::malloc_trim(0);
            ++g_give_backs;
        });
    });
}

int heap_give_backs() {
    return g_give_backs.load();
}

}  // namespace qv::plat
