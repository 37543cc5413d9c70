// The messages that PrintError writes from one thread, kept while a capture lives, so that
// a run of several modules can tell each module's failure in its status and summary.
#pragma once

#include <string>

namespace orvane::tools {

class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // The messages so far, one a line, without a line feed after the last: the text goes
    // into JSON answers and summaries, which end their own lines.
    const std::string& text() const { return text_; }
    void Add(const std::string& message) {
        if (!text_.empty()) text_ += "\n";
        text_ += message;
    }

private:
    ErrorCapture* outer_;
    std::string text_;
};

}  // namespace orvane::tools
