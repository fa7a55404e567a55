/*
 * Builds the complete report in memory and writes it to disk in one go at the end. WriteJunit
 * counts the verdicts first, because the totals are attributes of the elements that enclose the
 * cases and so come before them in the text. Names, reasons and attachment paths pass through
 * XmlEscaped on their way in; the markup around them is added as it is.
 */
#include "simulator/junit_report.h"

#include <cerrno>
#include <cstdio>

namespace sim {

// Each byte is looked at once, so the & of an entity just added is not escaped again: "a<b"
// becomes "a&lt;b". Bytes from 0x80 up pass through unchanged, which keeps UTF-8 sequences whole;
// the cast to unsigned char stops them from counting as below 0x20 where char is signed.
std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            // XML 1.0 has no way to write the other control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') {
                escaped += '?';
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

int WriteJunit(const std::string& path, const std::string& suite,
               const std::vector<JunitCase>& cases, double seconds) {
    std::size_t failures = 0;
    std::size_t errors = 0;
    std::size_t skipped = 0;
    for (const JunitCase& test : cases) {
        failures += test.failure ? 1 : 0;
        errors += test.error ? 1 : 0;
        skipped += test.skipped ? 1 : 0;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + time +
                               "\"";
    const std::string name = XmlEscaped(suite);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"" + name + "\"" + counts + ">\n";
    xml += "  <testsuite name=\"" + name + "\"" + counts + ">\n";
    for (const JunitCase& test : cases) {
        xml += "    <testcase classname=\"" + name + "\" name=\"" + XmlEscaped(test.name) +
               "\" time=\"0\"";
        // A failure goes before an error when a case has both, and either one goes before the
        // skipped flag. Both operands are members of the case, so the reference copies nothing.
        const std::optional<std::string>& problem = test.failure ? test.failure : test.error;
        if (test.skipped && !problem) {
            xml += ">\n      <skipped/>\n    </testcase>\n";
            continue;
        }
        if (!problem) {
            xml += "/>\n";
            continue;
        }
        const char* element = test.failure ? "failure" : "error";
        // Without a newline find gives npos and substr takes the whole text; "a\nb" gives "a". The
        // full text follows as the element's content.
        const std::string firstLine = problem->substr(0, problem->find('\n'));
        xml += ">\n      <" + std::string(element) + " message=\"" + XmlEscaped(firstLine) + "\">" +
               XmlEscaped(*problem) + "</" + element + ">\n";
        // Jenkins' and GitLab's convention for the files of a case.
        if (!test.attachments.empty()) {
            // Passed and skipped cases have left the loop by now, so attachments are listed just
            // for a failure or an error.
            xml += "      <system-out>";
            for (const std::string& attachment : test.attachments) {
                xml += "[[ATTACHMENT|" + XmlEscaped(attachment) + "]]\n";
            }
            xml += "</system-out>\n";
        }
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return errno;
    }
    // Cleared so that an older value is not reported as this write's error. Where the library sets
    // none, EIO stands in, since 0 would tell the caller that the report was written.
    errno = 0;
    int error = 0;
    if (std::fwrite(xml.data(), 1, xml.size(), file) != xml.size()) {
        error = errno != 0 ? errno : EIO;
    }
    // Closing writes out what is still buffered, so a full disk may show up here first. An error
    // from fwrite is kept over one from fclose.
    if (std::fclose(file) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    return error;
}

} // namespace sim
