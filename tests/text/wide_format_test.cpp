/*
 * Checks a printf-style wide formatter, the conversions between wide text and UTF-8, and a C-style
 * escaper against tables of literal results. Formatter rows with a single argument go through
 * ExpectFormats, which passes a typed value to Format; rows with several arguments or none are
 * small functions that ExpectCalls runs. Both end in host::FormatWide, reached through variadic
 * wrappers that build its argument list. The tests depend on no order and share only a constant
 * table of UTF-8 pairs, which is read in both directions. Table checks use non-fatal expectations,
 * so one wrong row does not hide the rows after it.
 */
#include "platform/host/text/wide_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Adds to the caller's string instead of starting a new one, for the tests where text is already
// there. The compiler does not check the arguments against the format, so each call must pass
// types that fit its conversions.
void AppendFormat(std::wstring& out, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    host::FormatWide(out, format, args);
    va_end(args);
}

// Starts from an empty string, so the result is exactly what the formatter added. It repeats the
// va_list steps because a variadic function cannot pass its own arguments on to another one such
// as AppendFormat.
std::wstring Format(const wchar_t* format, ...) {
    std::wstring out;
    va_list args;
    va_start(args, format);
    host::FormatWide(out, format, args);
    va_end(args);
    return out;
}

// One conversion with one argument of type T.
template <typename T>
struct Case {
    const wchar_t* format;
    // T decides how the value travels through the variadic call, so it must fit the conversion in
    // `format`: a double for %f, a 64-bit type for %lld.
    T value;
    const wchar_t* expected;
};

// T cannot be deduced from nested braces, so each test names it. That also converts every value in
// the table to the one type under test.
template <typename T>
void ExpectFormats(std::initializer_list<Case<T>> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(Format(c.format, c.value), c.expected) << "format: " << c.format;
    }
}

// Formats whose arguments are more than one value, or none.
struct CallCase {
    const char* what;
    // A lambda without captures converts to this pointer, so each row can hold a call with its own
    // number and types of arguments, which a typed value field could not.
    std::wstring (*call)();
    const wchar_t* expected;
};

// N comes from the array itself, so a row can be added without keeping a count.
template <std::size_t N>
void ExpectCalls(const CallCase (&cases)[N]) {
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
}

// Width is a minimum and counts the sign: %05d of -5 gives "-0005", five characters. Precision
// sets the least number of digits and switches zero padding off, so %05.3d of 7 becomes "007" and
// is then filled with blanks to "  007". A precision of 0 with the value 0 gives no digits at all,
// and the width still applies.
TEST(FormatWide, SignedDecimal) {
    ExpectFormats<int>({
        {L"%d", 0, L"0"},
        {L"%d", 42, L"42"},
        {L"%d", -42, L"-42"},
        {L"%i", -7, L"-7"},
        {L"%d", INT_MAX, L"2147483647"},
        {L"%d", INT_MIN, L"-2147483648"},
        {L"%5d", 42, L"   42"},
        {L"%5d", -42, L"  -42"},
        {L"%2d", 12345, L"12345"},
        {L"%-5d|", 42, L"42   |"},
        {L"%02d", 7, L"07"},
        {L"%02d", 123, L"123"},
        {L"%05d", -5, L"-0005"},
        {L"%-05d|", 42, L"42   |"},
        {L"%3d%%", 50, L" 50%"},
        {L"%d%", 50, L"50%"},
        {L"%.3d", 7, L"007"},
        {L"%.3d", -7, L"-007"},
        {L"%5.3d", -7, L" -007"},
        {L"%05.3d", 7, L"  007"},
        {L"%.0d", 0, L""},
        {L"[%3.0d]", 0, L"[   ]"},
        {L"%+d", 5, L"+5"},
        {L"%+d", -5, L"-5"},
        {L"% d", 5, L" 5"},
        {L"%+05d", 5, L"+0005"},
        {L"id=%d;", 9, L"id=9;"},
    });
}

