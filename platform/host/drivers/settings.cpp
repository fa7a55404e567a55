/*
 * Keeps the named settings and turns text into values checked against their ranges. Parse only
 * validates; it does not call the setter.
 */
#include "platform/host/drivers/settings.h"

#include <charconv>

namespace host {

std::optional<std::int64_t> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" stays decimal and is then refused at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Both overflow and leftover characters are refused, so "12a" does not pass as 12.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    // The negative side reaches one further, as in two's complement.
    if (magnitude > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) {
        return std::nullopt;
    }
    // Negating while unsigned avoids signed overflow for the lowest value.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

void Settings::Add(std::string name, std::int64_t min, std::int64_t max, std::string help,
                   Setter set, Getter get) {
    entries_.push_back(
        {std::move(name), min, max, std::move(help), std::move(set), std::move(get)});
}

// The first entry added wins if a name occurs twice.
const Settings::Entry* Settings::Find(std::string_view name) const {
    for (const auto& entry : entries_) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<std::int64_t> Settings::Parse(const Entry& entry, std::string_view text,
                                            std::string& error) const {
    std::optional<std::int64_t> value = ParseInteger(text);
    // Words count only for settings ranging from 0 to 1, and only in lower case.
    if (!value && entry.min == 0 && entry.max == 1) {
        if (text == "on" || text == "true") {
            value = 1;
        } else if (text == "off" || text == "false") {
            value = 0;
        }
    }
    // The error text is written only on failure.
    if (!value || *value < entry.min || *value > entry.max) {
        error = "a number from " + std::to_string(entry.min) + " to " + std::to_string(entry.max) +
                " for " + entry.name + " (" + entry.help + ")";
        return std::nullopt;
    }
    return value;
}

} // namespace host
