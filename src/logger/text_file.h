// TextFile: the record of the interval log, the file "R\tag" that receives one header
// line per acquisition.
#pragma once

#include <cstdint>
#include <cstdio>

class TextFile {
public:
    std::FILE* fp;       // the open file, none before the open and after the close
    bool append;         // opened for appending (always, in this library)
    char folder[256];    // the root folder as the host gave it
    char fileName[256];  // the file name, the logger's file tag
    bool isOpen;         // opened and not closed since

    // Copies both texts (a null text counts as empty) and sets `append`. A text that does
    // not fit its field leaves the record without a file name, so that it never opens a
    // file of a shortened name.
    TextFile(const char* folder, const char* fileName);
    ~TextFile();  // closes a stream that is still open
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens "folder\name" in text mode, "a+" when appending, else "w+".
    bool Open();

    // Closes the stream if there is one; afterwards there is none and isOpen is false.
    void Close();
};
