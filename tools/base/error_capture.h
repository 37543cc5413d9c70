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

    // The messages so far, one a line.
    const std::string& text() const { return text_; }
    void Add(const std::string& message) { text_ += message + "\n"; }

private:
    ErrorCapture* outer_;
    std::string text_;
};

}  // namespace orvane::tools
