/*
 * Reads accelerator entries of four 16-bit values each until one carries the last-entry flag.
 */
#include "platform/host/resources/accelerator_table.h"

#include "platform/host/resources/byte_reader.h"

namespace host {

std::optional<std::vector<Accelerator>> ParseAcceleratorTable(std::span<const unsigned char> data) {
    resource_detail::ByteReader reader(data);
    std::vector<Accelerator> table;
    for (;;) {
        Accelerator entry;
        std::uint16_t padding = 0;
        // The data holds no count, so running out before the flagged entry means a broken table,
        // and entries already read are dropped.
        if (!reader.ReadU16(entry.flags) || !reader.ReadU16(entry.key) ||
            !reader.ReadU16(entry.command) || !reader.ReadU16(padding)) {
            return std::nullopt;
        }
        table.push_back(entry);
        if (entry.flags & kAcceleratorLastEntry) {
            return table;
        }
    }
}

} // namespace host
