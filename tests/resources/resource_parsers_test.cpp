// The resource parsers on hand-made input: the parts of the formats that the module's own
// resources do not use, and truncated or malformed data, which must be refused without reading
// past its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/resources/accelerator_table.h"
#include "platform/host/resources/dialog_template.h"
#include "platform/host/resources/icon_group.h"
#include "platform/host/resources/menu_template.h"
#include "platform/host/resources/res_file.h"
#include "platform/host/resources/string_table.h"
#include "resources/embedded_resources.h"

namespace {

using host::ResourceId;

// Little-endian bytes, written the way the resource compiler lays them out.
class Bytes {
public:
    // Has to be declared, since the other constructor suppresses the implicit one. Empty braces
    // choose it, which is how FileMarker passes a record without data.
    Bytes() = default;
    // Numbers in braces are contents, never a size: Bytes{1} is a single byte of value 1.
    Bytes(std::initializer_list<unsigned char> bytes) : m_bytes(bytes) {}

    // Returns the object itself, as the other writers do, so that a layout can be written as one
    // chain in file order.
    Bytes& U8(std::uint8_t value) {
        m_bytes.push_back(value);
        return *this;
    }
    // Low byte first: 0x0409 is stored as 09 04.
    Bytes& U16(std::uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
    // Low word first, so 0x80C800C0 becomes C0 00 C8 80.
    Bytes& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    Bytes& Dwords(std::initializer_list<std::uint32_t> values) {
        for (std::uint32_t value : values) {
            U32(value);
        }
        return *this;
    }
    Bytes& Words(std::initializer_list<std::uint16_t> values) {
        for (std::uint16_t value : values) {
            U16(value);
        }
        return *this;
    }
    // UTF-16 code units without terminator.
    Bytes& Units(std::u16string_view text) {
        // A character beyond 16 bits is already two units in the literal and is written as two:
        // U+1F4DE goes in as D83D DCDE.
        for (char16_t unit : text) {
            U16(unit);
        }
        return *this;
    }
    Bytes& Text(std::u16string_view text) { return Units(text).U16(0); }
    // 0xFFFF in place of the first character tells a reader that a number follows instead of a
    // text.
    Bytes& Ordinal(std::uint16_t ordinal) { return U16(0xFFFF).U16(ordinal); }
    // Counts from the start of this object, not of the image it may end up in. A piece padded here
    // stays aligned only if it is appended at a multiple of four.
    Bytes& Align4() {
        while (m_bytes.size() % 4 != 0) {
            m_bytes.push_back(0);
        }
        return *this;
    }
    Bytes& Append(const Bytes& other) {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    // The count must not exceed the current size, because the unsigned difference would wrap round
    // to a huge length.
    Bytes& DropLast(std::size_t count) {
        m_bytes.resize(m_bytes.size() - count);
        return *this;
    }

    std::size_t Size() const { return m_bytes.size(); }
    // A view of this object's storage. It holds until the bytes change or the object goes away, so
    // an image has to outlive the file parsed from it; a temporary serves only within its own
    // statement.
    std::span<const unsigned char> Span() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

// This and NameString build the two forms of a record's type or name: a number or a text.
Bytes NameOrdinal(std::uint16_t ordinal) {
    return Bytes().Ordinal(ordinal);
}
Bytes NameString(std::u16string_view name) {
    return Bytes().Text(name);
}

// Stays a plain aggregate with its members in file order, because one test fills it by position
// and another names only the language.
struct RecordFields {
    std::uint32_t dataVersion = 0;
    std::uint16_t memoryFlags = 0x1030;
    std::uint16_t language = 0x0409;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
};

// Lays out a record as the two sizes, the type and name, the fixed fields and then the data. The
// padding after the names belongs to the header size, but the padding after the data is counted
// nowhere, so a reader has to work it out.
Bytes Record(const Bytes& type, const Bytes& name, const Bytes& data, RecordFields fields = {}) {
    Bytes names;
    // The names will start at offset 8, a multiple of four, so padding them on their own gives the
    // same result as padding them in place.
    names.Append(type).Append(name).Align4();
    Bytes record;
    // The header size is 8 for the two sizes, the padded names, and 16 for the fields from
    // dataVersion to characteristics (4 + 2 + 2 + 4 + 4). With two ordinals of 4 bytes each that
    // makes 32.
    record.U32(static_cast<std::uint32_t>(data.Size()))
        .U32(static_cast<std::uint32_t>(8 + names.Size() + 16))
        .Append(names)
        .U32(fields.dataVersion)
        .U16(fields.memoryFlags)
        .U16(fields.language)
        .U32(fields.version)
        .U32(fields.characteristics)
        .Append(data)
        .Align4();
    return record;
}

// The empty record that opens every .res file.
Bytes FileMarker() {
    // Without data this is just a header, 32 bytes long, which is the kFileMarkerSize used at the
    // end of this file.
    return Record(NameOrdinal(0), NameOrdinal(0), {});
}

// Spans have no equality operator; a vector can be compared, and its contents are printed when the
// check fails.
std::vector<unsigned char> ToVector(std::span<const unsigned char> bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(ResourceFile, ReadsEveryHeaderFieldAndPadsEachRecordToFourBytes) {
    // Each field has a value of its own, so two fields read in the wrong order would show.
    const RecordFields fields{7, 0x1010, 0x0407, 9, 11};
    Bytes image;
    // The first record's 3 data bytes are followed by one byte of padding that its size does not
    // count. The second record is only found if the parser steps over it.
    image.Append(FileMarker())
        .Append(Record(NameString(u"MYTYPE"), NameString(u"LOGO"), Bytes{1, 2, 3}, fields))
        .Append(Record(NameOrdinal(10), NameOrdinal(5), Bytes{4, 5, 6, 7, 8}));
    const auto file = host::ResourceFile::Parse(image.Span());
    ASSERT_TRUE(file);
    // Three records were written, but the opening marker is not reported.
    ASSERT_EQ(file->Records().size(), 2u);
    const auto& named = file->Records()[0];
    EXPECT_EQ(named.type, ResourceId(std::wstring(L"MYTYPE")));
    EXPECT_EQ(named.name, ResourceId(std::wstring(L"LOGO")));
    EXPECT_EQ(named.dataVersion, 7u);
    EXPECT_EQ(named.memoryFlags, 0x1010);
    EXPECT_EQ(named.language, 0x0407);
    EXPECT_EQ(named.version, 9u);
    EXPECT_EQ(named.characteristics, 11u);
    EXPECT_EQ(ToVector(named.data), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(ToVector(file->Records()[1].data), (std::vector<unsigned char>{4, 5, 6, 7, 8}));
}

TEST(ResourceFile, FindsOrdinalsExactlyAndStringNamesWithoutRegardToCase) {
    Bytes image;
    image.Append(FileMarker())
        .Append(Record(NameString(u"MYTYPE"), NameString(u"LOGO"), Bytes{1}))
        .Append(Record(NameOrdinal(10), NameOrdinal(5), Bytes{2}))
        .Append(Record(NameOrdinal(10), NameOrdinal(5), Bytes{3}, {.language = 0x0407}));
    const auto file = host::ResourceFile::Parse(image.Span());
    ASSERT_TRUE(file);
    // Both names differ from the stored MYTYPE and LOGO in case only.
    const auto* named = file->Find(ResourceId(std::wstring(L"mytype")), ResourceId(L"Logo"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->data[0], 1);
    const auto first = file->FindData(10, 5);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], 2) << "the first of two languages";
    // The text "10" and the number 10 are different types, even though they look alike in print.
    EXPECT_EQ(file->Find(ResourceId(std::wstring(L"10")), 5), nullptr);
    EXPECT_EQ(file->Find(10, 6), nullptr);
    // A lookup that finds nothing gives an empty span, so the caller needs no null check.
    EXPECT_TRUE(file->FindData(11, 5).empty());
}

TEST(ResourceFile, AcceptsALastRecordWithoutPadding) {
    Bytes image;
    image.Append(FileMarker()).Append(Record(NameOrdinal(10), NameOrdinal(1), Bytes{1, 2, 3}));
    // Three data bytes carry one byte of padding, so this removes the padding and nothing else.
    image.DropLast(1);
    const auto file = host::ResourceFile::Parse(image.Span());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Records().size(), 1u);
    EXPECT_EQ(file->Records()[0].data.size(), 3u);
}

TEST(StringTable, BlocksHoldSixteenIdsEachCountedNotTerminated) {
    // The block number is id / 16 + 1: 15 is the last id of block 1, 16 the first of block 2, and
    // 40002 / 16 = 2500 leads to block 2501.
    EXPECT_EQ(host::StringBlockId(0), 1);
    EXPECT_EQ(host::StringBlockId(15), 1);
    EXPECT_EQ(host::StringBlockId(16), 2);
    EXPECT_EQ(host::StringBlockId(40002), 2501);

    // Block 2: ids 16 to 31; 17 holds a zero inside its count, 20 a character outside the
    // 16-bit range, 21 a surrogate without its partner.
    Bytes block;
    // The index is the id less 16, so the cases 1, 4 and 5 below are the ids 17, 20 and 21.
    for (int index = 0; index < 16; ++index) {
        switch (index) {
        case 1:
            // The explicit length keeps the zero; without it the literal would end after the a.
            block.U16(3).Units(std::u16string(u"a\0b", 3));
            break;
        case 4:
            block.U16(2).Units(u"\U0001F4DE");
            break;
        case 5:
            block.U16(2).U16(0xD800).U16(u'x');
            break;
        default:
            // An id without a string still takes up its count of 0, as the ids after it are found
            // by stepping over the counts.
            block.U16(0);
            break;
        }
    }
    Bytes image;
    image.Append(FileMarker()).Append(Record(NameOrdinal(6), NameOrdinal(2), block));
    const auto file = host::ResourceFile::Parse(image.Span());
    ASSERT_TRUE(file);
    EXPECT_EQ(host::LoadResourceString(*file, 17), std::wstring(L"a\0b", 3));
    // The two stored units come back as a single wide character, which needs a wchar_t of 32 bits.
    EXPECT_EQ(host::LoadResourceString(*file, 20), std::wstring(1, wchar_t{0x1F4DE}));
    // The lone surrogate turns into the replacement character U+FFFD, and the x after it survives.
    EXPECT_EQ(host::LoadResourceString(*file, 21), L"\xFFFDx");
    EXPECT_EQ(host::LoadResourceString(*file, 16), L"");
    EXPECT_EQ(host::LoadResourceString(*file, 1), L"") << "block 1 does not exist";
}

TEST(AcceleratorTable, EndsAtTheEntryFlaggedLast) {
    // Flags, key, command, padding.
    const Bytes data =
        Bytes().Words({0x01, 0x41, 100, 0}).Words({0x89, 0x42, 101, 0}).Words({0x80, 0x43, 102, 0});
    const auto table = host::ParseAcceleratorTable(data.Span());
    ASSERT_TRUE(table);
    // The second entry's 0x89 contains the end flag 0x80, so the third entry is ignored although
    // its bytes are present. The padding word of each entry does not appear in the result.
    const std::vector<host::Accelerator> expected = {{0x01, 0x41, 100}, {0x89, 0x42, 101}};
    EXPECT_EQ(*table, expected);
}

TEST(MenuTemplate, NestsPopupsAndSkipsTheHeaderExtension) {
    // Describes the tree A { B { C }, D }, E. Each 0x80 closes only the level it stands in: C ends
    // B, D ends A, and E ends the menu bar. Pop-ups have no id word, so their text follows the
    // flags directly. If the extension were not skipped, 0xBEEF would be taken for the flags of
    // the first item.
    const Bytes data = Bytes()
                           .Words({0, 2, 0xBEEF}) // version 0, two bytes of extension
                           .Words({0x10})
                           .Text(u"A")
                           .Words({0x10})
                           .Text(u"B")
                           .Words({0x88, 7}) // checked, last of B
                           .Text(u"C")
                           .Words({0x81, 8}) // greyed, last of A
                           .Text(u"D")
                           .Words({0x80, 9})
                           .Text(u"E");
    const auto menu = host::ParseMenuTemplate(data.Span());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 2u);
    const auto& a = menu->items[0];
    EXPECT_EQ(a.text, L"A");
    ASSERT_EQ(a.items.size(), 2u);
    EXPECT_EQ(a.items[0].text, L"B");
    ASSERT_EQ(a.items[0].items.size(), 1u);
    EXPECT_EQ(a.items[0].items[0].id, 7);
    // The end flag stays in the parsed flags: 0x88 is 0x08 for checked plus 0x80.
    EXPECT_EQ(a.items[0].items[0].flags, host::kMenuChecked | host::kMenuEnd);
    EXPECT_EQ(a.items[1].id, 8);
    EXPECT_EQ(a.items[1].text, L"D");
    EXPECT_EQ(menu->items[1].id, 9);
    EXPECT_TRUE(menu->items[1].items.empty());
}

TEST(DialogTemplate, ReadsNamedClassesMenuOrdinalsCreationDataAndNegativeCoordinates) {
    // The style lacks bit 0x40, so no point size or font name follows the title and the items
    // begin at the next multiple of four. The three creation bytes likewise need one byte of
    // padding before the second item.
    const Bytes data = Bytes()
                           .U32(0x80C80080) // no font
                           .U32(0x00000008)
                           .Words({2, static_cast<std::uint16_t>(-5), 3, 100, 50})
                           .Ordinal(7)
                           .Text(u"PANEL")
                           .Text(u"Title")
                           .Align4()
                           .U32(0x50000000)
                           .U32(0x200)
                           .Words({1, 2, 30, 40, 42})
                           .Text(u"GAUGE")
                           .Ordinal(5)
                           .Words({3})
                           .Append(Bytes{0xAA, 0xBB, 0xCC})
                           .Align4()
                           .U32(0x50010000)
                           .U32(0)
                           .Words({4, 5, 6, 7, 1})
                           .Ordinal(host::kControlClassButton)
                           .Text(u"OK")
                           .Words({0});
    const auto dialog = host::ParseDialogTemplate(data.Span());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->exStyle, 8u);
    // Stored as 0xFFFB, so the coordinate must be read as a signed value.
    EXPECT_EQ(dialog->x, -5);
    EXPECT_EQ(dialog->cy, 50);
    EXPECT_EQ(dialog->menu, ResourceId(7));
    EXPECT_EQ(dialog->windowClass, ResourceId(std::wstring(L"PANEL")));
    EXPECT_EQ(dialog->title, L"Title");
    EXPECT_FALSE(dialog->font);
    ASSERT_EQ(dialog->items.size(), 2u);
    const auto& gauge = dialog->items[0];
    EXPECT_EQ(gauge.exStyle, 0x200u);
    EXPECT_EQ(gauge.id, 42);
    EXPECT_EQ(gauge.windowClass, ResourceId(std::wstring(L"GAUGE")));
    // A title can be a number as well as a text, independently of how the class is given.
    EXPECT_EQ(gauge.title, ResourceId(5));
    EXPECT_EQ(gauge.creationData, (std::vector<unsigned char>{0xAA, 0xBB, 0xCC}));
    const auto& ok = dialog->items[1];
    EXPECT_EQ(ok.x, 4);
    EXPECT_EQ(ok.cy, 7);
    EXPECT_EQ(ok.windowClass, ResourceId(host::kControlClassButton));
    EXPECT_EQ(ok.title, ResourceId(std::wstring(L"OK")));
    EXPECT_EQ(host::ControlClassName(ok.windowClass.Ordinal()), L"BUTTON");
}

// A 4 x 2 picture, one opaque colour per pixel and a transparent one, at 1 and 24 bits.
TEST(IconImage, DecodesBottomUpRowsPaletteOrBgrColoursAndTheMask) {
    // The height is written as 4 for a picture of 2 rows, because colour rows and mask rows are
    // counted together. The fields add up to the 40 bytes stated in the first one.
    const auto header = [](std::uint16_t bitCount, std::uint32_t colorsUsed) {
        // Size, width, height of colours and mask, planes and bits, no compression, image size,
        // resolution, colours used and important.
        return Bytes().Dwords({40, 4, 4}).Words({1, bitCount}).Dwords({0, 0, 0, 0, colorsUsed, 0});
    };
    // Stored bottom row first; the mask's bit for the top row's last pixel is set.
    const Bytes mask = Bytes().U32(0).U32(0x10);

    Bytes mono = header(1, 2);
    mono.U32(0x00FF0000).U32(0x00FFFFFF); // palette: red, white (bytes blue, green, red, 0)
    // Four pixels need only half a byte, but each row is filled up to four bytes. 0x50 is 0101
    // 0000, and its upper half holds the pixels from left to right.
    mono.Append(Bytes{0x50, 0, 0, 0});    // bottom row: 0 1 0 1
    mono.Append(Bytes{0xC0, 0, 0, 0});    // top row:    1 1 0 0
    // The second mask row belongs to the top of the picture. Its first byte is 0x10, or 0x80 >> 3,
    // which hides the pixel at x = 3.
    mono.Append(mask);
    const auto monoImage = host::DecodeIconImage(mono.Span());
    ASSERT_TRUE(monoImage);
    EXPECT_EQ(monoImage->width, 4);
    EXPECT_EQ(monoImage->height, 2);
    // The result runs from the top row down, the reverse of the stored order. The last pixel of
    // the first row has palette entry 0, red, but the mask turns it into zero.
    const std::vector<std::uint32_t> monoPixels = {
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0x00000000,
        0xFFFF0000, 0xFFFFFFFF, 0xFFFF0000, 0xFFFFFFFF,
    };
    EXPECT_EQ(monoImage->pixels, monoPixels);

    // True colours need no palette, so the rows follow the header at once. Four pixels of 3 bytes
    // make 12, already a multiple of four, so there is no row padding.
    Bytes colour = header(24, 0);
    // Bottom row first, blue first in each pixel.
    colour.Append(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C});
    colour.Append(Bytes{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C});
    colour.Append(mask);
    const auto colourImage = host::DecodeIconImage(colour.Span());
    ASSERT_TRUE(colourImage);
    // The bytes 11 12 13 are blue, green and red and become 0xFF131211. The top row's last pixel,
    // 1A 1B 1C, is lost to the mask.
    const std::vector<std::uint32_t> colourPixels = {
        0xFF131211, 0xFF161514, 0xFF191817, 0x00000000,
        0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A,
    };
    EXPECT_EQ(colourImage->pixels, colourPixels);
}

enum class Parser { File, StringBlock, Accelerators, Menu, Dialog, IconGroup, IconImage };

// The parsers return different types; this reduces them to accepted or refused, so that one table
// and one loop can serve them all.
bool Parses(Parser parser, std::span<const unsigned char> data) {
    switch (parser) {
    case Parser::File:
        return host::ResourceFile::Parse(data).has_value();
    case Parser::StringBlock:
        return host::ParseStringBlock(data).has_value();
    case Parser::Accelerators:
        return host::ParseAcceleratorTable(data).has_value();
    case Parser::Menu:
        return host::ParseMenuTemplate(data).has_value();
    case Parser::Dialog:
        return host::ParseDialogTemplate(data).has_value();
    case Parser::IconGroup:
        return host::ParseIconGroup(data).has_value();
    case Parser::IconImage:
        return host::DecodeIconImage(data).has_value();
    }
    // Reached only for a value that names no parser.
    return false;
}

// A 10 x 10 dialog frame with caption "T" and the font "System", no menu, default class.
Bytes DialogFrame(std::uint16_t itemCount) {
    // The seven words are the item count, x, y, width and height, then zeros for no menu and the
    // default class. The size 10 and the font name have to be there because the style contains bit
    // 0x40.
    return Bytes()
        .Dwords({0x80C800C0, 0})
        .Words({itemCount, 0, 0, 10, 10, 0, 0})
        .Text(u"T")
        .Words({10})
        .Text(u"System");
}

// The frame, then the fixed fields of its first item on the next 4-byte boundary.
Bytes DialogWithItemHead(std::uint16_t itemCount) {
    // The frame is 42 bytes long (8 + 14 + 4 + 2 + 14), so the item starts at 44. The class, the
    // title and the creation data count are left to the caller, who can cut or falsify them.
    return DialogFrame(itemCount).Align4().Dwords({0x50000000, 0}).Words({0, 0, 5, 5, 1});
}

// Each pop-up has 0x90, pop-up and last of its level, so every level is properly closed and the
// depth is the only thing that can be wrong. The innermost level holds one plain item.
Bytes NestedPopups(int depth) {
    Bytes menu = Bytes().Words({0, 0});
    for (int i = 0; i < depth; ++i) {
        menu.Words({0x90}).Text(u"P");
    }
    return menu.Words({0x80, 1}).Text(u"I");
}

// A 2 x 2 one-bit icon's bitmap header and palette, the bitmaps to follow.
Bytes IconHeader(std::uint32_t height, std::uint32_t compression) {
    // Comes to 48 bytes, 40 of header and 8 of palette. The bitmaps need 16 more: two colour rows
    // and two mask rows of four bytes each.
    return Bytes()
        .Dwords({40, 2, height})
        .Words({1, 1})
        .Dwords({compression, 0, 0, 0, 2, 0})
        .Dwords({0, 0x00FFFFFF});
}

// An icon group that counts `count` entries but holds one: 16 x 16, 16 colours, icon 1.
Bytes IconGroupOfOneImage(std::uint16_t count) {
    // 296 is the size of such an image: 40 for the header, 64 for 16 palette entries, 128 for 16
    // rows of 8 bytes, and 64 for 16 mask rows of 4 bytes. The single entry takes 14 bytes, which
    // a count of 2 finds missing the second time.
    return Bytes()
        .Words({0, 1, count})
        .Append(Bytes{16, 16, 16, 0})
        .Words({1, 4})
        .Dwords({296})
        .Words({1});
}

// Owns its bytes, so the spans made in the loop stay valid; the name is printed when the input is
// wrongly accepted.
struct MalformedCase {
    const char* name;
    Parser parser;
    Bytes data;
};

TEST(ResourceParsers, RefuseTruncatedAndMalformedData) {
    // 36 bytes long: a header of 32 and 4 of data. Dropping 6 bytes below therefore cuts into the
    // header, while dropping 1 leaves the header whole and cuts the data.
    const Bytes wellFormedRecord = Record(NameOrdinal(10), NameOrdinal(1), Bytes{1, 2, 3, 4});
    // Each entry breaks one rule. Some sizes point past the end: the menu extension claims 8 bytes
    // where 2 remain, and the creation data claims 4 where 2 remain. Some parts are missing: the
    // sixteenth string count, or the mask, when only the two colour rows follow the palette.
    // Others are of the wrong kind: a menu of version 1, a group of type 3, or a bitmap height of
    // 3, which cannot be split evenly between colours and mask.
    const MalformedCase cases[] = {
        {"record shorter than its two sizes", Parser::File, Bytes{0, 0, 0, 0, 0x20, 0}},
        {"header size below the fixed fields", Parser::File,
         Bytes().Dwords({0, 16}).Ordinal(10).Ordinal(1)},
        {"header size past the end", Parser::File, Bytes(wellFormedRecord).DropLast(6)},
        {"data size past the end", Parser::File, Bytes(wellFormedRecord).DropLast(1)},
        {"type name running past the header", Parser::File,
         Bytes().Dwords({0, 32}).Units(u"ABCDEFGHIJKLMNOPQRSTUVWX")},
        {"fifteen strings", Parser::StringBlock,
         Bytes().Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"string running past the end", Parser::StringBlock, Bytes().Words({5}).Units(u"ab")},
        {"odd byte where a count belongs", Parser::StringBlock, Bytes{1}},
        {"no entries", Parser::Accelerators, Bytes{}},
        {"entry cut short", Parser::Accelerators, Bytes().Words({0x80, 0x41, 1})},
        {"no entry flagged last", Parser::Accelerators, Bytes().Words({0x01, 0x41, 1, 0})},
        {"menu header only", Parser::Menu, Bytes().Words({0, 0})},
        {"extended menu", Parser::Menu, Bytes().Words({1, 4}).Dwords({0, 0, 0})},
        {"header extension past the end", Parser::Menu, Bytes().Words({0, 8, 0x80})},
        {"pop-up without its items", Parser::Menu, Bytes().Words({0, 0, 0x90}).Text(u"P")},
        {"item text without terminator", Parser::Menu,
         Bytes().Words({0, 0, 0x80, 1}).Units(u"Exit")},
        {"level without an end item", Parser::Menu,
         Bytes().Words({0, 0, 0, 1}).Text(u"A").Words({0, 2}).Text(u"B")},
        {"pop-ups nested beyond any real menu", Parser::Menu, NestedPopups(40)},
        {"dialog frame cut short", Parser::Dialog, Bytes().Dwords({0x80C800C0, 0}).Words({0})},
        {"extended dialog", Parser::Dialog,
         Bytes().Words({1, 0xFFFF}).Dwords({0, 0, 0x80C800C0}).Words({0, 0, 0, 10, 10, 0, 0, 0})},
        {"title without terminator", Parser::Dialog,
         Bytes().Dwords({0x80C80080, 0}).Words({0, 0, 0, 10, 10, 0, 0}).Units(u"Title")},
        {"font named by the style but missing", Parser::Dialog,
         Bytes().Dwords({0x80C800C0, 0}).Words({0, 0, 0, 10, 10, 0, 0}).Text(u"T")},
        {"fewer items than counted", Parser::Dialog,
         DialogWithItemHead(2).Ordinal(0x80).Text(u"A").Words({0})},
        {"item class ordinal cut short", Parser::Dialog, DialogWithItemHead(1).Words({0xFFFF})},
        {"creation data past the end", Parser::Dialog,
         DialogWithItemHead(1).Ordinal(0x80).Text(u"A").Words({4, 0})},
        {"fewer icon entries than counted", Parser::IconGroup, IconGroupOfOneImage(2)},
        {"not an icon group", Parser::IconGroup, Bytes().Words({0, 3, 0})},
        {"palette cut off", Parser::IconImage, IconHeader(4, 0).DropLast(8)},
        {"compressed bitmap", Parser::IconImage, IconHeader(4, 1).Dwords({0, 0, 0, 0})},
        {"mask missing", Parser::IconImage, IconHeader(4, 0).Dwords({0, 0})},
        {"height not counting the mask", Parser::IconImage, IconHeader(3, 0).Dwords({0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Parses(c.parser, c.data.Span())) << c.name;
    }
    // Their well-formed neighbours are accepted, so each case fails for its own fault.
    EXPECT_TRUE(Parses(Parser::File, wellFormedRecord.Span()));
    // The same builder with 3 levels instead of 40, which shows that the depth alone is refused
    // above.
    EXPECT_TRUE(Parses(Parser::Menu, NestedPopups(3).Span()));
    EXPECT_TRUE(
        Parses(Parser::Dialog, DialogWithItemHead(1).Ordinal(0x80).Text(u"A").Words({0}).Span()));
    EXPECT_TRUE(Parses(Parser::IconGroup, IconGroupOfOneImage(1).Span()));
    // Four zero words are exactly the two colour rows and the two mask rows that the header calls
    // for.
    EXPECT_TRUE(Parses(Parser::IconImage, IconHeader(4, 0).Dwords({0, 0, 0, 0}).Span()));
}

// Every resource of the module cut anywhere short of its end is refused, and the whole image
// cut inside a record is refused; run under the address sanitizer this also shows that no
// parser reads past what it was given.
TEST(ResourceParsers, RefuseEveryTruncationOfTheModulesResources) {
    const std::span<const unsigned char> image(kQuorvixResources, kQuorvixResourcesSize);
    const auto file = host::ResourceFile::Parse(image);
    ASSERT_TRUE(file);
    for (const auto& record : file->Records()) {
        // Set by each case below; the default branch moves on to the next record before it could
        // be used.
        Parser parser;
        switch (record.type.Ordinal()) {
        case host::kResourceTypeString:
            parser = Parser::StringBlock;
            break;
        case host::kResourceTypeAccelerator:
            parser = Parser::Accelerators;
            break;
        case host::kResourceTypeMenu:
            parser = Parser::Menu;
            break;
        case host::kResourceTypeDialog:
            parser = Parser::Dialog;
            break;
        case host::kResourceTypeGroupIcon:
            parser = Parser::IconGroup;
            break;
        case host::kResourceTypeIcon:
            parser = Parser::IconImage;
            break;
        default:
            ADD_FAILURE() << "unexpected type " << record.type.Ordinal();
            continue;
        }
        // The complete data must be accepted first, otherwise the refusals below would prove
        // nothing about the cuts.
        ASSERT_TRUE(Parses(parser, record.data));
        // Starts with no bytes at all and ends one short of the whole. This also rules out a
        // surplus tail: if a resource had bytes after the point where its parser stops, cutting
        // them off would still be accepted and fail the test.
        for (std::size_t size = 0; size < record.data.size(); ++size) {
            // A copy of exactly that size, so that a read past it is a read past the heap block.
            const std::vector<unsigned char> prefix(record.data.begin(),
                                                    record.data.begin() + size);
            EXPECT_FALSE(Parses(parser, prefix))
                << "type " << record.type.Ordinal() << " name " << record.name.Ordinal()
                << " cut to " << size << " of " << record.data.size() << " bytes";
        }
    }
    // A cut between records, with or without the padding, leaves a shorter valid file; a cut
    // inside a record does not.
    constexpr std::size_t kFileMarkerSize = 32;
    // Holds the places where a file may end: before the marker, since an empty image is accepted,
    // after the marker, and after the data of each record without its padding.
    std::vector<std::size_t> recordEnds = {0, kFileMarkerSize};
    for (const auto& record : file->Records()) {
        // The pointer difference gives the offset in the file, which works because the record data
        // points into this same image.
        recordEnds.push_back(static_cast<std::size_t>(record.data.data() - image.data()) +
                             record.data.size());
    }
    for (std::size_t size = 0; size < image.size(); ++size) {
        // A cut may leave none, some or all of the padding. Data ending at 35 allows the sizes 35
        // and 36, as (35 + 3) & ~3 is 36; an end that is already a multiple of four allows only
        // itself.
        const bool betweenRecords = std::ranges::any_of(recordEnds, [size](std::size_t end) {
            return size >= end && size <= ((end + 3) & ~std::size_t{3});
        });
        const std::vector<unsigned char> prefix(image.begin(), image.begin() + size);
        // Checks both directions: a cut between records must be accepted just as strictly as one
        // inside a record must be refused.
        EXPECT_EQ(Parses(Parser::File, prefix), betweenRecords) << "image cut to " << size;
    }
}

} // namespace