// The plus flag has no effect on unsigned conversions. With #, the prefix counts towards the
// width, so %#06x of 0xa has room for four digits and gives "0x000a"; zero gets no prefix.
TEST(FormatWide, UnsignedAndHex) {
    ExpectFormats<unsigned>({
        {L"%u", 0u, L"0"},
        {L"%u", 4294967295u, L"4294967295"},
        {L"%+u", 5u, L"5"},
        {L"%x", 0u, L"0"},
        {L"%x", 0xdeadbeefu, L"deadbeef"},
        {L"%X", 0xdeadbeefu, L"DEADBEEF"},
        {L"%x", 0x80004005u, L"80004005"},
        {L"%08x", 0x1fu, L"0000001f"},
        {L"%08X", 0xabcu, L"00000ABC"},
        {L"%4X", 0xau, L"   A"},
        {L"%-6x|", 0xabu, L"ab    |"},
        {L"%.4x", 0xau, L"000a"},
        {L"%#x", 255u, L"0xff"},
        {L"%#X", 255u, L"0XFF"},
        {L"%#x", 0u, L"0"},
        {L"%#06x", 0xau, L"0x000a"},
    });
}

// For 0x12345 the low 16 bits are 0x2345, which is 9029 in decimal. The signedness is applied
// after the cut: 0xFFFF gives -1 with %hd, while -1 gives 65535 with %hu. With hh only 8 bits
// stay, so 0x1FF gives 255.
TEST(FormatWide, ShortAndCharSizePrefixesTruncate) {
    // Short values arrive promoted to int; only their low bits count.
    ExpectFormats<int>({
        {L"%hd", 0x12345, L"9029"},
        {L"%hd", 0xFFFF, L"-1"},
        {L"%hu", -1, L"65535"},
        {L"%hx", 0x12345, L"2345"},
        {L"%04hX", 0xAB, L"00AB"},
        {L"%hhd", 0xFF, L"-1"},
        {L"%hhu", 0x1FF, L"255"},
        {L"%I32d", -3, L"-3"},
    });
}

// 0x100000005 loses its upper half and prints 5. The sign is taken from bit 31 of what remains, so
// 0xFFFFFFFF is -1 here although it is positive as a 64-bit long.
TEST(FormatWide, LongIsThirtyTwoBits) {
    // The phone's long is 32 bits, so the host's 64-bit long prints its low half.
    ExpectFormats<long>({
        {L"%ld", -5L, L"-5"},
        {L"%ld", 0x100000005L, L"5"},
        {L"%ld", 0xFFFFFFFFL, L"-1"},
        {L"%ld", 0x7FFFFFFFL, L"2147483647"},
        {L"%5ld", 42L, L"   42"},
    });
    // The same low half read without a sign: 0xFFFFFFFF now prints 4294967295.
    ExpectFormats<unsigned long>({
        {L"%lu", 0x100000005UL, L"5"},
        {L"%lu", 0xFFFFFFFFUL, L"4294967295"},
        {L"%lx", 0x123456789AUL, L"3456789a"},
        {L"%08lX", 0xBEEFUL, L"0000BEEF"},
    });
}

// These arguments are narrower than the host's long, so nothing may depend on the bits above the
// lower 32. 4000000000 also has its top bit set, and a signed reading would print -294967296.
TEST(FormatWide, LongConversionsAcceptThirtyTwoBitArguments) {
    // The application passes its DWORD and LONG (32-bit types) to %lu and %ld.
    ExpectFormats<std::uint32_t>({
        {L"%lu", 4000000000u, L"4000000000"},
        {L"%lx", 0x80004005u, L"80004005"},
    });
    ExpectFormats<std::int32_t>({
        {L"%ld", -5, L"-5"},
        {L"%ld", INT_MIN, L"-2147483648"},
    });
}

// LLONG_MIN has no positive counterpart in 64 bits, so a formatter that simply negated the value
// would overflow on it. I64 must behave as ll does. In the %020lld row the sign takes one of the
// twenty places, which leaves nineteen digits.
TEST(FormatWide, SixtyFourBit) {
    ExpectFormats<long long>({
        {L"%lld", LLONG_MIN, L"-9223372036854775808"},
        {L"%lld", LLONG_MAX, L"9223372036854775807"},
        {L"%I64d", 1234567890123LL, L"1234567890123"},
        {L"%I64d", -1234567890123LL, L"-1234567890123"},
        {L"%020lld", -1LL, L"-0000000000000000001"},
    });
    ExpectFormats<unsigned long long>({
        {L"%llu", ULLONG_MAX, L"18446744073709551615"},
        {L"%llx", ULLONG_MAX, L"ffffffffffffffff"},
        {L"%I64X", 0x123456789ABCDEFULL, L"123456789ABCDEF"},
        {L"%016I64x", 0xABCULL, L"0000000000000abc"},
    });
}

