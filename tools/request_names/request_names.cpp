// Writes the list of request names in docs/trace.md: every name the simulated drivers' tables
// give a code, with the code and the start of the record it appears in, between the file's two
// marker lines. With --check it compares instead, so that the tests fail when the committed
// list no longer matches the tables.
//
//   quorvix_request_names FILE            writes the list between FILE's markers
//   quorvix_request_names --check FILE    exit 1 naming the first line that differs
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/host/drivers/request_names.h"

namespace {

constexpr std::string_view kBegin =
    "<!-- request names: written by tools/request_names.sh from the drivers' tables -->\n";
constexpr std::string_view kEnd = "<!-- end of request names -->\n";

std::string List() {
    std::string list = "| Name | Code | Record |\n|---|---|---|\n";
    for (const host::NamedCode& named : host::AllRequestNames()) {
        const std::string name(named.name);
        list += "| `" + name + "` | " + named.codeText + " | `" + named.record + " " +
                named.codeText + " " + name + " in=...` |\n";
    }
    return list;
}

bool Read(const char* path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream whole;
    whole << file.rdbuf();
    text = whole.str();
    return true;
}

// The first line at which `a` and `b` differ, counted from 1, with both lines.
void FirstDifference(const std::string& a, const std::string& b, int first, int& number,
                     std::string& lineA, std::string& lineB) {
    std::istringstream inA(a);
    std::istringstream inB(b);
    for (number = first;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(inA, lineA));
        const bool moreB = static_cast<bool>(std::getline(inB, lineB));
        if (!moreA) {
            lineA = "(the end of the list)";
        }
        if (!moreB) {
            lineB = "(the end of the list)";
        }
        if (!moreA || !moreB || lineA != lineB) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: quorvix_request_names [--check] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::string text;
    if (!Read(path, text)) {
        std::fprintf(stderr, "quorvix_request_names: cannot read %s\n", path);
        return 2;
    }
    const std::size_t begin = text.find(kBegin);
    const std::size_t end = begin == std::string::npos ? begin : text.find(kEnd, begin);
    if (end == std::string::npos) {
        std::fprintf(stderr, "quorvix_request_names: %s has not the marker lines\n  %.*s  %.*s",
                     path, static_cast<int>(kBegin.size()), kBegin.data(),
                     static_cast<int>(kEnd.size()), kEnd.data());
        return 2;
    }
    const std::size_t from = begin + kBegin.size();
    const std::string committed = text.substr(from, end - from);
    const std::string list = List();
    if (committed == list) {
        return 0;
    }
    if (!check) {
        text.replace(from, end - from, list);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "quorvix_request_names: cannot write %s\n", path);
            return 1;
        }
        return 0;
    }
    int number = 0;
    std::string lineA;
    std::string lineB;
    int firstLine = 1;
    for (std::size_t i = 0; i < from; ++i) {
        firstLine += text[i] == '\n' ? 1 : 0;
    }
    FirstDifference(committed, list, firstLine, number, lineA, lineB);
    std::fprintf(stderr,
                 "quorvix_request_names: the list of request names in %s no longer matches the "
                 "drivers' tables, at line %d:\n  it has:      %s\n  the tables: %s\nRun "
                 "tools/request_names.sh to write it afresh.\n",
                 path, number, lineA.c_str(), lineB.c_str());
    return 1;
}
