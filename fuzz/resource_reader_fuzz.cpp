// libFuzzer target of the resource reader. Each input is read as a compiled .res file, and every
// record it holds goes to the parser of its type (menu, dialog template, string-table block,
// accelerator table, icon group, icon image); the input as a whole also goes to each parser, so
// that the formats are fuzzed beyond what a well-formed file holds. Besides a crash or a
// sanitizer report, a finding is: a record whose data lies outside the image, or a parsed icon
// whose pixels do not fill its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/host/resources/accelerator_table.h"
#include "platform/host/resources/dialog_template.h"
#include "platform/host/resources/icon_group.h"
#include "platform/host/resources/menu_template.h"
#include "platform/host/resources/res_file.h"
#include "platform/host/resources/string_table.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "resource reader fuzz: %s\n", what);
    std::abort();
}

void ParseAs(std::uint16_t type, std::span<const unsigned char> data) {
    switch (type) {
    case host::kResourceTypeMenu:
        (void)host::ParseMenuTemplate(data);
        return;
    case host::kResourceTypeDialog:
        (void)host::ParseDialogTemplate(data);
        return;
    case host::kResourceTypeString:
        (void)host::ParseStringBlock(data);
        return;
    case host::kResourceTypeAccelerator:
        (void)host::ParseAcceleratorTable(data);
        return;
    case host::kResourceTypeGroupIcon:
        (void)host::ParseIconGroup(data);
        return;
    case host::kResourceTypeIcon:
        if (const auto icon = host::DecodeIconImage(data)) {
            if (icon->pixels.size() !=
                static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height)) {
                Finding("an icon whose pixels do not fill its size");
            }
        }
        return;
    default:
        return;
    }
}

constexpr std::uint16_t kParsedTypes[] = {
    host::kResourceTypeMenu,        host::kResourceTypeDialog,    host::kResourceTypeString,
    host::kResourceTypeAccelerator, host::kResourceTypeGroupIcon, host::kResourceTypeIcon,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> image(data, size);
    if (const auto file = host::ResourceFile::Parse(image)) {
        for (const host::ResourceRecord& record : file->Records()) {
            const auto begin = reinterpret_cast<std::uintptr_t>(image.data());
            const auto at = reinterpret_cast<std::uintptr_t>(record.data.data());
            if (!record.data.empty() &&
                (at < begin || at + record.data.size() > begin + image.size())) {
                Finding("a record's data lies outside the image");
            }
            if (record.type.IsOrdinal()) {
                ParseAs(record.type.Ordinal(), record.data);
            }
        }
    }
    for (std::uint16_t type : kParsedTypes) {
        ParseAs(type, image);
    }
    return 0;
}