// Precision cuts first and width pads afterwards: %5.1s takes "a" from "abc" and puts four blanks
// before it. Width alone never shortens, so %2s prints all of "abcdef". The zero flag pads strings
// with blanks, and a null pointer prints as "(null)".
TEST(FormatWide, WideStrings) {
    ExpectFormats<const wchar_t*>({
        {L"%s", L"abc", L"abc"},
        {L"[%s]", L"", L"[]"},
        {L"%s", nullptr, L"(null)"},
        {L"%ls", L"abc", L"abc"},
        {L"%s", L"Gr\u00FC\u00DFe \U0001F600", L"Gr\u00FC\u00DFe \U0001F600"},
        {L"%8s", L"abc", L"     abc"},
        {L"%-8s|", L"abc", L"abc     |"},
        {L"%08s", L"abc", L"     abc"},
        {L"%.2s", L"abc", L"ab"},
        {L"%.9s", L"abc", L"abc"},
        {L"%5.1s", L"abc", L"    a"},
        {L"%.0s", L"abc", L""},
        {L"%2s", L"abcdef", L"abcdef"},
        // Conversion characters inside the argument are not formatted again.
        {L"<%s>", L"%d%s", L"<%d%s>"},
    });
}

// The host's wchar_t holds a whole code point, so U+1F600 is one character and needs no surrogate
// pair.
TEST(FormatWide, WideCharacters) {
    // Wide characters arrive through varargs promoted to int.
    ExpectFormats<wchar_t>({
        {L"%c", L'A', L"A"},
        {L"%c", L'\u00DF', L"\u00DF"},
        {L"%c", static_cast<wchar_t>(0x1F600), L"\U0001F600"},
        {L"%lc", L'z', L"z"},
        {L"%3c", L'A', L"  A"},
        {L"%-3c|", L'A', L"A  |"},
        {L"%c%%", L'x', L"x%"},
    });
}

// The bytes are decoded as UTF-8, so C3 BC becomes the single character U+00FC. The literal is
// split before its last "e" because a hex escape takes in every hex digit that follows, and
// "\x9Fe" would be read as one escape.
TEST(FormatWide, SingleByteText) {
    ExpectFormats<const char*>({
        {L"%hs", "abc", L"abc"},
        {L"%S", "abc", L"abc"},
        {L"%hs", nullptr, L"(null)"},
        {L"%hs",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         L"Gr\u00FC\u00DFe"},
        {L"%.2hs", "abc", L"ab"},
        {L"%5hs", "ab", L"   ab"},
    });
    // A single byte has to be a complete character by itself. 0xE9 only begins a longer UTF-8
    // sequence, so it turns into the replacement character.
    ExpectFormats<int>({
        {L"%hc", 'A', L"A"},
        {L"%C", 'z', L"z"},
        {L"%hc", 0xE9, L"\uFFFD"},
    });
}

// Rounding can carry into a new digit, as 9.999 does on its way to "10.00". A negative value that
// rounds to zero keeps its sign, so -0.04 gives "-0.0". Zero padding goes between sign and digits,
// but infinity is padded with blanks. The # flag keeps the decimal point when no decimals follow.
TEST(FormatWide, FixedPoint) {
    ExpectFormats<double>({
        {L"%f", 0.0, L"0.000000"},
        {L"%f", 0.1, L"0.100000"},
        {L"%f", 3.14159265, L"3.141593"},
        {L"%lf", 1.25, L"1.250000"},
        {L"%.3f", 2.0, L"2.000"},
        {L"%.3f", -1.5, L"-1.500"},
        // Rounding follows the binary value, as C's printf does: 2.675 is stored below 2.675
        // and 1.0005 below 1.0005; halfway cases round to even.
        {L"%.2f", 2.675, L"2.67"},
        {L"%.3f", 1.0005, L"1.000"},
        {L"%.0f", 0.5, L"0"},
        {L"%.0f", 1.5, L"2"},
        {L"%.0f", 2.5, L"2"},
        {L"%.f", 3.7, L"4"},
        {L"%.2f", 9.999, L"10.00"},
        {L"%.1f", -0.04, L"-0.0"},
        {L"%.1f", -0.0, L"-0.0"},
        {L"%#.0f", 3.0, L"3."},
        {L"%+.1f", 2.0, L"+2.0"},
        {L"%8.2f", 1.5, L"    1.50"},
        {L"%-8.2f|", 1.5, L"1.50    |"},
        {L"%08.3f", -3.14159, L"-003.142"},
        {L"%08.3f", 3.14159, L"0003.142"},
        {L"%f", 1e20, L"100000000000000000000.000000"},
        {L"%.20f", 0.1, L"0.10000000000000000555"},
        {L"%f", std::numeric_limits<double>::infinity(), L"inf"},
        {L"%f", -std::numeric_limits<double>::infinity(), L"-inf"},
        {L"%05f", std::numeric_limits<double>::infinity(), L"  inf"},
        {L"%f", std::numeric_limits<double>::quiet_NaN(), L"nan"},
    });
}

