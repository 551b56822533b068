// CXml printing and parsing of device-protocol-like bodies of about 0.2, 1, 5
// and 20 KB: a header and a list of records, as alarm-area and record-query
// replies carry them.

#include <benchmark/benchmark.h>

#include <string>

#include "bas/cxml.h"
#include "bas/mem.h"

namespace {

// Copies the printed text into a string and frees the encoder's buffer, so every call costs one
// full print.
std::string printed(const CXml& doc) {
    char* text = doc.encode();
    std::string copy(text);
    mem_free(text);
    return copy;
}

// Adds record fields one at a time until the printed document reaches the
// wanted size.
CXml build_body(size_t bytes) {
    CXml doc;
    doc.new_root("Message", "1.0", "utf-8", "").set_attribute("Version", "1.0");
    // Going down into Header and CmdType and then up twice returns to the root, so Body becomes a
    // sibling of Header.
    doc.new_child("Header", nullptr).new_child("CmdType", "RecordQuery").get_parent().get_parent();
    doc.new_child("Body", nullptr);
    // The whole document is reprinted after each field, which makes building slow for big bodies,
    // but it runs outside the timed loops. The loop stops at the first size at or above bytes, so
    // a body may overshoot by one field.
    for (int field = 0; printed(doc).size() < bytes; ++field) {
        const int record = field / 4;
        // Four fields make one record: case 0 opens an Item and stays in it, and the default case
        // leaves it for Body. For example, field 5 gives record 1, case 1: a Start inside Item 1.
        switch (field % 4) {
            case 0:
                doc.new_child("Item", nullptr).set_attribute_int("ID", record);
                doc.new_child("Name", "front door camera").get_parent();
                break;
            case 1:
                doc.new_child("Start", "2024-05-01 10:00:00").get_parent();
                break;
            case 2:
                doc.new_child("Size", nullptr).set_int64(1048576LL * record).get_parent();
                break;
            default:
                doc.new_child("Armed", nullptr).set_bool(record % 2 == 0).get_parent();
                doc.get_parent();
                break;
        }
    }
    return doc;
}

void BM_CXmlEncode(benchmark::State& state) {
    const CXml doc = build_body(static_cast<size_t>(state.range(0)));
    // Measured once here, the printed size feeds both the bytes processed and the body_bytes
    // counter.
    const size_t size = printed(doc).size();
    for (auto _ : state) {
        char* text = doc.encode();
        benchmark::DoNotOptimize(text);
        mem_free(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["body_bytes"] = static_cast<double>(size);
}

void BM_CXmlDecode(benchmark::State& state) {
    const std::string text = printed(build_body(static_cast<size_t>(state.range(0))));
    // One document is reused, and each decode replaces its content.
    CXml doc;
    for (auto _ : state) {
        if (doc.decode(text.c_str()) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(doc.get_root().valid());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["body_bytes"] = static_cast<double>(text.size());
}

// The arguments are target sizes in bytes. The actual size is reported as body_bytes.
BENCHMARK(BM_CXmlEncode)
    ->Arg(200)
    ->Arg(1024)
    ->Arg(5 * 1024)
    ->Arg(20 * 1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CXmlDecode)
    ->Arg(200)
    ->Arg(1024)
    ->Arg(5 * 1024)
    ->Arg(20 * 1024)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
