// The tokeniser behind the exported Split, for the library's own callers: the same rules,
// with a bound on the caller's table.
#pragma once

namespace orvane {

// The longest token a row holds; a longer token is cut to this many characters.
constexpr int kSplitRowChars = 255;

// Splits `text` at any of `delimiters`: runs of delimiters count as one separator, and
// delimiters at either end yield no empty token. The delimiter that ends each token is
// overwritten with a NUL, as the exported Split does. The first `maxRows` tokens are copied
// into `rows` (each cut to 255 characters and terminated); later tokens are counted but
// not stored. Returns the number of tokens in the text, which may exceed `maxRows`, so a
// caller can tell that its table was too small. A null text gives 0; null delimiters make
// the whole text one token.
int SplitBounded(char* text, const char* delimiters, char (*rows)[256], int maxRows);

}  // namespace orvane