// The output always has eight digits: 0xABCD0000C0FFEE loses its upper half and prints "00C0FFEE".
// A larger width adds blanks in front of those eight digits, not more zeros.
TEST(FormatWide, PointerPrintsLowThirtyTwoBitsUpperCase) {
    ExpectFormats<void*>({
        {L"%p", nullptr, L"00000000"},
        {L"%p", reinterpret_cast<void*>(std::uintptr_t{0x12345678}), L"12345678"},
        {L"%p", reinterpret_cast<void*>(std::uintptr_t{0xABCDEF}), L"00ABCDEF"},
        {L"%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xABCD0000C0FFEEULL)),
         L"00C0FFEE"},
        {L"[%10p]", reinterpret_cast<void*>(std::uintptr_t{0x1}), L"[  00000001]"},
    });
}

// An unknown or unfinished conversion is copied to the output as written and takes no argument. In
// "%q %d" the 7 therefore still belongs to %d. %n follows the same rule: taking the 3 as an
// address to write to would be an invalid access.
TEST(FormatWide, PercentSignsAndUnknownConversions) {
    const CallCase cases[] = {
        {"%% prints one percent sign", [] { return Format(L"%%"); }, L"%"},
        {"%% after a number", [] { return Format(L"%d%%", 100); }, L"100%"},
        {"lone % at the end", [] { return Format(L"abc%"); }, L"abc%"},
        {"only a lone %", [] { return Format(L"%"); }, L"%"},
        {"format ends inside a conversion", [] { return Format(L"x%-5"); }, L"x%-5"},
        {"format ends after a size prefix", [] { return Format(L"%l"); }, L"%l"},
        {"unknown conversion takes no argument", [] { return Format(L"%q %d", 7); }, L"%q 7"},
        {"unknown conversion keeps its flags and width", [] { return Format(L"%-5q|%d", 7); },
         L"%-5q|7"},
        {"%n writes nothing and is printed", [] { return Format(L"%n%d", 3); }, L"%n3"},
        {"I without 32 or 64 is unknown", [] { return Format(L"%I5d", 1); }, L"%I5d"},
    };
    ExpectCalls(cases);
}

// Stars take their arguments from left to right, width, then precision, and the value comes last.
// A width of -5 acts as the minus flag with width 5. In the row with both, 2.25 lies exactly
// halfway and rounds to the even "2.2", which is then padded to seven places.
TEST(FormatWide, StarWidthAndPrecision) {
    const CallCase cases[] = {
        {"star width", [] { return Format(L"%*d", 5, 42); }, L"   42"},
        {"negative star width left-justifies", [] { return Format(L"%*d|", -5, 42); }, L"42   |"},
        {"star precision on an integer", [] { return Format(L"%.*d", 3, 7); }, L"007"},
        {"negative star precision is no precision", [] { return Format(L"%.*s", -1, L"abc"); },
         L"abc"},
        {"star precision on %f", [] { return Format(L"%.*f", 2, 3.14159); }, L"3.14"},
        {"star width and precision", [] { return Format(L"%*.*f|", 7, 1, 2.25); }, L"    2.2|"},
        {"star width on a string", [] { return Format(L"%*s", 4, L"ab"); }, L"  ab"},
    };
    ExpectCalls(cases);
}

