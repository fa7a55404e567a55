// The phone's printf-style formatting of wide text, shared by debug output and wsprintfW.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace host {

// Appends the formatted text to `out`. Conversions: %s wide string (null prints "(null)"),
// %c wide character, %d %i %u %x %X with flags '-' '0' ('+' ' ' '#' as in C), width and
// precision (either may be '*'), the size prefixes 'h' 'hh' 'l' (32 bits, as on the phone)
// 'll' 'I64' 'I32', %f with precision (default 6), %p (8 upper-case hex digits), %%.
// %hs/%S and %hc/%C take single-byte UTF-8 text. A lone '%' at the end is printed as is; an
// unknown conversion is printed as it stands and takes no argument.
void FormatWide(std::wstring& out, const wchar_t* format, va_list args);

// UTF-8 of wide text (code points above U+10FFFF or surrogates become U+FFFD).
std::string ToUtf8(std::wstring_view text);
// Wide text of UTF-8 (malformed bytes become U+FFFD).
std::wstring FromUtf8(std::string_view text);

// A C-escaped form of the text for the trace: \r \n \t \" \\ and \xNN for other control bytes.
std::string CEscape(std::string_view utf8);

} // namespace host
