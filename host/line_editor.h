// Lines typed at `vuv shell`: line editing, history and completion of the
// words a script line starts with, through libedit.
#pragma once
#include <string>
#include <vector>

namespace vuv::host {

class line_editor {
public:
    // `words`: what a line may start with (slot names, host commands);
    // `pairs`: a first word and a word that may follow it ("print", "state").
    line_editor(std::vector<std::string> words, std::vector<std::pair<std::string, std::string>> pairs);
    ~line_editor();
    line_editor(const line_editor&) = delete;
    line_editor& operator=(const line_editor&) = delete;

    // The next line typed after the prompt, kept in the history when it
    // holds something; false at the end of input (Ctrl-D).
    bool next(std::string& line);
};

} // namespace vuv::host