// Reading one argument with the wrong size or kind would shift those after it, so most rows put a
// plain value behind a wider or different one. 1LL << 40 and 5000000000 do not fit in 32 bits,
// which exposes a reading that is too narrow. The long rows have enough arguments that the last
// ones are passed on the stack under the usual 64-bit calling conventions.
TEST(FormatWide, ArgumentsStayInStepAcrossTypes) {
    const CallCase cases[] = {
        {"double between int and string", [] { return Format(L"x=%.3f n=%d s=%s", 1.5, 7, L"ok"); },
         L"x=1.500 n=7 s=ok"},
        {"64-bit between ints", [] { return Format(L"%d %lld %d", 1, 1LL << 40, 2); },
         L"1 1099511627776 2"},
        {"I64 then int", [] { return Format(L"%I64u|%d", 5000000000ULL, -1); }, L"5000000000|-1"},
        {"more integers than registers",
         [] { return Format(L"%d %d %d %d %d %d %d %d %s", 1, 2, 3, 4, 5, 6, 7, 8, L"end"); },
         L"1 2 3 4 5 6 7 8 end"},
        {"more doubles than registers",
         [] {
             return Format(L"%.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %d", 1.0, 2.0, 3.0, 4.0,
                           5.0, 6.0, 7.0, 8.0, 9.0, 10);
         },
         L"1 2 3 4 5 6 7 8 9 10"},
        {"typical trace line", [] { return Format(L"0x%08X %s", 0x1Fu, L"ok"); }, L"0x0000001F ok"},
        {"non-ASCII literal text", [] { return Format(L"Gr\u00FC\u00DFe %d", 5); },
         L"Gr\u00FC\u00DFe 5"},
        {"char then pointer",
         [] { return Format(L"%c@%p", L'h', reinterpret_cast<void*>(std::uintptr_t{0xA0})); },
         L"h@000000A0"},
    };
    ExpectCalls(cases);
}

// With a precision the text need not end in a terminator; the sanitizer build catches a read
// past the last character.
TEST(FormatWide, PrecisionBoundsAnUnterminatedString) {
    // The precision equals the array's length, so the count has to be checked before the next
    // character is read; even a look at letters[3] is out of bounds.
    const wchar_t letters[3] = {L'a', L'b', L'c'};
    EXPECT_EQ(Format(L"%.3s", letters), L"abc");
}

// The text grows from "pre:" to "pre:42" to "pre:42,x"; a formatter that assigned to the string
// would leave only ",x".
TEST(FormatWide, AppendsToExistingText) {
    std::wstring out = L"pre:";
    AppendFormat(out, L"%d", 42);
    AppendFormat(out, L",%s", L"x");
    EXPECT_EQ(out, L"pre:42,x");
}

// A null format adds nothing, and it must not clear the string either.
TEST(FormatWide, NullFormatLeavesTextUnchanged) {
    std::wstring out = L"kept";
    AppendFormat(out, nullptr);
    EXPECT_EQ(out, L"kept");
}

// Well-formed text in both encodings, at the boundaries of each UTF-8 length.
struct Utf8Pair {
    // Both fields are string objects, not pointers, so the row with an embedded NUL keeps its full
    // length. Its literals need the s suffix for the same reason.
    std::wstring wide;
    std::string utf8;
};

// Both directions use this table, so a row must convert back to exactly what it came from; text
// that needs a replacement character belongs in the tests for malformed input. U+D7FF and U+E000
// are the neighbours of the surrogate range and must still be accepted.
const Utf8Pair kUtf8Pairs[] = {
    {L"", ""},
    {L"DDrawInit", "DDrawInit"},
    {L"a\0b"s, "a\0b"s},
    {L"\u007F", "\x7F"},
    {L"\u0080", "\xC2\x80"},
    {L"Gr\u00FC\u00DFe", "Gr\xC3\xBC\xC3\x9F"
                         "e"},
    {L"\u07FF", "\xDF\xBF"},
    {L"\u0800", "\xE0\xA0\x80"},
    {L"\u20AC", "\xE2\x82\xAC"},
    {L"\uD7FF", "\xED\x9F\xBF"},
    {L"\uE000", "\xEE\x80\x80"},
    {L"\uFFFF", "\xEF\xBF\xBF"},
    {L"\U00010000", "\xF0\x90\x80\x80"},
    {L"\U0001F600", "\xF0\x9F\x98\x80"},
    {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {L"x\U0001F600y\u20ACz", "x\xF0\x9F\x98\x80y\xE2\x82\xACz"},
};

TEST(Utf8, ToUtf8EncodesEachLength) {
    for (const auto& pair : kUtf8Pairs) {
        EXPECT_EQ(host::ToUtf8(pair.wide), pair.utf8) << testing::PrintToString(pair.wide);
    }
}

// Reads the pairs the other way round, so together with the encoding test it shows that these
// texts survive a round trip.
TEST(Utf8, FromUtf8DecodesEachLength) {
    for (const auto& pair : kUtf8Pairs) {
        EXPECT_EQ(host::FromUtf8(pair.utf8), pair.wide) << testing::PrintToString(pair.utf8);
    }
}

// The first four values are the first and last of the high and low surrogates. 0x110000 is the
// first value past the end of Unicode, and -1 has every bit set.
TEST(Utf8, ToUtf8ReplacesValuesThatAreNoCodePoint) {
    const std::string replacement = "\xEF\xBF\xBD";
    const wchar_t invalid[] = {
        static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDBFF),   static_cast<wchar_t>(0xDC00),
        static_cast<wchar_t>(0xDFFF), static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1),
    };
    for (const wchar_t c : invalid) {
        // The brackets show that one bad value gives exactly one replacement and that the
        // characters beside it are kept.
        const std::wstring text = {L'<', c, L'>'};
        EXPECT_EQ(host::ToUtf8(text), "<" + replacement + ">")
            << "value 0x" << std::hex << static_cast<std::uint32_t>(c);
    }
}

