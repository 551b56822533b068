#pragma once
// Created once by the SDK initialisation and kept for the life of the
// process: its only job is to grow the event loop to n worker threads.

#include "bas/strand_ref.h"

class strand_service {
public:
    explicit strand_service(int n) { strand_r::set_threads_count(n); }
};
