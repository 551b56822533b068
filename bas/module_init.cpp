/*
 * Registers the base module's classes: mutex and event, then timers.
 */
#include "bas/registry.h"

void module_init_bas() {
    register_mutex_event2();
    register_timer_times();
}
