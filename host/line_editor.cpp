#include "host/line_editor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
// libedit's readline interface.
#include <editline/readline.h>

namespace vuv::host {

namespace {

// libedit's completion calls plain functions: the one editor's words live here.
std::vector<std::string> first_words;
std::vector<std::pair<std::string, std::string>> word_pairs;   // (first word, second word)
std::vector<std::string> candidates;

char* next_candidate(const char* text, int state) {
    static size_t at = 0;
    if (state == 0) at = 0;
    const size_t n = std::strlen(text);
    while (at < candidates.size()) {
        const std::string& c = candidates[at++];
        if (c.compare(0, n, text) == 0) return ::strdup(c.c_str());
    }
    return nullptr;
}

// The words that may stand where the cursor is: a first word at the start
// of the line or after `help`, a command's second word after it.
char** complete(const char* text, int start, int) {
    candidates.clear();
    std::string before(rl_line_buffer, static_cast<size_t>(start));
    const size_t first_end = before.find_first_of(" \t");
    const std::string first = before.substr(0, first_end);
    const bool at_first = before.find_first_not_of(" \t") == std::string::npos;
    if (at_first || (first == "help" && before.find_first_not_of(" \t", first_end) == std::string::npos)) {
        candidates = first_words;
        if (at_first) candidates.emplace_back("help");
    } else if (before.find_first_not_of(" \t", first_end) == std::string::npos) {
        for (const auto& [a, b] : word_pairs)
            if (a == first) candidates.push_back(b);
    }
    rl_attempted_completion_over = 1;   // no file names in place of words
    return rl_completion_matches(text, next_candidate);
}

} // namespace

line_editor::line_editor(std::vector<std::string> words, std::vector<std::pair<std::string, std::string>> pairs) {
    first_words = std::move(words);
    word_pairs = std::move(pairs);
    rl_readline_name = "vuv";
    rl_attempted_completion_function = complete;
    using_history();
}

line_editor::~line_editor() { clear_history(); }

bool line_editor::next(std::string& line) {
    char* got = readline("vuv> ");
    if (got == nullptr) return false;
    line = got;
    std::free(got);
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    return true;
}

} // namespace vuv::host