// Bytes that correctly begin a sequence are replaced together, and a byte that cannot continue one
// is looked at afresh. E2 82 could have become a character, so it gives one replacement. E0 must
// be followed by A0 to BF, so in E0 80 AF each byte is replaced separately. After the unfinished
// F0 9F 98, decoding resumes at the second F0 and finds the whole character.
TEST(Utf8, FromUtf8ReplacesEachMalformedSubsequence) {
    struct Malformed {
        std::string_view utf8;
        std::wstring_view wide;
    };
    const Malformed cases[] = {
        {"\x80", L"\uFFFD"},
        {"\x80\xBF", L"\uFFFD\uFFFD"},
        {"\xFF", L"\uFFFD"},
        {"\xFE\xFF", L"\uFFFD\uFFFD"},
        {"\xC3", L"\uFFFD"},
        {"\xC3"
         "A",
         L"\uFFFDA"},
        {"A\xC3", L"A\uFFFD"},
        // Overlong forms.
        {"\xC0\xAF", L"\uFFFD\uFFFD"},
        {"\xC1\xBF", L"\uFFFD\uFFFD"},
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x80\x80\xAF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        // Encoded surrogates and values above U+10FFFF.
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"\xED\xBF\xBF", L"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF5\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        // A truncated sequence is one replacement, and what follows it survives.
        {"\xE2\x82", L"\uFFFD"},
        {"\xE2\x82"
         "A",
         L"\uFFFDA"},
        {"\xF0\x9F\x98", L"\uFFFD"},
        {"\xF0\x9F\x98"
         "A",
         L"\uFFFDA"},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", L"\uFFFD\U0001F600"},
        {"\xE2\x82\xE2\x82\xAC", L"\uFFFD\u20AC"},
        {"Gr\xFC\xDF"
         "e",
         L"Gr\uFFFD\uFFFDe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::FromUtf8(c.utf8), c.wide) << testing::PrintToString(std::string(c.utf8));
    }
}

// Backslashes are escaped too, so a backslash followed by "n" stays distinct from a line break.
// Control characters other than tab, carriage return and line feed get two lower-case hex digits,
// even 0B and 0C, for which C has short forms. Bytes from 0x80 up pass through unchanged whether
// or not they are valid UTF-8.
TEST(CEscape, EscapesControlQuoteAndBackslash) {
    struct Escape {
        // A view made from a plain literal ends at the first NUL, so the row with a NUL inside
        // needs the sv suffix to carry its length.
        std::string_view text;
        std::string_view escaped;
    };
    const Escape cases[] = {
        {"", ""},
        {"DDrawInit successful\r\n", R"(DDrawInit successful\r\n)"},
        {"a\tb", R"(a\tb)"},
        {"say \"hi\"", R"(say \"hi\")"},
        {"C:\\Windows\\", R"(C:\\Windows\\)"},
        {"\\n", R"(\\n)"},
        {"a\0b"sv, R"(a\x00b)"},
        {"\x01", R"(\x01)"},
        {"\x0b\x0c", R"(\x0b\x0c)"},
        {"\x1b[0m", R"(\x1b[0m)"},
        {"\x1f", R"(\x1f)"},
        {"\x7f", R"(\x7f)"},
        {" ~'?", " ~'?"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x98\x80",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x98\x80"},
        {"\x80\xFF", "\x80\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::CEscape(c.text), c.escaped) << testing::PrintToString(std::string(c.text));
    }
}

} // namespace
