// The device tree at account sizes: building a store of devices in groups,
// sorting and filtering it, and the name order with keys computed once per
// node against keys computed at every comparison. Names mix Latin and
// Chinese text; half the devices are online.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_memory.h"
#include "device/device.h"
#include "device/device_manager_ref.h"
#include "device/device_ref.h"
#include "device/tree_sort.h"

namespace {

// The group count is devices / 50: 1000 devices give 20 groups, 10000 give 200.
constexpr int k_devices_per_group = 50;

using peak_memory = bench_memory::peak_growth;

// Writes a code point as three UTF-8 bytes, which is right only for U+0800 to U+FFFF. For example,
// 0x4E00 gives E4 B8 80.
std::string utf8(unsigned code) {
    std::string s;
    s += static_cast<char>(0xE0 | (code >> 12));
    s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (code & 0x3F));
    return s;
}

// Even indexes give a Latin prefix plus 0–999, such as "Cam 42". Odd ones give 2 to 4 characters
// from U+4E00 to U+9FA5, then sometimes a space and 0–99.
std::string device_name(std::mt19937& rng, int i) {
    static const char* const latin[] = {"Cam ", "Garage ", "Front door ", "yard ", "Shop "};
    if (i % 2 == 0) return latin[rng() % 5] + std::to_string(rng() % 1000);
    std::string name;
    const int chars = 2 + static_cast<int>(rng() % 3);
    for (int c = 0; c < chars; ++c) name += utf8(0x4E00 + rng() % 20902);
    if (rng() % 2) name += " " + std::to_string(rng() % 100);
    return name;
}

// The record points at `g` or `d` according to `type`, and those in turn point at the caller's
// name and a local "SN<id>" string. All of them live only for this call.
void write_record(void* node, int id, _NODE_TYPE type, const std::string& name, bool online) {
    _NODE_DEVICE_INFO d{};
    _NODE_GROUP_INFO g{};
    const std::string sn = "SN" + std::to_string(id);
    _NODE_INFO record{id, type, nullptr, nullptr};
    if (type == NODE_GROUP) {
        g.Name = const_cast<char*>(name.c_str());
        record.Info = &g;
    } else {
        d.Name = const_cast<char*>(name.c_str());
        d.SN = const_cast<char*>(sn.c_str());
        record.Info = &d;
    }
    device_r r(node);
    r.set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
    r.set_online(online);
}

// One reload's worth of work, as the tree loading does it under the lock.
device_manager_r build_store(int devices) {
    // The fixed seed makes every build give the same names, online flags and tree.
    std::mt19937 rng(7);
    device_manager_r store;
    store.x_new_instance();
    // The whole build runs between `lock` and `unlock`, as one reload does.
    store.lock();
    void* root = store.get_root();
    const int groups = devices / k_devices_per_group;
    for (int g = 1; g <= groups; ++g) {
        void* group = store.get_node(g, NODE_GROUP);
        device_r(root).append_child(group);
        write_record(group, g, NODE_GROUP, device_name(rng, g), false);
    }
    for (int i = 0; i < devices; ++i) {
        const int id = 100000 + i;
        void* dev = store.get_node(id, NODE_DEVICE);
        // Device i goes into group 1 + i % groups. With 20 groups, device 0 goes to group 1, 19 to
        // group 20 and 20 back to group 1, so each group holds 50.
        device_r(store.find_group_by_id(1 + i % groups)).append_child(dev);
        write_record(dev, id, NODE_DEVICE, device_name(rng, i), rng() % 2);
        // The SN is registered with the same "SN<id>" text as the record.
        store.update_sn(dev, ("SN" + std::to_string(id)).c_str());
    }
    store.unlock();
    return store;
}

// Reverses every child list, so each sort starts from an unsorted tree.
void scramble(device_t* node) {
    // Copies the child pointers first, because the list is emptied before it is rebuilt backwards.
    // Then it recurses into each child.
    std::vector<device_t*> kids;
    for (unsigned i = 0; i < node->get_all_children_count(); ++i)
        kids.push_back(node->get_all_child_at(i));
    node->delete_all_child_from_list();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) node->add_child_into_list(*it);
    for (device_t* k : kids) scramble(k);
}

void BM_TreeBuild(benchmark::State& state) {
    peak_memory peak;
    for (auto _ : state) {
        device_manager_r store = build_store(static_cast<int>(state.range(0)));
        // Releasing the store is left out of the timing, so only building is measured.
        state.PauseTiming();
        store.release();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak.grown_mib();
}

void BM_TreeSort(benchmark::State& state) {
    device_manager_r store = build_store(static_cast<int>(state.range(0)));
    // Made after the store is built, so the reported peak is the growth from sorting alone.
    peak_memory peak;
    for (auto _ : state) {
        state.PauseTiming();
        scramble(static_cast<device_t*>(store.get_root()));
        state.ResumeTiming();
        store.sort(nullptr, SORT_MODE_DEFAULT);
    }
    state.counters["peak_MiB"] = peak.grown_mib();
    store.release();
}

void BM_TreeFilter(benchmark::State& state) {
    device_manager_r store = build_store(static_cast<int>(state.range(0)));
    peak_memory peak;
    for (auto _ : state) {
        // Filtering on "Cam" is followed by a null filter, so every pass starts from an unfiltered
        // store.
        store.filter(nullptr, "Cam");
        benchmark::DoNotOptimize(store.get_all_device_count());
        store.filter(nullptr, nullptr);
    }
    state.counters["peak_MiB"] = peak.grown_mib();
    store.release();
}

// One level of N siblings, ordered by the cached-key sort and by a plain
// sort that converts both names at every comparison.
device_t* flat_level(int devices) {
    // This seed is separate from `build_store`, so the flat level's names are the same on every
    // run.
    std::mt19937 rng(11);
    device_r parent;
    parent.x_new_instance();
    write_record(parent.x_self(), 1, NODE_GROUP, "flat", false);
    for (int i = 0; i < devices; ++i) {
        device_r dev;
        dev.x_new_instance();
        write_record(dev.x_self(), 10 + i, NODE_DEVICE, device_name(rng, i), false);
        parent.append_child(dev.x_self());
    }
    return static_cast<device_t*>(parent.x_self());
}

void BM_OrderCachedKeys(benchmark::State& state) {
    device_t* level = flat_level(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        scramble(level);
        state.ResumeTiming();
        sort_children(level);
    }
    level->release();
}

void BM_OrderPerComparisonKeys(benchmark::State& state) {
    device_t* level = flat_level(static_cast<int>(state.range(0)));
    // The child pointers are copied once. `std::sort` reorders only this vector, and reversing it
    // each pass feeds the sort the previous result backwards.
    std::vector<device_t*> kids;
    for (unsigned i = 0; i < level->get_all_children_count(); ++i)
        kids.push_back(level->get_all_child_at(i));
    for (auto _ : state) {
        state.PauseTiming();
        std::reverse(kids.begin(), kids.end());
        state.ResumeTiming();
        std::sort(kids.begin(), kids.end(), node_name_less);
    }
    level->release();
}

BENCHMARK(BM_TreeBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFilter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderCachedKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderPerComparisonKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
