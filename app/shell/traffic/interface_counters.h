#pragma once
// The byte counters of the machine's network interfaces, and the base each
// one is counted from. The kernel keeps one counter per interface for its
// whole life, so traffic is only ever the growth of one interface's counter
// between two readings: an interface seen for the first time, back after it
// went away or down, or reading below its base (its counter restarted or
// wrapped) only takes a new base. Summing the interfaces first, as one
// number, would let a vanishing interface drop the sum and its return add
// its whole lifetime as new traffic.
#include <QString>
#include <cstdint>
#include <map>

namespace qv::app {

// Interface name -> received plus sent bytes, for the interfaces that are
// present and up.
using InterfaceReadings = std::map<QString, uint64_t>;

// The interfaces below net_class_dir (the kernel's /sys/class/net, or a
// folder laid out the same way) whose names start with prefix and whose
// operstate is "up".
InterfaceReadings readInterfaces(const QString& net_class_dir, const QString& prefix);

class InterfaceBases {
public:
    // The bytes the readings add since the bases; the readings become the
    // bases, and interfaces that are gone lose theirs.
    uint64_t advance(const InterfaceReadings& now);
    // The readings become the bases and nothing is counted.
    void reset(const InterfaceReadings& now) { bases_ = now; }

private:
    InterfaceReadings bases_;
};

}  // namespace qv::app
