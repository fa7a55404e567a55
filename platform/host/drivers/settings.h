// Named values of a simulated driver that tests and scripts read and set
// ("set camera.present 0").
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace host {

// Decimal or 0x-prefixed hexadecimal, with an optional minus sign; nothing else on the line.
std::optional<std::int64_t> ParseInteger(std::string_view text);

class Settings {
public:
    using Setter = std::function<void(std::int64_t)>;
    using Getter = std::function<std::int64_t()>;

    struct Entry {
        std::string name;
        std::int64_t min;
        std::int64_t max;
        std::string help;
        Setter set;
        Getter get;
    };

    // Values from `min` to `max`; flags take 0 and 1 (also "on"/"off", "true"/"false").
    void Add(std::string name, std::int64_t min, std::int64_t max, std::string help, Setter set,
             Getter get);

    // A setting that is a field of a driver's record guarded by `lock`: set and read under the
    // lock, kept as the field's type keeps it. `changed`, when given, runs under the lock after
    // each set with the record as it was before (the camera redraws its picture).
    struct Unchanged {};
    template <class Record, class Field, class Changed = Unchanged>
    void AddField(std::string name, std::int64_t min, std::int64_t max, std::string help,
                  std::mutex& lock, Record& record, Field Record::*member, Changed changed = {}) {
        Add(
            std::move(name), min, max, std::move(help),
            [&lock, &record, member, changed](std::int64_t value) {
                std::lock_guard guard(lock);
                if constexpr (std::is_same_v<Changed, Unchanged>) {
                    record.*member = static_cast<Field>(value);
                } else {
                    const Record before = record;
                    record.*member = static_cast<Field>(value);
                    changed(before);
                }
                (void)changed; // not used when nothing is to run
            },
            [&lock, &record, member] {
                std::lock_guard guard(lock);
                return static_cast<std::int64_t>(record.*member);
            });
    }

    const Entry* Find(std::string_view name) const;
    const std::vector<Entry>& Entries() const { return entries_; }

    // Checks a value before anything is applied; on failure `error` says what was expected.
    std::optional<std::int64_t> Parse(const Entry& entry, std::string_view text,
                                      std::string& error) const;

private:
    std::vector<Entry> entries_;
};

} // namespace host
