// The phone's wsprintf/NKDbgPrintfW formatting over wchar_t text, and the UTF-8 and escape
// helpers the trace uses. The phone is a 32-bit device: long is 32 bits there and pointers
// print as 8 hex digits, so the host narrows those values to what the phone would have printed.
#include "platform/host/text/wide_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace host {
namespace {

// A width or precision beyond this can only come from a corrupt format; clamping keeps such a
// format from asking for gigabytes of padding.
constexpr int kMaxField = 1 << 16;

constexpr wchar_t kReplacement = 0xFFFD;

enum class Size { Default, Char, Short, Long, LongLong };

struct Conversion {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    int width = 0;
    int precision = -1; // -1: none given
    Size size = Size::Default;
};

// All va_arg reads go through one va_list owned by FormatWide, passed by pointer, so the
// helpers never work on a copy whose position the caller would lose.
class Args {
public:
    explicit Args(va_list* list) : list_(list) {}

    int Int() { return va_arg(*list_, int); }
    unsigned UInt() { return va_arg(*list_, unsigned); }
    long Long() { return va_arg(*list_, long); }
    unsigned long ULong() { return va_arg(*list_, unsigned long); }
    long long LongLong() { return va_arg(*list_, long long); }
    unsigned long long ULongLong() { return va_arg(*list_, unsigned long long); }
    double Double() { return va_arg(*list_, double); }
    wint_t WideChar() { return va_arg(*list_, wint_t); }
    const wchar_t* WideString() { return va_arg(*list_, const wchar_t*); }
    const char* NarrowString() { return va_arg(*list_, const char*); }
    void* Pointer() { return va_arg(*list_, void*); }

private:
    va_list* list_;
};

int ClampedAdd(int value, wchar_t digit) {
    const int next = value * 10 + static_cast<int>(digit - L'0');
    return next > kMaxField ? kMaxField : next;
}

// Lays out prefix (sign or 0x), leading zeros and body within the width. Zero fill goes
// between the prefix and the digits, which is how "-0005" comes out of %05d.
void AppendField(std::wstring& out, const Conversion& conv, std::wstring_view prefix,
                 std::size_t leadingZeros, std::wstring_view body, bool zeroFillAllowed) {
    const std::size_t length = prefix.size() + leadingZeros + body.size();
    const std::size_t width = static_cast<std::size_t>(conv.width);
    const std::size_t pad = width > length ? width - length : 0;
    if (conv.left) {
        out.append(prefix).append(leadingZeros, L'0').append(body).append(pad, L' ');
    } else if (conv.zero && zeroFillAllowed) {
        out.append(prefix).append(leadingZeros + pad, L'0').append(body);
    } else {
        out.append(pad, L' ').append(prefix).append(leadingZeros, L'0').append(body);
    }
}

void AppendInteger(std::wstring& out, const Conversion& conv, bool negative,
                   std::uint64_t magnitude, unsigned base, bool upper, bool isSigned) {
    const wchar_t* alphabet = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    wchar_t buffer[24];
    wchar_t* const end = buffer + sizeof(buffer) / sizeof(buffer[0]);
    wchar_t* first = end;
    // C prints no digits at all for a zero value with precision 0.
    if (magnitude != 0 || conv.precision != 0) {
        std::uint64_t rest = magnitude;
        do {
            *--first = alphabet[rest % base];
            rest /= base;
        } while (rest != 0);
    }
    const std::wstring_view digits(first, static_cast<std::size_t>(end - first));

    std::wstring_view prefix;
    if (isSigned) {
        if (negative) {
            prefix = L"-";
        } else if (conv.plus) {
            prefix = L"+";
        } else if (conv.space) {
            prefix = L" ";
        }
    } else if (conv.alternate && base == 16 && magnitude != 0) {
        prefix = upper ? L"0X" : L"0x";
    }
    const auto precision = static_cast<std::size_t>(conv.precision < 0 ? 0 : conv.precision);
    const std::size_t zeros = precision > digits.size() ? precision - digits.size() : 0;
    // A precision sets the digit count itself, so C ignores the '0' flag then.
    AppendField(out, conv, prefix, zeros, digits, conv.precision < 0);
}

void AppendSigned(std::wstring& out, const Conversion& conv, Args& args) {
    std::int64_t value = 0;
    switch (conv.size) {
    case Size::Char:
        value = static_cast<signed char>(args.Int());
        break;
    case Size::Short:
        value = static_cast<short>(args.Int());
        break;
    case Size::Long:
        // The phone's long is 32 bits; the application also passes 32-bit LONG values here.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(args.Long()));
        break;
    case Size::LongLong:
        value = args.LongLong();
        break;
    case Size::Default:
        value = args.Int();
        break;
    }
    const bool negative = value < 0;
    // Negating through the unsigned type keeps INT64_MIN well defined.
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    AppendInteger(out, conv, negative, magnitude, 10, false, true);
}

void AppendUnsigned(std::wstring& out, const Conversion& conv, Args& args, unsigned base,
                    bool upper) {
    std::uint64_t value = 0;
    switch (conv.size) {
    case Size::Char:
        value = static_cast<unsigned char>(args.Int());
        break;
    case Size::Short:
        value = static_cast<unsigned short>(args.Int());
        break;
    case Size::Long:
        value = static_cast<std::uint32_t>(args.ULong());
        break;
    case Size::LongLong:
        value = args.ULongLong();
        break;
    case Size::Default:
        value = args.UInt();
        break;
    }
    AppendInteger(out, conv, false, value, base, upper, false);
}

void AppendFixed(std::wstring& out, const Conversion& conv, double value) {
    const int precision = conv.precision < 0 ? 6 : conv.precision;
    const double magnitude = std::fabs(value);
    // Only the digits come from snprintf, so its rounding matches C's exactly; sign, width
    // and fill are laid out here like every other conversion.
    const int needed = conv.alternate ? std::snprintf(nullptr, 0, "%#.*f", precision, magnitude)
                                      : std::snprintf(nullptr, 0, "%.*f", precision, magnitude);
    if (needed < 0) {
        return;
    }
    std::string digits(static_cast<std::size_t>(needed) + 1, '\0');
    if (conv.alternate) {
        std::snprintf(digits.data(), digits.size(), "%#.*f", precision, magnitude);
    } else {
        std::snprintf(digits.data(), digits.size(), "%.*f", precision, magnitude);
    }
    digits.resize(static_cast<std::size_t>(needed));
    const std::wstring body(digits.begin(), digits.end());

    std::wstring_view prefix;
    if (std::signbit(value) && !std::isnan(value)) {
        prefix = L"-";
    } else if (conv.plus) {
        prefix = L"+";
    } else if (conv.space) {
        prefix = L" ";
    }
    // Zero fill would turn "inf" into "00inf"; C pads those with spaces.
    AppendField(out, conv, prefix, 0, body, std::isfinite(value));
}

void AppendWideString(std::wstring& out, const Conversion& conv, const wchar_t* text) {
    if (text == nullptr) {
        text = L"(null)";
    }
    // With a precision the text need not be terminated, so never look past it.
    std::size_t length = 0;
    const std::size_t limit = conv.precision < 0 ? static_cast<std::size_t>(-1)
                                                 : static_cast<std::size_t>(conv.precision);
    while (length < limit && text[length] != L'\0') {
        ++length;
    }
    AppendField(out, conv, {}, 0, std::wstring_view(text, length), false);
}

// Single-byte text (%hs, %S) on the host is UTF-8, as the source literals are.
void AppendNarrowString(std::wstring& out, const Conversion& conv, const char* text) {
    if (text == nullptr) {
        text = "(null)";
    }
    std::size_t length = 0;
    const std::size_t limit = conv.precision < 0 ? static_cast<std::size_t>(-1)
                                                 : static_cast<std::size_t>(conv.precision);
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    const std::wstring wide = FromUtf8(std::string_view(text, length));
    AppendField(out, conv, {}, 0, wide, false);
}

void AppendChar(std::wstring& out, const Conversion& conv, wchar_t c) {
    AppendField(out, conv, {}, 0, std::wstring_view(&c, 1), false);
}

// A single byte is text only below 0x80; anything else cannot be UTF-8 on its own.
void AppendNarrowChar(std::wstring& out, const Conversion& conv, int c) {
    const auto byte = static_cast<unsigned char>(c);
    AppendChar(out, conv, byte < 0x80 ? static_cast<wchar_t>(byte) : kReplacement);
}

void AppendPointer(std::wstring& out, const Conversion& conv, const void* pointer) {
    // The phone's pointers are 32 bits wide; the host's handles are kept below 2^32 too.
    auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
    wchar_t digits[8];
    for (int i = 7; i >= 0; --i) {
        digits[i] = L"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    AppendField(out, conv, {}, 0, std::wstring_view(digits, 8), false);
}

// Formats one conversion starting just after its '%'; returns the position after it.
const wchar_t* FormatOne(std::wstring& out, const wchar_t* start, const wchar_t* p, Args& args) {
    Conversion conv;
    for (;; ++p) {
        if (*p == L'-') {
            conv.left = true;
        } else if (*p == L'0') {
            conv.zero = true;
        } else if (*p == L'+') {
            conv.plus = true;
        } else if (*p == L' ') {
            conv.space = true;
        } else if (*p == L'#') {
            conv.alternate = true;
        } else {
            break;
        }
    }
    if (*p == L'*') {
        const int width = args.Int();
        // A negative width from the arguments means left-justified, as in C.
        if (width < 0) {
            conv.left = true;
            conv.width = width < -kMaxField ? kMaxField : -width;
        } else {
            conv.width = width > kMaxField ? kMaxField : width;
        }
        ++p;
    } else {
        while (*p >= L'0' && *p <= L'9') {
            conv.width = ClampedAdd(conv.width, *p++);
        }
    }
    if (*p == L'.') {
        ++p;
        conv.precision = 0;
        if (*p == L'*') {
            const int precision = args.Int();
            conv.precision = precision < 0 ? -1 : (precision > kMaxField ? kMaxField : precision);
            ++p;
        } else {
            while (*p >= L'0' && *p <= L'9') {
                conv.precision = ClampedAdd(conv.precision, *p++);
            }
        }
    }
    if (*p == L'h') {
        ++p;
        conv.size = Size::Short;
        if (*p == L'h') {
            ++p;
            conv.size = Size::Char;
        }
    } else if (*p == L'l') {
        ++p;
        conv.size = Size::Long;
        if (*p == L'l') {
            ++p;
            conv.size = Size::LongLong;
        }
    } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        p += 3;
        conv.size = Size::LongLong;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
        p += 3; // already the size of a plain int
    }

    const bool narrowText = conv.size == Size::Short || conv.size == Size::Char;
    switch (*p) {
    case L'd':
    case L'i':
        AppendSigned(out, conv, args);
        break;
    case L'u':
        AppendUnsigned(out, conv, args, 10, false);
        break;
    case L'x':
        AppendUnsigned(out, conv, args, 16, false);
        break;
    case L'X':
        AppendUnsigned(out, conv, args, 16, true);
        break;
    case L'f':
        AppendFixed(out, conv, args.Double());
        break;
    case L'p':
        AppendPointer(out, conv, args.Pointer());
        break;
    case L's':
        if (narrowText) {
            AppendNarrowString(out, conv, args.NarrowString());
        } else {
            AppendWideString(out, conv, args.WideString());
        }
        break;
    case L'S':
        AppendNarrowString(out, conv, args.NarrowString());
        break;
    case L'c':
        if (narrowText) {
            AppendNarrowChar(out, conv, args.Int());
        } else {
            AppendChar(out, conv, static_cast<wchar_t>(args.WideChar()));
        }
        break;
    case L'C':
        AppendNarrowChar(out, conv, args.Int());
        break;
    case L'%':
        out.push_back(L'%');
        break;
    case L'\0':
        // The format ends inside the conversion: print what there is.
        out.append(start, p);
        return p;
    default:
        // Unknown: print it as it stands and take no argument, so the rest still lines up.
        out.append(start, p + 1);
        break;
    }
    return p + 1;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

void FormatWide(std::wstring& out, const wchar_t* format, va_list args) {
    if (format == nullptr) {
        return;
    }
    va_list list;
    va_copy(list, args);
    Args reader(&list);
    try {
        const wchar_t* p = format;
        while (*p != L'\0') {
            if (*p != L'%') {
                const wchar_t* run = p;
                while (*p != L'\0' && *p != L'%') {
                    ++p;
                }
                out.append(run, p);
                continue;
            }
            p = FormatOne(out, p, p + 1, reader);
        }
    } catch (...) {
        // Out of memory while growing the text: keep what was formatted so far.
    }
    va_end(list);
}

std::string ToUtf8(std::wstring_view text) {
    try {
        std::string out;
        out.reserve(text.size());
        for (const wchar_t c : text) {
            // wchar_t is signed on the host; a negative value is no code point and becomes U+FFFD.
            AppendUtf8(out, static_cast<std::uint32_t>(c));
        }
        return out;
    } catch (...) {
        return {};
    }
}

std::wstring FromUtf8(std::string_view text) {
    // Each maximal ill-formed subsequence becomes one U+FFFD (the Unicode recommended
    // practice), so a truncated sequence costs one replacement and the next character survives.
    try {
        std::wstring out;
        out.reserve(text.size());
        std::size_t i = 0;
        const std::size_t n = text.size();
        while (i < n) {
            const auto lead = static_cast<unsigned char>(text[i]);
            if (lead < 0x80) {
                out.push_back(static_cast<wchar_t>(lead));
                ++i;
                continue;
            }
            int length = 0;
            std::uint32_t c = 0;
            // The second byte's range also rules out overlong forms, surrogates and values
            // above U+10FFFF.
            unsigned char low = 0x80;
            unsigned char high = 0xBF;
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                c = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                c = lead & 0x0F;
                if (lead == 0xE0) {
                    low = 0xA0;
                } else if (lead == 0xED) {
                    high = 0x9F;
                }
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                c = lead & 0x07;
                if (lead == 0xF0) {
                    low = 0x90;
                } else if (lead == 0xF4) {
                    high = 0x8F;
                }
            } else {
                out.push_back(kReplacement);
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            bool complete = true;
            for (int k = 1; k < length; ++k, ++j) {
                if (j >= n) {
                    complete = false;
                    break;
                }
                const auto byte = static_cast<unsigned char>(text[j]);
                if (byte < low || byte > high) {
                    complete = false;
                    break;
                }
                low = 0x80;
                high = 0xBF;
                c = (c << 6) | (byte & 0x3F);
            }
            out.push_back(complete ? static_cast<wchar_t>(c) : kReplacement);
            i = j;
        }
        return out;
    } catch (...) {
        return {};
    }
}

std::string CEscape(std::string_view utf8) {
    try {
        std::string out;
        out.reserve(utf8.size());
        for (const char ch : utf8) {
            const auto byte = static_cast<unsigned char>(ch);
            switch (byte) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\x";
                    out.push_back("0123456789abcdef"[byte >> 4]);
                    out.push_back("0123456789abcdef"[byte & 0xF]);
                } else {
                    // Bytes of multi-byte UTF-8 stay as they are so the trace stays readable.
                    out.push_back(ch);
                }
                break;
            }
        }
        return out;
    } catch (...) {
        return {};
    }
}

} // namespace host
