// The name of a resource type, a resource or a template's class, menu or title as resources
// store it: a 16-bit ordinal or a string.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace host {

class ResourceId {
public:
    // The empty string, which templates use for "no menu", "default class" or "no text".
    ResourceId() = default;
    // Implicit, so that the common case reads as Find(kResourceTypeDialog, 103).
    ResourceId(std::uint16_t ordinal) : m_isOrdinal(true), m_ordinal(ordinal) {}
    explicit ResourceId(std::wstring name) : m_name(std::move(name)) {}

    bool IsOrdinal() const { return m_isOrdinal; }
    // 0 for a string.
    std::uint16_t Ordinal() const { return m_ordinal; }
    // Empty for an ordinal.
    const std::wstring& Name() const { return m_name; }

    bool operator==(const ResourceId&) const = default;

private:
    bool m_isOrdinal = false;
    std::uint16_t m_ordinal = 0;
    std::wstring m_name;
};

} // namespace host
