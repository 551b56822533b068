#pragma once
// The heap's free memory given back to the system.
//
// glibc keeps what a thread frees inside that thread's arena for reuse, and
// serves blocks of up to 32 MiB from the arenas once a large block has been
// freed (its threshold rises with them). A player moves picture-sized
// buffers between its decoder, display and sound threads; after it closes,
// the pages it freed stay with the process, scattered between blocks still
// in use, and each live view or playback after it leaves a little more of
// them behind: the resident set creeps up over hours while what the
// application holds stays flat.

namespace qv::plat {

// Keeps blocks from a quarter of a megabyte up (a picture plane, a pixel
// buffer) out of the arenas, so that freeing them gives their pages back at
// once. Called once, at start, before other threads exist.
void keep_large_blocks_out_of_the_heap();

// Asks for the free pages of every arena to be given back shortly after a
// screen has gone; calls within that delay are served by one give-back. On
// the UI thread; the give-back itself runs on a background thread.
void give_back_freed_heap_soon();

// How many give-backs have run, for tests.
int heap_give_backs();

}  // namespace qv::plat
